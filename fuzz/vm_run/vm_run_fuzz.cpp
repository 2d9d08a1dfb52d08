// The input becomes a method body (its sizes, code, exception table and traits) of a fixed
// valid file: the initializer of the file's entry script, so that loading the file, verifying
// the body and running it is what qvx-vmrun does with a file, under a 20 ms script limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "VmRunHost.h"
#include "asm-lib/VmAssembler.h"
#include "platform/PlatformServices.h"

namespace {

constexpr int kTimeLimitMs = 20;
constexpr size_t kMaxBody = 1 << 16;
constexpr uintptr_t kStackReserve = 256 * 1024;

std::vector<uint8_t> FixedFile() {
    std::ifstream in(QVX_VM_RUN_FIXED_FILE);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes = qvx::VmAssembler::AssembleOrDie(text.str());
    bytes.push_back(0);  // the body that follows is method 0's
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> fixed = FixedFile();
    if (size > kMaxBody) return 0;
    std::vector<std::vector<uint8_t>> files(1, fixed);
    files[0].insert(files[0].end(), data, data + size);
    qvx::VmRunHost host(kTimeLimitMs, false, nullptr);
    if (uintptr_t base = GetStackAllocationBase()) host.stackLimit = base + kStackReserve;
    host.RunFiles(files);
    return 0;
}
