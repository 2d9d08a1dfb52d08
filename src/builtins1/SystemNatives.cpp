/*
 * Answers four small native calls, each by its own dispatcher, which leaves the result or the
 * clipboard alone when the method index or another condition does not fit.
 */
#include "builtins1/SystemNatives.h"

#include <string>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "platform/ClipboardFormats.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "system/CodePage.h"

namespace {

// The last version whose clipboard text is converted to the system code page.
constexpr int32_t kLastCodePageVersion = 5;
constexpr int32_t kPageContextIndex = 101;

// The value's text as UTF-8; empty for an empty text or when memory runs out.
std::string Utf8TextOf(MoviePlayer& player, const ScriptValue& value) {
    ScriptStringRef string;
    player.script.ValueToScriptString(&string, value);
    char* text = string.Get() ? string.Get()->NewUtf8Copy() : nullptr;
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

}  // namespace

void UpdateAfterEventDispatcher(NativeCall& call) { call.player->view.updateAfterEventPending = true; }

void ClipboardDispatcher(NativeCall& call) {
    if (call.methodIndex != 0 || call.argc != 1) return;
    ClipboardBackend* board = call.player->SystemClipboard();
    if (!board) return;
    const int32_t version = call.RunningVersion();
    std::string text = Utf8TextOf(*call.player, call.argv[0]);
    // The text is UTF-8 up to here. A failed conversion puts an empty text on the clipboard, not
    // the UTF-8 bytes, and the version goes along with the text.
    if (version <= kLastCodePageVersion) {
        char* bytes = NewCodePageTextFromUtf8(text.c_str(), SystemAnsiCodePage());
        text = bytes ? bytes : "";
        FreeText(bytes);
    }
    ClipboardFormats(*board).SetPlainText(text, version);
}

void FalseQueryDispatcher(NativeCall& call) {
    if (call.methodIndex == 0) call.result.SetBoolean(false);
}

void PageContextQueryDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    // Other callers get no answer at all, not false.
    if (call.methodIndex != kPageContextIndex || !player.IsSettingsDomain(player.RunningSecurityContext())) return;
    std::string page;
    // With no host page the inner test is false and the answer true; a page that already has a
    // context gives false.
    call.result.SetBoolean(!(player.GetHostPageUrl(&page) && player.HasSecurityContextFor(page)));
}
