#pragma once
// The player window's messages. The numbers are the ones the player's window procedure
// has always used, so code that switches on them reads the same on every backend.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessagePost.h"

namespace WindowMessage {
constexpr uint32_t kDestroy = 0x0002;
constexpr uint32_t kSize = 0x0005;
constexpr uint32_t kSetFocus = 0x0007;
constexpr uint32_t kKillFocus = 0x0008;
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kQuit = 0x0012;
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;
constexpr uint32_t kChar = 0x0102;
constexpr uint32_t kCommand = 0x0111;
constexpr uint32_t kTimer = 0x0113;
// A menu of the menu bar opens (word parameter: its index).
constexpr uint32_t kMenuSelect = 0x011F;
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLeftButtonDown = 0x0201;
constexpr uint32_t kLeftButtonUp = 0x0202;
constexpr uint32_t kLeftButtonDoubleClick = 0x0203;
constexpr uint32_t kRightButtonDown = 0x0204;
constexpr uint32_t kMouseWheel = 0x020A;
constexpr uint32_t kDropFiles = 0x0233;
// The frame tick, posted by the multimedia timer (word parameter 1).
constexpr uint32_t kTick = kMessageUser + 1;
// Worker notifications: a record {request id, data, value} each.
constexpr uint32_t kWorkerFirst = kMessageUser + 2;
constexpr uint32_t kWorkerLast = kMessageUser + 8;

// Window timers the player starts.
constexpr uint32_t kFrameTimerId = 1;
constexpr uint32_t kCaretTimerId = 3;
}  // namespace WindowMessage

// Modifier bits of input messages.
constexpr uint32_t kModShift = 1;
constexpr uint32_t kModControl = 2;
constexpr uint32_t kModAlt = 4;
// Lock states and the side of the key, as the keyboard reports them with the message.
constexpr uint32_t kModCapsLock = 8;
constexpr uint32_t kModNumLock = 16;
constexpr uint32_t kModRightKey = 32;  // a shift or control key message is of the right-hand key

struct Message {
    uint32_t id = 0;
    uint32_t wParam = 0;   // timer id, command id, key code, character, wheel delta
    int32_t x = 0;         // pointer position in client pixels; paint rectangle origin
    int32_t y = 0;
    int32_t width = 0;     // paint rectangle size; new client size
    int32_t height = 0;
    uint32_t modifiers = 0;
    void* record = nullptr;            // worker notifications
    std::vector<std::string> paths;    // dropped files
};
