/*
 * Links catching sites into a chain through the runtime's innermostFrame and brings control back
 * to one when something throws. SaveJumpContext records the caller's registers and returns null;
 * Resume jumps back there, so the same call returns again with the exception record. The jump
 * leaves the runtime's fields as the throw left them, hence RestoreForCatch.
 */
#include "vm/TryFrame.h"

#include <cstddef>

#include "vm/VmRuntime.h"

#if defined(__SANITIZE_ADDRESS__)
#define QVX_VM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVX_VM_ASAN 1
#endif
#endif

#ifdef QVX_VM_ASAN
extern "C" void __asan_handle_no_return();
#endif

namespace qvx {

static_assert(offsetof(TryFrame, jump) == 12, "SaveJumpContext stores at offset 12");
static_assert(offsetof(JumpContext, eip) == 20, "JumpToContext reads eip at offset 20");

extern "C" [[noreturn]] void QvxVmJumpToContext(const JumpContext* context, ExceptionRecord* record)
    __attribute__((naked, noinline));

// The caller's registers as they are at the call: esp is the value after our return.
__attribute__((naked, noinline)) ExceptionRecord* TryFrame::SaveJumpContext() {
    asm volatile(
        "movl 4(%esp), %ecx\n\t"  // this
        "movl %ebx, 12(%ecx)\n\t"
        "movl %esi, 16(%ecx)\n\t"
        "movl %edi, 20(%ecx)\n\t"
        "movl %ebp, 24(%ecx)\n\t"
        "leal 4(%esp), %edx\n\t"
        "movl %edx, 28(%ecx)\n\t"
        "movl (%esp), %edx\n\t"
        "movl %edx, 32(%ecx)\n\t"
        "xorl %eax, %eax\n\t"
        "ret\n\t");
}

extern "C" __attribute__((naked, noinline)) void QvxVmJumpToContext(const JumpContext*,
                                                                     ExceptionRecord*) {
    // The record travels in eax, the i386 return register, and so becomes the result of the
    // resumed call. Both arguments are read before esp is replaced, since they are addressed
    // through it.
    asm volatile(
        "movl 4(%esp), %ecx\n\t"
        "movl 8(%esp), %eax\n\t"
        "movl 0(%ecx), %ebx\n\t"
        "movl 4(%ecx), %esi\n\t"
        "movl 8(%ecx), %edi\n\t"
        "movl 12(%ecx), %ebp\n\t"
        "movl 16(%ecx), %esp\n\t"
        "jmp *20(%ecx)\n\t");
}

void TryFrame::Enter(VmRuntime* rt) {
    runtime = rt;
    previous = rt->innermostFrame;
    savedXmlNamespace = rt->defaultXmlNamespace;
    savedCodeContext = rt->codeContext;
    if (!previous) rt->OnFirstEntry(this);
    rt->innermostFrame = this;
}

// May follow RestoreForCatch, as it stores the same saved values again. It leaves
// defaultXmlNamespace alone, so a change made by protected code that ends normally stays.
void TryFrame::Leave() {
    runtime->innermostFrame = previous;
    runtime->codeContext = savedCodeContext;
}

void TryFrame::RestoreForCatch() {
    runtime->innermostFrame = previous;
    runtime->codeContext = savedCodeContext;
    runtime->defaultXmlNamespace = savedXmlNamespace;
}

void TryFrame::Resume(ExceptionRecord* record) {
#ifdef QVX_VM_ASAN
    // The frames we abandon leave poisoned redzones behind.
    __asan_handle_no_return();
#endif
    QvxVmJumpToContext(&jump, record);
}

}  // namespace qvx
