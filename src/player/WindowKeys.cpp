/*
 * Keeps the key state that Note writes from window messages and answers IsDown and IsToggled from
 * it, both false while SetFocus has the focus off.
 */
#include "player/WindowKeys.h"

#include <algorithm>
#include <iterator>

#include "platform/Accelerator.h"

namespace {

bool IsKeyCode(int32_t virtualKey) { return virtualKey >= 0 && virtualKey < WindowKeys::kKeyCount; }

}  // namespace

void WindowKeys::Note(int32_t virtualKey, bool isDown, bool capsLockOn, bool numLockOn) {
    // A code outside 0 to 255 touches no key, yet its message still updates both lock states.
    if (IsKeyCode(virtualKey)) down[virtualKey] = isDown;
    capsLock = capsLockOn;
    numLock = numLockOn;
}

void WindowKeys::SetFocus(bool hasFocus) {
    focused = hasFocus;
    if (!focused) std::fill(std::begin(down), std::end(down), false);
}

bool WindowKeys::IsDown(int32_t virtualKey) const { return focused && IsKeyCode(virtualKey) && down[virtualKey]; }

bool WindowKeys::IsToggled(int32_t virtualKey) const {
    if (!focused) return false;
    if (uint32_t(virtualKey) == KeyCodes::kCapsLock) return capsLock;
    if (uint32_t(virtualKey) == KeyCodes::kNumLock) return numLock;
    return false;
}
