// Arbitrary bytes into the bytecode loader, after a file of core types; every method
// signature and every layout of a file that loads is resolved too. The dump of the input
// must assemble back to the same bytes. A collection runs between loading and resolving.
#include <cstdio>
#include <cstdlib>

#include "asm-lib/VmAssembler.h"
#include "asm-lib/VmDumper.h"
#include "vm/PoolParser.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"
#include "vm/VmTestFiles.h"

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> core = VmAssembler::AssembleOrDie(vmtest::CoreLibraryText());
    if (size > (1u << 20)) return 0;
    VmRuntime rt;
    VmDomain* coreDomain = rt.NewDomain(nullptr);
    VmDomain* domain = rt.NewDomain(coreDomain);
    vmtest::Load(rt, core, coreDomain);
    std::vector<uint8_t> input(data, data + size);
    vmtest::Loaded loaded = vmtest::Load(rt, input, domain);
    // What the pool reaches survives a collection (the pointer is on the stack).
    rt.Heap().Collector().Collect();
    if (ScriptPool* pool = loaded.pool) {
        for (uint32_t i = 0; i < pool->methodCount; ++i)
            vmtest::Catch(rt, [&] { pool->ResolveSignature(pool->methods[i]); });
        for (uint32_t i = 0; i < pool->classCount; ++i) {
            vmtest::Catch(rt, [&] { rt.ResolveLayout(pool->instances[i]); });
            vmtest::Catch(rt, [&] { rt.ResolveLayout(pool->classes[i]); });
        }
        for (uint32_t i = 0; i < pool->scriptCount; ++i) vmtest::Catch(rt, [&] { rt.ResolveLayout(pool->scripts[i]); });
    }
    std::string dump = VmDumper::Dump(data, size);
    std::vector<uint8_t> again;
    std::string error;
    if (!VmAssembler::Assemble(dump, &again, &error) || again != input) {
        std::fprintf(stderr, "dump does not assemble back: %s\n%s\n", error.c_str(), dump.c_str());
        std::abort();
    }
    return 0;
}
