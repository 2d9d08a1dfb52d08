// qvx-vmrun [--time-limit MS] [--check-marking] FILE...: runs second-engine bytecode files
// headless, in order and in one domain, printing what their scripts trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "VmRunHost.h"
#include "platform/PlatformServices.h"

namespace {

// Frames keep this far above the lowest address of the stack, so the host's overflow
// error still has room to be thrown and reported.
constexpr uintptr_t kStackReserve = 256 * 1024;
// A day: far beyond any script, and the deadline arithmetic stays in range.
constexpr long kMaxTimeLimitMs = 24L * 60 * 60 * 1000;

int Usage() {
    std::fprintf(stderr, "usage: qvx-vmrun [--time-limit MS] [--check-marking] FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int timeLimitMs = 0;
    bool checkMarking = false;
    std::vector<std::vector<uint8_t>> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (*end || ms <= 0 || ms > kMaxTimeLimitMs) return Usage();
            timeLimitMs = static_cast<int>(ms);
            continue;
        }
        if (std::strcmp(argv[i], "--check-marking") == 0) {
            checkMarking = true;
            continue;
        }
        if (argv[i][0] == '-') return Usage();
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qvx-vmrun: cannot read %s\n", argv[i]);
            return 2;
        }
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (files.empty()) return Usage();

    qvx::VmRunHost host(timeLimitMs, checkMarking, stdout);
    if (uintptr_t base = GetStackAllocationBase()) host.stackLimit = base + kStackReserve;
    const bool ran = host.RunFiles(files);
    std::fflush(stdout);
    if (checkMarking) {
        const uint32_t misses = host.MarkingMisses();
        std::fprintf(stderr, "qvx-vmrun: marking checked in %u steps\n", host.MarkingSteps());
        if (misses) {
            std::fprintf(stderr, "qvx-vmrun: %u stores bypassed the write barrier\n", misses);
            return 3;
        }
    }
    return ran ? 0 : 1;
}
