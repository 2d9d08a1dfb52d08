#pragma once
// Native 5, Mouse: 0 shows the cursor, 1 hides it; each answers 1 when the cursor was
// visible before, else 0.

struct NativeCall;

constexpr unsigned kNativeMouse = 5;

void MouseDispatcher(NativeCall& call);
