/*
 * Creates a uniquely named folder for a test, writes and reads files as raw bytes, and deletes the
 * whole tree on destruction.
 */
#include "platform/TempFolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

TempFolder::TempFolder() {
    const char* base = std::getenv("QVX_TEST_TMP");
    std::string root = base && base[0] == '/' ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/platformXXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer.
    // If it fails, path stays empty and the destructor does nothing.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) path = name.data();
}

TempFolder::~TempFolder() {
    if (path.empty()) return;
    // FTW_DEPTH visits contents before their folder, which remove needs; FTW_PHYS keeps symbolic
    // links from being followed.
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

std::string TempFolder::WriteFile(const std::string& relative, const std::string& bytes) {
    std::string full = path + "/" + relative;
    // The search starts behind the root, so only folders named in `relative` are made.
    for (size_t slash = full.find('/', path.size() + 1); slash != std::string::npos; slash = full.find('/', slash + 1)) {
        ::mkdir(full.substr(0, slash).c_str(), 0700);
    }
    std::ofstream out(full, std::ios::binary);
    out << bytes;
    return full;
}

std::string TempFolder::ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
