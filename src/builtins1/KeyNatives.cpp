/*
 * Answers a script's questions about the keyboard from the input record and key state that the
 * player keeps, without changing either. The last-key methods read what was recorded with the
 * latest key, while the down and toggled methods ask the player about the key code given as
 * argument.
 */
#include "builtins1/KeyNatives.h"

#include "player/KeyEvent.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum KeyMethod : int32_t { kGetAscii = 0, kGetCode = 1, kIsDown = 2, kIsToggled = 3, kIsAccessible = 4 };

constexpr int32_t kBlank = 32;
constexpr int32_t kDeleteCharacter = 127;
constexpr int32_t kTabCharacter = 9;
constexpr int32_t kEscapeCharacter = 27;

}  // namespace

int32_t SpecialKeyCharacter(int32_t specialCode) {
    switch (specialCode) {
        case PlayerKey::kDelete: return kDeleteCharacter;
        // Backspace and Enter return their own key codes, which are also their character codes;
        // Delete, Tab and Escape have to be translated.
        case PlayerKey::kBackspace: return PlayerKey::kBackspace;
        case PlayerKey::kEnter: return PlayerKey::kEnter;
        case PlayerKey::kTab: return kTabCharacter;
        case PlayerKey::kEscape: return kEscapeCharacter;
        case kBlank: return kBlank;
        default: return 0;
    }
}

void KeyDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    const PlayerInput& input = player.Input();
    // The key owner's context is not recorded until security contexts exist, so no
    // running code is refused the key state.
    const int32_t key = call.ArgInt(0, 0);
    switch (call.methodIndex) {
        case kGetAscii:
            // An ordinary key's recorded code is already its character; only a special key goes
            // through the mapping, where one that types nothing gives 0.
            call.SetResultNumber(input.lastKeySpecial ? SpecialKeyCharacter(input.lastKeyCode) : input.lastKeyCode);
            break;
        case kGetCode: call.SetResultNumber(input.lastScriptKeyCode); break;
        case kIsDown: call.result.SetBoolean(player.IsKeyDown(key)); break;
        case kIsToggled: call.result.SetBoolean(player.IsKeyToggled(key)); break;
        case kIsAccessible: call.result.SetBoolean(true); break;
        default: break;
    }
}
