#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;

// What a throw carries to the catching frame (collected, two words).
struct ExceptionRecord {
    VmValue value;
    uint32_t flags;
    bool IsCatchable() const { return (flags & kUncatchable) == 0; }
    static constexpr uint32_t kUncatchable = 0x01;
};

// Callee-saved registers, the stack pointer and the resume address of an i386 frame.
struct JumpContext {
    uint32_t ebx, esi, edi, ebp, esp, eip;
};

// A catching site on the machine stack. Usage, the same everywhere:
//   TryFrame frame; frame.Enter(runtime);
//   if (ExceptionRecord* caught = frame.SaveJumpContext()) { frame.RestoreForCatch(); ... }
//   else { ...protected code... }
//   frame.Leave();
// Locals changed between SaveJumpContext and a throw and read after the catch must be
// volatile; nothing with a destructor may live across the protected code.
class TryFrame {
public:
    void Enter(VmRuntime* runtime);
    // Returns null when called and the exception record when a throw resumes here.
    // Written in assembly: it must return into the frame of the function that opened us.
    ExceptionRecord* SaveJumpContext() __attribute__((returns_twice, naked, noinline));
    void Leave();
    void RestoreForCatch();
    // Abandons every frame up to this one and resumes at SaveJumpContext.
    [[noreturn]] void Resume(ExceptionRecord* record);

    VmRuntime* runtime;
    TryFrame* previous;
    VmValue savedXmlNamespace;
    JumpContext jump;  // offset 12: the assembly below relies on it
    void* savedCodeContext;
};

}  // namespace qvx
