#pragma once
#include <cstdint>

#include "vm/LibraryMembers.h"
#include "vm/StringNatives.h"
#include "vm/VmValue.h"

namespace qvx {

class RegExpObject;
class TypeLayout;
class VmClass;
class VmRuntime;
class VmString;

// The regular-expression class over PCRE2 and the string operations that go through it.
// Natives in the native calling form: argv[0] the receiver, argc counting it; a missing
// argument reads as undefined.
class RegExpNatives {
public:
    // The instance initializer (pattern, flags): another expression as the pattern copies it
    // (flags given with it are 1100); else the pattern's text and the flags' letters, or
    // without flags the letters after the source's second unescaped "/".
    static VmValue Construct(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // exec (subject): the match result array or null; test: whether exec finds a match.
    static VmValue Exec(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue Test(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // "/source/" and the flag letters.
    static VmValue ToString(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // The getters of source, global, ignoreCase, multiline, dotall, extended and lastIndex,
    // and lastIndex's setter.
    static VmValue Source(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue Global(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue IgnoreCase(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue Multiline(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue DotAll(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue Extended(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue LastIndex(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static VmValue SetLastIndex(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);

    // The class object: its instances are regular-expression objects, and called with an
    // expression and no flags it gives that expression back.
    static VmClass* NewRegExpClass(VmRuntime* runtime, TypeLayout* staticLayout);

    // A new expression of the library's class from a text, without flags.
    static RegExpObject* NewFromText(VmRuntime* runtime, VmString* pattern);

    // The string operations of the String natives.
    static VmValue ExecOn(VmRuntime* runtime, RegExpObject* re, VmString* subject);
    // Without the global flag exec's result; with it the array of every whole match, null
    // for none.
    static VmValue Match(VmRuntime* runtime, RegExpObject* re, VmString* subject);
    // The position of the first match from 0, or -1.
    static int32_t Search(VmRuntime* runtime, RegExpObject* re, VmString* subject);
    // The replacement is a function (called with the match, the groups, the position and the
    // subject) or a text with $$, $&, $`, $' and $n / $nn.
    static VmString* Replace(VmRuntime* runtime, RegExpObject* re, VmString* subject, VmValue replacement);
    static VmValue Split(VmRuntime* runtime, RegExpObject* re, VmString* subject, uint32_t limit);

    // Reads flag letters: g gives the result, i m s x set options; others are ignored.
    static bool ParseFlags(const char16_t* units, uint32_t length, uint32_t* options);
    // The static initializer: the prototype, an expression of kPrototypeSource, gets the
    // prototype functions of Members.
    static VmValue StaticInit(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    static constexpr const char* kPrototypeSource = "(?:)";
    // The library's natives of the class, each naming its method by label; the instance
    // initializer is the method labelled RegExpInit.
    static const LibraryMember* Members(int* count);
    static constexpr int kMemberCount = 11;

    // Every so many steps a loop over script data polls the interrupt flag.
    static constexpr uint32_t kPollInterval = 4096;
};

}  // namespace qvx
