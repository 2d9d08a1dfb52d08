/*
 * Connects scripts with the program that hosts the player. The dispatcher picks a handler by
 * method index, and the handlers that reach the host first ask MayCallHost, which judges the
 * security context of the running code. A refused callback registration answers false and a
 * refused call null. The XML and quoting methods only transform text and need no permission.
 */
#include "builtins1/HostCallNatives.h"

#include <string>

#include "foundation/TextHelpers.h"
#include "player/HostCallBridge.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr int32_t kBridgeMode = 0;
// Up to this file version an empty escape result is null.
constexpr int kLastNullEmptyVersion = 8;

enum Method : int32_t {
    kAnnounce = 0,
    kObjectId = 1,
    kAddCallback = 2,
    kCallHost = 3,
    kCallHostToo = 4,
    kEscapeXml = 5,
    kUnescapeXml = 6,
    kQuoteScriptString = 7,
    kAnswerFalse = 100,
};

bool MayCallHost(const NativeCall& call) {
    return call.player->CanCallHost(call.player->RunningSecurityContext(), kBridgeMode);
}

void Announce(NativeCall& call) {
    HostCallBridge* bridge = call.player->globals.GetHostCallBridge();
    if (!bridge || bridge->availabilityAnnounced) return;
    if (MayCallHost(call)) call.player->CallHostHook(nullptr, nullptr);
    // Set whether or not the hook was called, so later calls return at the check above.
    bridge->availabilityAnnounced = true;
}

void AddCallback(NativeCall& call) {
    // False stands until Register succeeds, so each earlier way out already has its answer.
    call.result.SetBoolean(false);
    if (!MayCallHost(call) || call.argc < 2) return;
    ActionObject* function = call.ArgObject(1);
    char* name = call.NewArgText(0);
    // Both arguments are tested only here, so that the name's text is freed below on each path.
    if (function && name && *name) {
        MoviePlayer& player = *call.player;
        HostCallBridge* bridge = player.globals.GetHostCallBridge();
        HostCallback* callback = bridge ? HostCallback::New(player, name, player.RunningSecurityContext(), function,
                                                            call.callingClip)
                                        : nullptr;
        if (callback && bridge->Register(callback)) call.result.SetBoolean(true);
    }
    FreeText(name);
}

void CallHost(NativeCall& call) {
    call.result.SetNull();
    char* request = call.NewArgText(0);
    std::string answer;
    // The hook comes last in the chain, so an empty request or a refused context never reaches the
    // host. Its answer counts only when it returns true; otherwise the null set above stays.
    if (request && *request && MayCallHost(call) && call.player->CallHostHook(request, &answer))
        call.SetResultText(answer.c_str());
    FreeText(request);
}

void Escape(NativeCall& call, std::string (*escape)(const char*)) {
    char* text = call.NewArgText(0);
    // An argument without text is escaped as an empty one.
    std::string escaped = escape(text ? text : "");
    FreeText(text);
    int version = call.RunningVersion();
    // An empty answer is null for a version 8 movie and an empty string for a version 9 movie.
    if (escaped.empty() && version <= kLastNullEmptyVersion)
        call.result.SetNull();
    else
        call.result.SetString(call.player->strings, escaped.c_str(), version);
}

}  // namespace

void HostCallDispatcher(NativeCall& call) {
    switch (call.methodIndex) {
        case kAnnounce: Announce(call); break;
        case kObjectId: call.result.SetNull(); break;
        case kAddCallback: AddCallback(call); break;
        case kCallHost:
        case kCallHostToo: CallHost(call); break;
        case kEscapeXml: Escape(call, HostCallBridge::EscapeXml); break;
        case kUnescapeXml: Escape(call, HostCallBridge::UnescapeXml); break;
        case kQuoteScriptString: Escape(call, HostCallBridge::QuoteScriptString); break;
        case kAnswerFalse: call.result.SetBoolean(false); break;
        default: break;
    }
}
