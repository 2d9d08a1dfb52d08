#include "vm/ErrorNatives.h"

#include <cstdlib>

#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr int kMaxTexts = 6;

}  // namespace

VmValue ErrorNatives::MessageOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    int number = argc > 1 ? rt->ToInt32(argv[1]) : 0;
    // Every conversion first: ToString may run script code and throw, which must not
    // leave the UTF-8 copies below behind.
    VmString* texts[kMaxTexts] = {};
    int count = argc - 2 < kMaxTexts ? argc - 2 : kMaxTexts;
    for (int i = 0; i < count; ++i) texts[i] = rt->ToString(argv[2 + i]);
    char* utf8[kMaxTexts] = {};
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        utf8[i] = texts[i] ? texts[i]->ToUtf8() : nullptr;
        if (!utf8[i]) complete = false;
    }
    const char* args[kMaxTexts] = {};
    for (int i = 0; i < kMaxTexts; ++i) args[i] = utf8[i];
    VmString* message = complete ? rt->ErrorText(number, args) : nullptr;
    for (char* text : utf8) std::free(text);
    if (!complete) rt->ThrowOutOfMemory();
    return rt->StringValue(message ? message : rt->Fixed(VmRuntime::kStrEmpty));
}

VmValue ErrorNatives::Construct(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmValue message = argc > 1 ? argv[1] : kVmUndefined;
    VmString* text = message == kVmUndefined ? rt->Fixed(VmRuntime::kStrEmpty) : rt->ToString(message);
    if (!text) rt->ThrowOutOfMemory();
    int32_t number = argc > 2 ? rt->ToInt32(argv[2]) : 0;
    Initialize(rt, PointerOf<VmObject>(argv[0]), text, number);
    return kVmUndefined;
}

void ErrorNatives::Initialize(VmRuntime* rt, VmObject* error, VmString* message, int32_t number) {
    rt->WriteSlot(error, kMessageSlot, rt->StringValue(message));
    rt->WriteSlot(error, kNumberSlot, rt->IntToValue(number));
}

}  // namespace qvx
