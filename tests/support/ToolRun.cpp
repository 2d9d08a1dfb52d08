/*
 * Runs command lines through the shell, gathering their output and exit status, and decodes the
 * plain kind of PNG into pixels for comparison. Both run functions share one helper and differ in
 * where the error stream goes: discarded, or into a temporary file that is read back and removed.
 */
#include "support/ToolRun.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

// Pixels come out as 0x00RRGGBB, row by row, with alpha dropped. On a false return the size, and
// even some pixels, may already have been written.
bool ReadToolPng(const std::string& path, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> file;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk (12 + 13).
    if (file.size() < 33 || file[1] != 'P' || file[2] != 'N' || file[3] != 'G') return false;
    std::vector<uint8_t> packed;
    bool header = false;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(at);
        // The loop condition keeps this subtraction from wrapping below zero.
        if (length > file.size() - at - 12) return false;
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (type == "IHDR") {
            if (length < 13) return false;
            *width = be32(at + 8);
            *height = be32(at + 12);
            // Accepts 8 bits per channel and colour type 6 (RGBA), which the four-byte pixel step
            // below relies on.
            if (file[at + 16] != 8 || file[at + 17] != 6 || *width > 8192 || *height > 8192) return false;
            header = true;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so they are joined before
            // unpacking.
            packed.insert(packed.end(), &file[at + 8], &file[at + 8] + length);
        }
        at += 12 + length;
    }
    if (!header) return false;
    // A filter byte precedes the pixels of a row: width 2 takes 9 bytes.
    const size_t rowBytes = size_t(*width) * 4 + 1;
    std::vector<uint8_t> raw(rowBytes * *height);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != raw.size())
        return false;
    pixels->clear();
    for (uint32_t y = 0; y < *height; y++) {
        const uint8_t* row = &raw[y * rowBytes];
        // Filters are not undone, so a row must use type 0.
        if (row[0] != 0) return false;
        for (uint32_t x = 0; x < *width; x++) {
            const uint8_t* p = row + 1 + x * 4;
            pixels->push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return true;
}

namespace {

void AppendFile(FILE* f, std::string* out) {
    char buffer[256];
    size_t n;
    // Reads to the end even when out is null, so the command can finish writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        if (out) out->append(buffer, n);
}

// `redirect` says where the command's error stream goes.
int RunRedirected(const std::string& command, const std::string& redirect, std::string* out) {
    FILE* p = ::popen((command + " 2>" + redirect).c_str(), "r");
    if (!p) return -1;
    AppendFile(p, out);
    const int status = ::pclose(p);
    // Exit code 3 gives 3; death by a signal gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunTool(const std::string& command, std::string* out) { return RunRedirected(command, "/dev/null", out); }

int RunToolWithErrors(const std::string& command, std::string* out, std::string* errors) {
    char path[] = "/tmp/qvx-tool-errors-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return -1;
    ::close(fd);
    // The command has ended when this returns, so the error file is complete before it is read.
    const int status = RunRedirected(command, std::string("'") + path + "'", out);
    if (FILE* f = std::fopen(path, "rb")) {
        AppendFile(f, errors);
        std::fclose(f);
    }
    ::unlink(path);
    return status;
}
