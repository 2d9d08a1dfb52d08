#pragma once
// A movie of buttons shared by the tests of the button tracker and of button actions.
//
// Shapes: 1 up (red), 2 over (green), 3 down (blue), each 40 x 40 pixels at the
// button's origin; 4 a grey bar below them in every state (record flags 0x0f); 5 a hit
// area alone (never drawn). Sounds 20-23 fill the slots of button 10.
//
// Buttons, each of the five records above at record depths 1-5:
//   10 second tag, one condition record a transition, tracing "A<k>"; sounds 20-23
//   11 the same, tracking as a menu, tracing "M<k>"
//   12 first tag, tracing "release" on release
// Placed in one row at depths 1 (10), 20 (10 again), 40 (11), 60 (11 again), 80 (12).

#include <cstdint>
#include <string>

#include "asm-lib/MovieWriter.h"

struct ButtonScene {
    static constexpr uint16_t kButton = 10;
    static constexpr uint16_t kMenuButton = 11;
    static constexpr uint16_t kReleaseButton = 12;
    static constexpr uint16_t kFirstSound = 20;
    static constexpr uint16_t kDepthA = 1;
    static constexpr uint16_t kDepthB = 20;
    static constexpr uint16_t kDepthMenu = 40;
    static constexpr uint16_t kDepthMenu2 = 60;
    static constexpr uint16_t kDepthRelease = 80;
    // Where each placed button's origin lies, in pixels.
    static constexpr int32_t kColumn = 50;
    static constexpr int32_t kRowY = 10;

    static constexpr uint32_t kUpColour = 0xFFE02020;
    static constexpr uint32_t kOverColour = 0xFF20C020;
    static constexpr uint32_t kDownColour = 0xFF2020E0;
    static constexpr uint32_t kBarColour = 0xFF808080;

    // The movie: stage 300 x 80 pixels; the frames after the first change nothing.
    static MovieWriter Write(int version, int frames = 1);
    // The x pixel of the button placed at the depth.
    static int32_t ColumnOf(uint16_t depth);
};
