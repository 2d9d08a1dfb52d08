#pragma once
// What the tests of the tools share: a folder of each test's own, and a run of a tool
// that keeps both of its output streams.

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <string>

#include "support/RenderHarness.h"
#include "support/ToolRun.h"

// The folder `name` under the test output folder, made when missing, by its absolute
// path (the tools name files by theirs).
inline std::string ToolTestFolder(const std::string& name) {
    const std::string dir = TestOutputFolder() + "/" + name;
    mkdir(dir.c_str(), 0777);
    char absolute[PATH_MAX];
    return ::realpath(dir.c_str(), absolute) ? std::string(absolute) : dir;
}

struct ToolOutput {
    int status = -1;  // -1 when the tool did not exit
    std::string out;
    std::string errors;
};

// Writes the text to the file; answers its path, or empty when it could not.
inline std::string WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written ? path : std::string();
}

inline ToolOutput RunToolCaptured(const std::string& command) {
    ToolOutput r;
    r.status = RunToolWithErrors(command, &r.out, &r.errors);
    return r;
}
