/*
 * Reads the CPUID feature bits once and confirms each by running one instruction with SIGILL
 * caught. Both flags stay false when detection returns early.
 */
#include "platform/Cpu.h"

#include <cpuid.h>
#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <mutex>

namespace {

bool gSse = false;
bool gSse2 = false;
std::once_flag gCpuOnce;
sigjmp_buf gTrialJump;

void OnTrialFault(int) { siglongjmp(gTrialJump, 1); }

// Runs one instruction under a SIGILL handler; false when it faulted.
bool RunsWithoutFault(void (*trial)()) {
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTrialFault;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGILL, &action, &previous) != 0) return false;
    bool ok = false;
    // The first pass returns 0 and runs the trial; a fault jumps back here with 1, so ok stays
    // false. Saving the signal mask unblocks SIGILL again after the jump out of the handler.
    if (sigsetjmp(gTrialJump, 1) == 0) {
        trial();
        ok = true;
    }
    sigaction(SIGILL, &previous, nullptr);
    return ok;
}

void TrySse() { __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); }
void TrySse2() { __asm__ volatile("pxor %%xmm0, %%xmm0" ::: "xmm0"); }

void Detect() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return;
    char vendor[13];
    // CPUID leaf 0 spreads the vendor name over ebx, edx and ecx, in that order.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return;
    // An eax of 0x520 gives family 5, model 2.
    unsigned family = (eax >> 8) & 15, model = (eax >> 4) & 15;
    if (std::strcmp(vendor, "CyrixInstead") == 0 && family == 5 && model == 2) return;
    gSse = (edx & (1u << 25)) && RunsWithoutFault(TrySse);
    gSse2 = (edx & (1u << 26)) && RunsWithoutFault(TrySse2);
}

}  // namespace

bool HasSse() {
    std::call_once(gCpuOnce, Detect);
    return gSse;
}

bool HasSse2() {
    std::call_once(gCpuOnce, Detect);
    return gSse2;
}
