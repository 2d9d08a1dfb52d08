// tools/check-includes on small trees of its own: a table of three layers and the files
// of each case, sources and tests; and on the project's own tree, which must keep its
// layers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/ToolTests.h"

#if defined(QVX_CHECK_INCLUDES_PATH)

namespace {

const char* const kTable =
    "| Layer | Folder | May include | Also links | Why |\n"
    "|---|---|---|---|---|\n"
    "| 1 | `low` | | | bottom |\n"
    "| 2 | `mid` | `low` | | middle |\n"
    "| 3 | `top` | `low`, `mid` | | application |\n";

// Makes the text one word for the shell, so spaces in a path do no harm. It holds only for text
// without a single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Creates the folders above the file first, so the path must contain a slash.
bool WriteText(const std::string& path, const std::string& text) {
    if (RunTool("mkdir -p " + Quoted(path.substr(0, path.rfind('/')))) != 0) return false;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and a failure to close counts too, since
    // buffered text may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

struct Case {
    const char* name;
    std::string table;
    std::vector<std::pair<std::string, std::string>> files;  // path under the tree, text
    int status;
    const char* says;  // a line the check prints; empty when it prints nothing
};

std::vector<Case> Cases() {
    const std::pair<std::string, std::string> lowHeader{"src/low/Low.h", "#pragma once\n"};
    const std::pair<std::string, std::string> midHeader{"src/mid/Mid.h", "#pragma once\n#include \"low/Low.h\"\n"};
    const std::pair<std::string, std::string> topSource{"src/top/Top.cpp",
                                                        "#include \"mid/Mid.h\"\n#include \"low/Low.h\"\n"};
    std::string midIncludesTop = kTable;
    // 17 is the length of the piece searched for; the three replacements must keep their counts
    // equal to their search text.
    midIncludesTop.replace(midIncludesTop.find("| `mid` | `low` |"), 17, "| `mid` | `low`, `top` |");
    std::string topWithoutLow = kTable;
    topWithoutLow.replace(topWithoutLow.find("`low`, `mid` |"), 14, "`mid` |");
    std::string lowIncludesMid = kTable;
    // The same piece also stands in the row of mid. The search returns the first match, which is
    // the row of low, and together with mid's own row that closes the cycle.
    lowIncludesMid.replace(lowIncludesMid.find("| `low` | |"), 11, "| `low` | `mid` |");
    // With low left out of its row, a source of top may not include it, but a test of top may,
    // because top still reaches low through mid. Messages carry the line of the offending word:
    // qvx_top stands on the second line of its CMakeLists.txt and is reported there.
    return {
        {"every include allowed and linked",
         kTable,
         {lowHeader, midHeader, topSource, {"src/mid/CMakeLists.txt", "qvx_library(mid DEPS qvx_low)\n"}},
         0,
         ""},
        {"a link that no include needs",
         kTable,
         {lowHeader,
          {"src/mid/Mid.h", "#pragma once\n"},
          {"src/mid/CMakeLists.txt", "qvx_library(mid DEPS qvx_low)\n"}},
         1,
         "src/mid/CMakeLists.txt:1: links qvx_low, which no file of mid includes"},
        {"an include whose library is not linked",
         kTable,
         {lowHeader, midHeader, {"src/mid/CMakeLists.txt", "qvx_library(mid)\n"}},
         1,
         "src/mid/CMakeLists.txt: mid includes low but links no qvx_low"},
        {"an include of a higher layer",
         kTable,
         {lowHeader, midHeader, {"src/low/Low.cpp", "#include \"low/Low.h\"\n\n#include \"mid/Mid.h\"\n"}},
         1,
         "src/low/Low.cpp:3: #include \"mid/Mid.h\": low may not include mid"},
        {"an include of a lower folder the row leaves out",
         topWithoutLow,
         {lowHeader, midHeader, topSource},
         1,
         "src/top/Top.cpp:2: #include \"low/Low.h\": top may not include low"},
        {"a link to a higher layer",
         kTable,
         {lowHeader, midHeader, {"src/mid/CMakeLists.txt", "qvx_library(mid DEPS qvx_low\n  qvx_top)\n"}},
         1,
         "src/mid/CMakeLists.txt:2: links qvx_top: mid may not link top"},
        {"a row naming a higher layer",
         midIncludesTop,
         {lowHeader, midHeader},
         1,
         "src/LAYERS.md:4: mid (layer 2) names top (layer 3), which is not below it"},
        {"a cycle in the rows", lowIncludesMid, {lowHeader, midHeader}, 1, "cycle low -> mid -> low"},
        {"a test of a layer including what that layer reaches",
         topWithoutLow,
         {lowHeader, midHeader, {"tests/top/TopTest.cpp", "#include \"low/Low.h\"\n"}},
         0,
         ""},
        {"a test including a higher layer",
         kTable,
         {lowHeader, midHeader, {"tests/low/LowTest.cpp", "#include \"mid/Mid.h\"\n"}},
         1,
         "tests/low/LowTest.cpp:1: #include \"mid/Mid.h\": low may not include mid"},
        {"a folder without a row",
         kTable,
         {lowHeader, midHeader, {"src/extra/Extra.h", ""}},
         1,
         "src/LAYERS.md: src/extra/ has no row"},
    };
}

TEST(CheckIncludes, FailsOnEveryIncludeLinkAndRowTheTableDoesNotAllow) {
    int index = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string tree = ToolTestFolder("check-includes-" + std::to_string(index++));
        // Clears what an earlier run left, then copies the tool into the tree, where it checks
        // that tree instead of the project's.
        ASSERT_EQ(RunTool("rm -rf " + Quoted(tree + "/src") + " " + Quoted(tree + "/tests") + " && mkdir -p " +
                          Quoted(tree + "/tools") + " && cp " + Quoted(QVX_CHECK_INCLUDES_PATH) + " " +
                          Quoted(tree + "/tools/")),
                  0);
        ASSERT_TRUE(WriteText(tree + "/src/LAYERS.md", c.table));
        // The three folders exist even when a case puts no file in them, so the rows of the table
        // do not name missing folders.
        for (const char* folder : {"low", "mid", "top"})
            ASSERT_EQ(RunTool("mkdir -p " + Quoted(tree + "/src/" + folder)), 0);
        for (const auto& [path, text] : c.files) ASSERT_TRUE(WriteText(tree + "/" + path, text));

        ToolOutput run = RunToolCaptured(Quoted(tree + "/tools/check-includes"));
        EXPECT_EQ(run.status, c.status) << run.out << run.errors;
        // The line break is part of the search, so the expected message must end where its line
        // ends. A case that expects no message allows no output at all.
        if (*c.says)
            EXPECT_NE(run.out.find(std::string(c.says) + "\n"), std::string::npos) << run.out;
        else
            EXPECT_EQ(run.out, "");
    }
}

// Runs the tool from its own place, so it reads the project's table and sources; a forbidden
// include anywhere in them fails here.
TEST(CheckIncludes, TheProjectsOwnTreeKeepsItsLayers) {
    ToolOutput run = RunToolCaptured(Quoted(QVX_CHECK_INCLUDES_PATH));
    EXPECT_EQ(run.status, 0) << run.out << run.errors;
    EXPECT_EQ(run.out, "");
}

}  // namespace

#endif
