#pragma once
// The keyboard as a window's key messages tell it, for the key natives: which keys are
// down and whether caps lock and num lock are on. It is learnt from the messages only,
// never asked of the window system; a window without the focus has no key down, and
// losing the focus releases every key (their key ups go to another window).

#include <cstdint>

class WindowKeys {
public:
    static constexpr int32_t kKeyCount = 256;

    // A key message: the key of the window key code goes down or up, and the lock keys'
    // state as the message gives it.
    void Note(int32_t virtualKey, bool down, bool capsLockOn, bool numLockOn);
    void SetFocus(bool focused);
    bool HasFocus() const { return focused; }

    bool IsDown(int32_t virtualKey) const;
    // Caps lock and num lock only; every other key is no toggle.
    bool IsToggled(int32_t virtualKey) const;

private:
    bool focused = false;
    bool down[kKeyCount] = {};
    bool capsLock = false;
    bool numLock = false;
};
