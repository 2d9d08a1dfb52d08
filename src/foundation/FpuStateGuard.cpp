#include "foundation/FpuStateGuard.h"

FpuStateGuard::FpuStateGuard() {
    // fnsave also reinitialises the unit; the control word is set after it.
    asm volatile("fnsave %0" : "=m"(saveArea));
    SetControlWord(kPlayerControlWord);
}

FpuStateGuard::~FpuStateGuard() { asm volatile("frstor %0" : : "m"(saveArea)); }

uint16_t FpuStateGuard::CurrentControlWord() {
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void FpuStateGuard::SetControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
