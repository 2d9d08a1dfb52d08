#include "builtins1/MouseNatives.h"

#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum MouseMethod : int32_t { kShow = 0, kHide = 1 };

}  // namespace

void MouseDispatcher(NativeCall& call) {
    if (call.methodIndex != kShow && call.methodIndex != kHide) return;
    // The window program shows the cursor kind the player computes (hidden is kind 0).
    const bool wasVisible = call.player->input.SetCursorVisible(call.methodIndex == kShow);
    call.SetResultNumber(wasVisible ? 1 : 0);
}
