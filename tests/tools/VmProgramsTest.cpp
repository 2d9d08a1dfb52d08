// qvx-vmrun runs the golden programs of tests/vm/programs: each NAME.vmtxt is assembled
// and run, and what it prints must be NAME.out exactly, also with incremental marking in
// small steps under the collector's marking check. A program's first comment lines may say
// "; before: FILE..." (files of the same folder loaded and run first, in one domain) and
// "; time-limit: MS". FILE.lib.vmtxt files are such companions, not programs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asm-lib/VmAssembler.h"
#include "support/ToolRun.h"
#include "tools/ToolTests.h"
#include "vm/VmOpcodeTable.h"

#if defined(QVX_VMRUN_PATH) && defined(QVX_VM_PROGRAMS_DIR)

namespace {

const std::string kFolder = QVX_VM_PROGRAMS_DIR;
const std::string kProgramSuffix = ".vmtxt";
const std::string kLibrarySuffix = ".lib.vmtxt";

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the programs, without their suffix, sorted.
std::vector<std::string> Programs() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(kFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (EndsWith(name, kProgramSuffix) && !EndsWith(name, kLibrarySuffix))
                names.push_back(name.substr(0, name.size() - kProgramSuffix.size()));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The words after "; KEY:" in the comment lines that open the text.
std::vector<std::string> Directive(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && line.rfind(";", 0) == 0) {
        const std::string prefix = "; " + key + ":";
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        std::vector<std::string> out;
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    }
    return {};
}

// Assembles the folder's file into the output folder; its path, or empty with the message.
std::string Assemble(const std::string& file, const std::string& dir, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!qvx::VmAssembler::Assemble(ReadText(kFolder + "/" + file), &bytes, error)) return std::string();
    const std::string out = dir + "/" + file.substr(0, file.size() - kProgramSuffix.size()) + ".qvb";
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return f ? out : std::string();
}

// Programs that do not give their output yet. Each must still fail, so this list only
// shrinks: a program that passes must leave it.
const std::set<std::string> kNotYetRunning = {};

// Instructions no program uses yet; the same rule: one that a program uses must leave it.
const std::set<std::string> kNotYetCovered = {};

class VmProgramTest : public ::testing::TestWithParam<std::string> {};

TEST_P(VmProgramTest, PrintsItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string text = ReadText(kFolder + "/" + name + kProgramSuffix);
    const std::string expected = ReadText(kFolder + "/" + name + ".out");
    ASSERT_FALSE(expected.empty()) << name << " has no expected output";
    const std::string dir = ToolTestFolder("vm-program-" + name);
    std::string files;
    std::vector<std::string> inputs = Directive(text, "before");
    inputs.push_back(name + kProgramSuffix);
    for (const std::string& input : inputs) {
        std::string error;
        const std::string path = Assemble(input, dir, &error);
        ASSERT_FALSE(path.empty()) << input << ": " << error;
        files += " '" + path + "'";
    }
    std::string options;
    for (const std::string& ms : Directive(text, "time-limit")) options += " --time-limit " + ms;
    // An uncaught exception, always the last line, ends the run with status 1.
    const std::string body = expected.substr(0, expected.size() - 1);
    const std::string last = body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
    const int status = last.rfind("uncaught", 0) == 0 ? 1 : 0;
    const bool pending = kNotYetRunning.count(name) != 0;
    bool passedEveryRun = true;
    for (const char* mode : {"", " --check-marking"}) {
        SCOPED_TRACE(*mode ? "with the marking check" : "plain");
        const ToolOutput run = RunToolCaptured(std::string(QVX_VMRUN_PATH) + options + mode + files);
        const bool passed = run.out == expected && run.status == status;
        passedEveryRun = passedEveryRun && passed;
        if (pending) continue;
        EXPECT_EQ(run.out, expected) << run.errors;
        EXPECT_EQ(run.status, status) << run.errors;
        // Checking that never marked would pass every program.
        if (*mode) {
            EXPECT_NE(run.errors.find("marking checked in "), std::string::npos) << run.errors;
            EXPECT_EQ(run.errors.find("marking checked in 0 steps"), std::string::npos) << run.errors;
        }
    }
    if (pending) {
        EXPECT_FALSE(passedEveryRun) << name << " passes now: take it out of kNotYetRunning";
        if (!passedEveryRun) GTEST_SKIP() << name << " cannot run yet";
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, VmProgramTest, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The instructions of the programs' code blocks.
std::set<std::string> InstructionsUsed() {
    std::set<std::string> used;
    for (const std::string& name : Programs()) {
        std::istringstream lines(ReadText(kFolder + "/" + name + kProgramSuffix));
        bool inCode = false;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line.substr(0, line.find(';')));
            std::string first;
            if (!(words >> first)) continue;
            if (first == "code") inCode = true;
            else if (first == "end") inCode = false;
            else if (inCode && first.back() != ':') used.insert(first);
        }
    }
    return used;
}

// Every instruction of the table appears in some program's code (the two the verifier
// never accepts in a file appear in the program that checks they fail verification).
TEST(VmPrograms, UseEveryInstruction) {
    const std::set<std::string> used = InstructionsUsed();
    ASSERT_FALSE(used.empty());
    for (const qvx::OpcodeInfo& op : qvx::kOpcodeTable) {
        if (kNotYetCovered.count(op.name))
            EXPECT_FALSE(used.count(op.name)) << op.name << " is used now: take it out of kNotYetCovered";
        else
            EXPECT_TRUE(used.count(op.name)) << op.name << " is in no program";
    }
    // What the code blocks hold that is no instruction is a misspelling the count above would miss.
    for (const std::string& word : used) EXPECT_TRUE(qvx::FindOpcode(word)) << word;
}

// What the tool does with its arguments and with files that are no program: a usage error
// (status 2) or the loader's error reported as uncaught (status 1), never a crash.
TEST(VmRunTool, RefusesBadArgumentsAndBadFiles) {
    const std::string dir = ToolTestFolder("vm-run-tool");
    std::string error;
    const std::string good = Assemble("no_scripts.vmtxt", dir, &error);
    ASSERT_FALSE(good.empty()) << error;
    const std::string garbage = WriteText(dir + "/garbage.qvb", "garbage");
    const std::string empty = WriteText(dir + "/empty.qvb", "");
    const std::string truncated = WriteText(dir + "/truncated.qvb", ReadText(good).substr(0, 5));
    ASSERT_FALSE(garbage.empty() || truncated.empty());
    struct Case {
        std::string arguments;
        int status;
        std::string out;     // the whole output
        std::string errors;  // a text the error output holds
    };
    const Case cases[] = {
        {"", 2, "", "usage:"},
        {"--time-limit", 2, "", "usage:"},
        {"--time-limit 0 " + good, 2, "", "usage:"},
        {"--time-limit 10x " + good, 2, "", "usage:"},
        {"--time-limit -5 " + good, 2, "", "usage:"},
        {"--unknown " + good, 2, "", "usage:"},
        {dir + "/missing.qvb", 2, "", "cannot read"},
        {garbage, 1, "uncaught 1042: Error #1042\n", ""},
        {empty, 1, "uncaught 1107: Error #1107\n", ""},
        {truncated, 1, "uncaught 1107: Error #1107\n", ""},
        // The first failure ends the run: the second file is not read as a program.
        {garbage + " " + good, 1, "uncaught 1042: Error #1042\n", ""},
        {"--time-limit 50 --check-marking " + good, 1, "uncaught 1047: Error #1047\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolOutput run = RunToolCaptured(std::string(QVX_VMRUN_PATH) + " " + c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    }
}

}  // namespace

#endif
