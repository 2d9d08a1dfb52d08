#pragma once
// For a scope, the x87 unit in the player's state: control word 0x27F (53-bit precision,
// round to nearest, every exception masked); the whole previous state comes back after.

#include <cstdint>

class FpuStateGuard {
public:
    static constexpr uint16_t kPlayerControlWord = 0x27F;

    FpuStateGuard();
    ~FpuStateGuard();
    FpuStateGuard(const FpuStateGuard&) = delete;
    FpuStateGuard& operator=(const FpuStateGuard&) = delete;

    static uint16_t CurrentControlWord();
    static void SetControlWord(uint16_t word);

private:
    // The processor's 108-byte save format.
    alignas(4) uint8_t saveArea[108];
};
