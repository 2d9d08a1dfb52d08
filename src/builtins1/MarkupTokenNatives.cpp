/*
 * Reads markup text token by token and leaves each token in a script object the caller supplies.
 * The dispatcher checks the arguments, sets up the tokenizer, and passes each token to the storing
 * helper with a running index. The loop ends at the first status that is not ok, or when a token
 * can't be stored, and that final status becomes the call's result.
 */
#include "builtins1/MarkupTokenNatives.h"

#include <string>

#include "foundation/TextHelpers.h"
#include "foundation/XmlTokenizer.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr int32_t kArgumentCount = 3;

ActionObject* NewPlainObject(MoviePlayer& player) {
    ActionObject* object = player.globals.NewScriptObject(ActionObject::kMinCapacity);
    if (object) player.globals.AttachNamedClassByCString(object, "Object", false);
    return object;
}

// The token as {type, value, empty, attrs}; false when memory ran out.
bool StoreToken(MoviePlayer& player, ActionObject* receiver, int32_t index, const XmlToken& token) {
    // Both objects are made before the receiver is touched, so running out of memory here adds no
    // half-filled entry.
    ActionObject* entry = NewPlainObject(player);
    ActionObject* attrs = entry ? NewPlainObject(player) : nullptr;
    if (!attrs) return false;
    ScriptValue value;
    value.SetObjectPointer(entry);
    if (!receiver->SetPropertyByText(std::to_string(index).c_str(), value, 0)) return false;
    entry->SetNumberProperty("type", token.Type(), 0);
    entry->SetStringPropertyByText("value", token.Text(), 0);
    entry->SetBooleanProperty("empty", token.IsEmptyElement(), 0);
    value.SetObjectPointer(attrs);
    entry->SetPropertyByText("attrs", value, 0);
    // In list order, the reverse of the source: of two equal names the first written wins.
    for (const XmlAttribute* a = token.Attributes(); a; a = a->next) {
        attrs->SetStringPropertyByText(a->name, a->value, 0);
    }
    return true;
}

}  // namespace

void MarkupTokenDispatcher(NativeCall& call) {
    if (call.argc != kArgumentCount || !call.argv[1].IsObject()) return;
    MoviePlayer& player = *call.player;
    ActionObject* receiver = call.ArgObject(1);
    char* text = call.NewArgText(0);
    if (!receiver || !text) {
        // The text may exist although the receiver doesn't, so this path releases it too.
        FreeText(text);
        return;
    }
    const bool ignoreWhite = player.script.ToBoolean(call.argv[2]);
    ActionObject* self = player.script.ToObject(call.thisValue);
    // The matching LeaveScope stands below the loop, so nothing in between may return early.
    player.sandbox.EnterScope(self ? player.ContextOfObject(self) : nullptr);
    XmlTokenizer tokenizer;
    tokenizer.Init(text, call.RunningVersion(), player.engine.useCodePage, false, ignoreWhite);
    XmlToken token;
    int status;
    int32_t index = 0;
    while ((status = tokenizer.NextToken(&token, kXmlDefaultEntities)) == kXmlStatusOk) {
        if (!StoreToken(player, receiver, index++, token)) {
            status = kXmlStatusOutOfMemory;
            break;
        }
    }
    // Two tokens are stored as "0" and "1"; the third read reports the end, which counts as
    // success.
    if (status == kXmlStatusEndOfInput) status = kXmlStatusOk;
    call.SetResultNumber(status);
    token.Clear();
    player.sandbox.LeaveScope();
    FreeText(text);
}
