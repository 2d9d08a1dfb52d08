/*
 * Gives script the host's error messages, sets up new error objects and turns them into text. The
 * constructor converts its arguments and hands them to Initialize, which writes the two slots
 * directly, while ToString reads name and message back as public properties. Script values are
 * converted before anything is stored or copied, so a conversion that throws leaves nothing half
 * done.
 */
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
    // The receiver and the number come before the texts, so argc 4 gives two. With argc 1 the
    // count is -1 and the loops do not run; texts past the sixth are not converted at all.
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
    // The copies are freed before the throw below, which would otherwise leave them behind; free
    // accepts the null entries.
    for (char* text : utf8) std::free(text);
    if (!complete) rt->ThrowOutOfMemory();
    return rt->StringValue(message ? message : rt->Fixed(VmRuntime::kStrEmpty));
}

namespace {

// A public property of the receiver through ToString; the fallback when it is undefined.
VmString* TextProperty(VmRuntime* rt, VmValue receiver, const char* name, VmString* fallback) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = rt->InternUtf8(name);
    ref.ns = rt->PublicNamespace();
    if (!ref.name) rt->ThrowOutOfMemory();
    VmValue value = rt->GetPropertyOf(receiver, ref);
    // The null string is what a String slot holds for undefined.
    VmString* text = value == kVmUndefined || value == kVmNullString ? fallback : rt->ToString(value);
    if (!text) rt->ThrowOutOfMemory();
    return text;
}

}  // namespace

VmValue ErrorNatives::ToString(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmValue receiver = argc > 0 ? argv[0] : kVmUndefined;
    if (IsNullValue(receiver)) rt->ThrowError(ErrorClass::Type, kErrNullAccess);
    if (receiver == kVmUndefined) rt->ThrowError(ErrorClass::Type, kErrUndefinedAccess);
    if (!IsObjectValue(receiver)) rt->ThrowError(ErrorClass::Type, kErrCoerce);
    VmString* errorName = rt->InternUtf8("Error");
    if (!errorName) rt->ThrowOutOfMemory();
    // The name is read and converted before the message is looked up, so an error thrown by the
    // name comes first.
    VmString* name = TextProperty(rt, receiver, "name", errorName);
    VmString* message = TextProperty(rt, receiver, "message", rt->Fixed(VmRuntime::kStrEmpty));
    // When both are empty this returns the empty message; otherwise "TypeError" and "bad" give
    // "TypeError: bad".
    if (name->Length() == 0) return rt->StringValue(message);
    if (message->Length() == 0) return rt->StringValue(name);
    VmString* separator = rt->InternUtf8(": ");
    VmString* prefix = separator ? rt->Concat(name, separator) : nullptr;
    VmString* joined = prefix ? rt->Concat(prefix, message) : nullptr;
    // A failure in any of the three steps above carries through as null to this one check.
    if (!joined) rt->ThrowOutOfMemory();
    return rt->StringValue(joined);
}

VmValue ErrorNatives::Construct(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmValue message = argc > 1 ? argv[1] : kVmUndefined;
    VmString* text = message == kVmUndefined ? rt->Fixed(VmRuntime::kStrEmpty) : rt->ToString(message);
    if (!text) rt->ThrowOutOfMemory();
    int32_t number = argc > 2 ? rt->ToInt32(argv[2]) : 0;
    // The receiver is not checked here: argv[0] must already be an object whose first two slots
    // are those of Error.
    Initialize(rt, PointerOf<VmObject>(argv[0]), text, number);
    return kVmUndefined;
}

void ErrorNatives::Initialize(VmRuntime* rt, VmObject* error, VmString* message, int32_t number) {
    rt->WriteSlot(error, kMessageSlot, rt->StringValue(message));
    rt->WriteSlot(error, kNumberSlot, rt->IntToValue(number));
}

}  // namespace qvx
