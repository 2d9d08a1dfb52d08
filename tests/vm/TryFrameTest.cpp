/*
 * Throws errors through nested TryFrames and checks where they land and what state is left. A
 * frame is entered, then SaveJumpContext returns null and the protected code runs; a throw makes
 * it return a second time, now with the exception record. The handler calls RestoreForCatch before
 * anything else, and Leave ends the frame on either path unless the handler itself throws. Frames
 * form a chain whose head is the runtime's innermostFrame, and throws go to that head.
 */
#include <gtest/gtest.h>

#include "support/VmTestHost.h"
#include "vm/TryFrame.h"
#include "vm/VmRuntime.h"
#include "VmTestFiles.h"

namespace qvx {
namespace {

using vmtest::Catch;
using vmtest::CatchRecord;

// Calls itself until depth is 0 and throws there, so depth 6 means seven frames to jump over. The
// volatile pad is read after the recursive call, which stops that call from becoming a jump that
// reuses the frame. A number of 0 or less returns without a throw.
__attribute__((noinline)) void ThrowFromDepth(VmRuntime& rt, int depth, int number) {
    if (number <= 0) return;
    volatile char pad[64];
    pad[0] = static_cast<char>(depth);
    if (depth > 0) ThrowFromDepth(rt, depth - 1, number);
    rt.ThrowError(ErrorClass::Type, number + pad[0] * 0);
}

TEST(TryFrame, ThrowSeveralFramesDeepLandsInInnermostFrame) {
    VmTestHost rt;
    // Locals set after the jump point is saved and read after the jump must be volatile, or a
    // register copy could bring back an older value.
    volatile int outerCaught = 0, innerCaught = 0;
    TryFrame outer;
    outer.Enter(&rt);
    if (ExceptionRecord* caught = outer.SaveJumpContext()) {
        outer.RestoreForCatch();
        outerCaught = rt.ErrorNumberOf(caught->value);
    } else {
        TryFrame inner;
        inner.Enter(&rt);
        if (ExceptionRecord* caught2 = inner.SaveJumpContext()) {
            inner.RestoreForCatch();
            innerCaught = rt.ErrorNumberOf(caught2->value);
        } else {
            ThrowFromDepth(rt, 6, kErrNullAccess);
        }
        // Reached after the handler has run, so this Leave follows a catch. The outer frame must
        // then be the innermost again.
        inner.Leave();
        EXPECT_EQ(rt.innermostFrame, &outer);
    }
    outer.Leave();
    EXPECT_EQ(innerCaught, kErrNullAccess);
    // Zero means the outer frame never saw the error, which the inner one had handled.
    EXPECT_EQ(outerCaught, 0);
    EXPECT_EQ(rt.innermostFrame, nullptr);
}

TEST(TryFrame, RethrowReachesTheOuterFrameWithTheSameRecord) {
    VmTestHost rt;
    ExceptionRecord* volatile seenInner = nullptr;
    ExceptionRecord* volatile seenOuter = nullptr;
    TryFrame outer;
    outer.Enter(&rt);
    if (ExceptionRecord* caught = outer.SaveJumpContext()) {
        outer.RestoreForCatch();
        seenOuter = caught;
    } else {
        TryFrame inner;
        inner.Enter(&rt);
        if (ExceptionRecord* caught2 = inner.SaveJumpContext()) {
            inner.RestoreForCatch();
            seenInner = caught2;
            // RestoreForCatch has already run, so the rethrow reaches the outer frame instead of
            // coming back to this one.
            rt.Rethrow(caught2);
        }
        // Both paths of the inner frame end in a throw, so it has no Leave of its own.
        ThrowFromDepth(rt, 3, kErrCoerce);
    }
    outer.Leave();
    ASSERT_NE(seenInner, nullptr);
    // Compares pointers: a rethrow passes on the same record, not a new one with equal contents.
    EXPECT_EQ(seenOuter, seenInner);
    EXPECT_EQ(rt.ErrorNumberOf(seenOuter->value), kErrCoerce);
}

TEST(TryFrame, ThrowInsideACatchGoesToTheNextOuterFrame) {
    VmTestHost rt;
    volatile int innerCatches = 0;
    int outer = Catch(rt, [&] {
        // The thrown value is the integer 7 and no error object, so Catch has no error number to
        // give and reports -1.
        int first = Catch(rt, [&] { rt.Throw(MakeIntegerWord(7)); });
        EXPECT_EQ(first, -1);
        TryFrame frame;
        frame.Enter(&rt);
        if (frame.SaveJumpContext()) {
            frame.RestoreForCatch();
            // Counting guards against an endless loop: if the frame caught its own throw, the
            // second pass would leave with a count of 2 and fail the check below.
            innerCatches = innerCatches + 1;
            if (innerCatches > 1) {
                frame.Leave();
                return;  // the handler must not see its own throw
            }
            rt.ThrowError(ErrorClass::Range, kErrRadixRange);
        }
        // Runs first, on the null return. Its error only starts the handler; the handler's radix
        // error is the one that must arrive outside.
        rt.ThrowError(ErrorClass::Range, kErrPrecisionRange);
    });
    EXPECT_EQ(innerCatches, 1);
    EXPECT_EQ(outer, kErrRadixRange);
}

TEST(TryFrame, LeavingRestoresTheSavedCodeContext) {
    VmTestHost rt;
    int a = 1, b = 2;
    rt.codeContext = &a;
    TryFrame frame;
    frame.Enter(&rt);
    // Nothing is thrown here, so the change to b is undone by Leave alone.
    if (!frame.SaveJumpContext()) rt.codeContext = &b;
    frame.Leave();
    EXPECT_EQ(rt.codeContext, &a);

    // The catch path restores the code context and the default XML namespace too.
    rt.defaultXmlNamespace = MakeIntegerWord(1);
    int caught = Catch(rt, [&] {
        rt.codeContext = &b;
        rt.defaultXmlNamespace = MakeIntegerWord(2);
        rt.ThrowError(ErrorClass::Type, kErrNullAccess);
    });
    EXPECT_EQ(caught, kErrNullAccess);
    EXPECT_EQ(rt.codeContext, &a);
    EXPECT_EQ(rt.defaultXmlNamespace, MakeIntegerWord(1));
}

TEST(TryFrame, FirstEntryHookRunsForTheOutermostFrameOnly) {
    VmTestHost rt;
    // Three frames are nested but only the outermost is entered with no frame around it, so the
    // count rises by one.
    Catch(rt, [&] { Catch(rt, [&] { Catch(rt, [] {}); }); });
    EXPECT_EQ(rt.firstEntries, 1);
    Catch(rt, [] {});
    // All earlier frames have been left, so this one is outermost again and the hook runs a second
    // time.
    EXPECT_EQ(rt.firstEntries, 2);
}

TEST(TryFrame, ManyThrowsLeaveTheStackWhereItWas) {
    VmTestHost rt;
    char marker;
    uintptr_t before = reinterpret_cast<uintptr_t>(&marker);
    volatile uintptr_t inside = 0;
    for (int i = 0; i < 2000; ++i) {
        int caught = Catch(rt, [&] {
            char probe;
            // Records how deep the body runs; a stack that crept with each throw would move this
            // address.
            inside = reinterpret_cast<uintptr_t>(&probe);
            ThrowFromDepth(rt, 4, kErrNotAFunction);
        });
        ASSERT_EQ(caught, kErrNotAFunction);
    }
    char after;
    // The frames of Catch sit at the same depth every time; nothing drifted.
    uintptr_t first = inside;
    Catch(rt, [&] {
        char probe;
        inside = reinterpret_cast<uintptr_t>(&probe);
    });
    EXPECT_EQ(first, inside);
    // Unsigned arithmetic checks both sides at once: the distance may lie from -64 to 191, and
    // anything lower wraps to a huge number and fails.
    EXPECT_LT(reinterpret_cast<uintptr_t>(&after) - before + 64, 256u);
}

TEST(TryFrame, CalleeSavedValuesSurviveTheJump) {
    VmTestHost rt;
    // Values the compiler keeps in callee-saved registers across the protected call.
    volatile int seed = 12345;
    // The volatile seed keeps the compiler from working these out in advance. The factors 3, 5 and
    // 7 add up to the 15 checked below.
    int x = seed * 3, y = seed * 5, z = seed * 7;
    int caught = Catch(rt, [&] { ThrowFromDepth(rt, 8, kErrNullAccess); });
    EXPECT_EQ(caught, kErrNullAccess);
    EXPECT_EQ(x + y + z, 12345 * 15);
}

// The catching site of a script handler: it takes only what scripts may catch.
int ScriptCatch(VmRuntime& rt, void (*body)(VmRuntime&)) {
    // Returns the number of the error it caught, or 0 if the body ended normally.
    TryFrame frame;
    frame.Enter(&rt);
    volatile int result = 0;
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        // Comes after RestoreForCatch, so an uncatchable error moves on to the next outer frame.
        if (!caught->IsCatchable()) rt.Rethrow(caught);
        result = rt.ErrorNumberOf(caught->value);
    } else {
        body(rt);
    }
    frame.Leave();
    return result;
}

TEST(TryFrame, UncatchableErrorPassesEveryScriptCatch) {
    VmTestHost rt;
    volatile int reachedScript = 0;
    ExceptionRecord* host = CatchRecord(rt, [&] {
        // Both nested handlers rethrow, so the assignment never happens and reachedScript stays 0.
        reachedScript = ScriptCatch(rt, [](VmRuntime& r) {
            ScriptCatch(r, [](VmRuntime& r2) {
                const char* none[6] = {};
                r2.ThrowUncatchable(r2.NewError(ErrorClass::General, kErrScriptTimeoutFinal, none));
            });
        });
    });
    EXPECT_EQ(reachedScript, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->IsCatchable());
    EXPECT_EQ(rt.ErrorNumberOf(host->value), kErrScriptTimeoutFinal);
    EXPECT_EQ(rt.ErrorClassOf(host->value), static_cast<int>(ErrorClass::General));
}

// A script loop that polls at its branch, as interpreted code does.
void SpinPolling(VmRuntime& rt) {
    // Has no exit of its own; only an error thrown by the poll ends it.
    for (;;) rt.PollInterrupt();
}

TEST(TryFrame, ScriptTimeoutIsCatchableOnceThenStopsEveryHandler) {
    VmTestHost rt;
    rt.timeLimitMs = 20;
    volatile int firstCatch = 0;
    ExceptionRecord* final = CatchRecord(rt, [&] {
        // Armed once for both loops: after the first error is caught, the second loop still ends
        // without arming the timer again.
        rt.ArmTimer(rt.timeLimitMs);
        firstCatch = ScriptCatch(rt, SpinPolling);  // 1502 lands in the script's handler
        ScriptCatch(rt, SpinPolling);               // the script goes on; 1503 passes it
    });
    EXPECT_EQ(firstCatch, kErrScriptTimeout);
    ASSERT_NE(final, nullptr);
    EXPECT_FALSE(final->IsCatchable());
    EXPECT_EQ(rt.ErrorNumberOf(final->value), kErrScriptTimeoutFinal);
    // Once the final error has reached the host, the mark of the first timeout is gone.
    EXPECT_FALSE(rt.TimedOutOnce());
}

TEST(TryFrame, ErrorMessageComesFromTheHostAndCarriesTheNumber) {
    VmTestHost rt;
    // The two integers are the message's arguments, and they appear in the text in the order
    // given.
    ExceptionRecord* got = CatchRecord(rt, [&] { rt.ThrowErrorInts(ErrorClass::Verification, kErrPoolIndex, 9, 3); });
    ASSERT_NE(got, nullptr);
    char* utf8 = rt.ToString(got->value)->ToUtf8();
    EXPECT_STREQ(utf8, "Error #1032: 9, 3");
    std::free(utf8);
    EXPECT_EQ(rt.ErrorClassOf(got->value), 21);
}

TEST(TryFrame, ErrorWithoutHostTextHasEmptyMessage) {
    VmRuntime rt;  // the base hook gives no text
    ExceptionRecord* got = CatchRecord(rt, [&] { rt.ThrowError(ErrorClass::Reference, kErrUndefinedName); });
    ASSERT_NE(got, nullptr);
    // The number is kept apart from the message, so it survives even when there is no text.
    EXPECT_EQ(rt.ErrorNumberOf(got->value), kErrUndefinedName);
    EXPECT_EQ(rt.ToString(got->value)->Length(), 0u);
}

}  // namespace
}  // namespace qvx
