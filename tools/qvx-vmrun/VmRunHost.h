#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vm/ScriptTimeLimit.h"
#include "vm/VmRuntime.h"

namespace qvx {

// The machine without a player: the built-in library, then files run one after another in
// one domain. Their global objects carry `trace`, which prints its arguments; a script
// time limit stops a runaway script with 1502, then with the uncatchable 1503.
class VmRunHost : public VmRuntime {
public:
    // A time limit of 0 runs without one. Checking runs incremental marking in small steps
    // from every trace call with the collector's marking check on. What the scripts trace
    // and the report of an uncaught exception go to `out` (nowhere when null).
    VmRunHost(int timeLimitMs, bool checkMarking, FILE* out);
    ~VmRunHost() override;

    VmString* ErrorText(int number, const char* const args[6]) override;
    void OnInterrupt() override;
    VmObject* NewGlobalObject(TypeLayout* scriptType) override;

    // Loads the library, then each file in order, running the file's last script. False
    // after a failure, which is reported.
    bool RunFiles(const std::vector<std::vector<uint8_t>>& files);
    // The marking check's finding: the stores that bypassed the barrier.
    uint32_t MarkingMisses();
    // The incremental steps marking took so far (what shows that checking marked at all).
    uint32_t MarkingSteps() { return heap.Collector().Steps(); }
    // What trace calls with its line.
    void Trace(const std::string& line);

private:
    void RunFile(const std::vector<uint8_t>& file);
    void Report(VmValue thrown);
    VmString* MessageOf(VmValue error);
    void Print(const std::string& line);
    void StepMarking();

    const int timeLimitMs;
    const bool checkMarking;
    FILE* const out;
    VmDomain* domain = nullptr;
    VmObject* traceFunction = nullptr;
    // The two fields above are roots while the host lives.
    RootRange roots{&heap.Collector(), &domain, 2 * sizeof(void*)};
    ScriptTimeLimit limit{interruptFlag};
};

}  // namespace qvx
