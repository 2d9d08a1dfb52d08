/*
 * Changes letter case in a converted copy of `this`, in place, and makes the result string from
 * it. Stepping by whole characters keeps a trail byte that looks like an ASCII letter from being
 * altered.
 */
#include "builtins1/StringCase.h"

#include "builtins1/StringNatives.h"
#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum StringCaseMethod : int32_t { kUpperCase = 0, kLowerCase = 1 };

// The bytes of the character at p, never past the terminator.
int CharacterBytes(const uint8_t* p, bool utf8) {
    int n = utf8 ? Utf8SequenceLength(p[0]) : (IsLeadByte(p[0]) ? 2 : 1);
    // A sequence cut short ends at the terminator: a three-byte lead with one byte after it counts
    // as 2, so the caller's loop stops there.
    for (int i = 1; i < n; ++i) {
        if (!p[i]) return i;
    }
    // At least 1, or the caller's loop would never advance.
    return n < 1 ? 1 : n;
}

void ChangeAsciiCase(char* text, bool upper, int32_t fileVersion) {
    bool utf8 = HasUnicodeText(fileVersion);
    uint8_t* p = reinterpret_cast<uint8_t*>(text);
    while (*p) {
        int n = CharacterBytes(p, utf8);
        if (n == 1) *p = upper ? FoldUpper(*p) : FoldLower(*p);
        p += n;
    }
}

}  // namespace

void StringCaseDispatcher(NativeCall& call) {
    if (call.methodIndex != kUpperCase && call.methodIndex != kLowerCase) return;
    char* text = call.player->script.ValueToCString(call.thisValue);
    if (!text) return;
    int32_t version = call.RunningVersion();
    ChangeAsciiCase(text, call.methodIndex == kUpperCase, version);
    call.result.SetString(call.player->strings, text, version);
    FreeText(text);
}
