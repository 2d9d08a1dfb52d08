#include "VmRunHost.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "vm/BuiltinLibrary.h"
#include "vm/PoolParser.h"
#include "vm/ScriptPool.h"

namespace qvx {

namespace {

// Mark-stack entries per step while checking: small, so that marking spans many stores.
constexpr uint32_t kCheckStepEntries = 8;

// What the text of a value prints as: its UTF-8 form; "?" when memory ran out.
std::string Utf8Of(VmString* s) {
    char* text = s ? s->ToUtf8() : nullptr;
    std::string out = text ? text : "?";
    std::free(text);
    return out;
}

// `trace` of the global objects: its arguments through ToString, joined by a space.
class TraceFunction : public VmObject {
public:
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override {
        // Every conversion first (ToString may run script code and throw), then the line.
        constexpr int kMaxShown = 64;
        VmString* texts[kMaxShown] = {};
        const int count = argc < kMaxShown ? argc : kMaxShown;
        for (int i = 0; i < count; ++i) {
            texts[i] = runtime->ToString(argv[i + 1]);
            if (!texts[i]) runtime->ThrowOutOfMemory();
        }
        std::string line = "trace: ";
        for (int i = 0; i < count; ++i) {
            if (i) line += ' ';
            line += Utf8Of(texts[i]);
        }
        if (argc > count) line += " ...";
        static_cast<VmRunHost*>(runtime)->Trace(line);
        return kVmUndefined;
    }
};
static_assert(sizeof(TraceFunction) == sizeof(VmObject), "trace keeps no state of its own");

}  // namespace

VmRunHost::VmRunHost(int limitMs, bool check, FILE* output)
    : timeLimitMs(limitMs), checkMarking(check), out(output) {
    if (checkMarking) {
        heap.Collector().SetMarkingCheck(true);
        heap.Collector().SetStepEntryLimit(kCheckStepEntries);
    }
}

VmRunHost::~VmRunHost() = default;

// No argument texts: the describe operations give none, so a message is its number's.
VmString* VmRunHost::ErrorText(int number, const char* const*) {
    return NewStringUtf8(("Error #" + std::to_string(number)).c_str());
}

void VmRunHost::OnInterrupt() { limit.Expire(this, timeLimitMs); }

VmObject* VmRunHost::NewGlobalObject(TypeLayout* scriptType) {
    VmObject* global = VmRuntime::NewGlobalObject(scriptType);
    if (!traceFunction) {
        TypeLayout* type = Core(kCoreFunction) ? Core(kCoreFunction) : Core(kCoreObject);
        auto* function = new (AllocateInstance(type, 0)) TraceFunction();
        InitInstance(function, type, nullptr);
        VmHeap::Store(traceFunction, static_cast<VmObject*>(function));
    }
    VmString* name = InternUtf8("trace");
    if (!name) ThrowOutOfMemory();
    global->SetOwnProperty(this, StringValue(name), TagPointer(traceFunction, kTagObject));
    return global;
}

bool VmRunHost::RunFiles(const std::vector<std::vector<uint8_t>>& files) {
    TryFrame frame;
    frame.Enter(this);
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        limit.Cancel();
        Report(caught->value);
        frame.Leave();
        return false;
    }
    LoadBuiltins();
    VmHeap::Store(domain, NewDomain(Builtins()->domain));
    for (const std::vector<uint8_t>& file : files) RunFile(file);
    frame.Leave();
    return true;
}

void VmRunHost::RunFile(const std::vector<uint8_t>& file) {
    ScriptPool* pool = PoolParser::Parse(this, file.data(), static_cast<uint32_t>(file.size()), nullptr, domain,
                                         nullptr, nullptr, nullptr);
    limit.timedOutOnce = false;
    // Marking already runs while the file's scripts start, so their first stores are checked.
    StepMarking();
    if (timeLimitMs > 0) limit.Arm(timeLimitMs);
    RunPool(pool, domain);
    limit.Cancel();
}

void VmRunHost::Report(VmValue thrown) {
    TryFrame frame;
    frame.Enter(this);
    if (frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        Print("uncaught value (its text could not be made)");
        frame.Leave();
        return;
    }
    // Every text is made before any std::string: a throw must not skip a destructor.
    const int number = ErrorNumberOf(thrown);
    VmString* text = number ? MessageOf(thrown) : ToString(thrown);
    if (!text) ThrowOutOfMemory();
    frame.Leave();
    if (number) Print("uncaught " + std::to_string(number) + ": " + Utf8Of(text));
    else Print("uncaught value " + Utf8Of(text));
}

// An instance of an error class has its text in its `message` property; the machine's
// own error objects (made before the library's classes exist) keep it in the record, and
// running out of memory throws the bare number, whose text is the host's.
VmString* VmRunHost::MessageOf(VmValue error) {
    if (!IsObjectValue(error)) return ErrorText(ErrorNumberOf(error), nullptr);
    if (auto* interim = dynamic_cast<VmErrorObject*>(PointerOf<VmObject>(error))) return interim->message;
    NameRef message;
    message.flags = kNameQualified;
    message.name = InternUtf8("message");
    message.ns = PublicNamespace();
    if (!message.name) ThrowOutOfMemory();
    return ToString(GetPropertyOf(error, message));
}

void VmRunHost::Trace(const std::string& line) {
    Print(line);
    StepMarking();
}

void VmRunHost::Print(const std::string& line) {
    if (out) std::fprintf(out, "%s\n", line.c_str());
}

void VmRunHost::StepMarking() {
    GarbageCollector& gc = heap.Collector();
    if (!checkMarking || gc.IsCollecting()) return;
    if (gc.IsMarking()) gc.IncrementalStep();
    else gc.StartIncrementalMarking();
}

uint32_t VmRunHost::MarkingMisses() {
    GarbageCollector& gc = heap.Collector();
    while (gc.IsMarking()) gc.IncrementalStep();
    return gc.MarkingMisses();
}

}  // namespace qvx
