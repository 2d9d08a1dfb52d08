// Arithmetic, bitwise and comparison instructions.
#include <cstdint>

#include "foundation/NumberText.h"
#include "vm/InterpreterFrame.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace interp {

namespace {

// a < b as the comparison operators read it: undefined (a NaN) counts as false.
bool Less(VmRuntime* rt, VmValue a, VmValue b) { return rt->LessThan(a, b) == kVmTrue; }
// a <= b is not (b < a), and undefined makes it false as well.
bool LessOrEqual(VmRuntime* rt, VmValue a, VmValue b) { return rt->LessThan(b, a) == kVmFalse; }

// The last two operators are the first two with the operands swapped, so a NaN on either side
// makes all four false.
bool Compare(VmRuntime* rt, uint8_t op, VmValue a, VmValue b) {
    switch (op) {
        case 0xAD: return Less(rt, a, b);
        case 0xAE: return LessOrEqual(rt, a, b);
        case 0xAF: return Less(rt, b, a);
        default: return LessOrEqual(rt, b, a);
    }
}

// Integer instructions compute on unsigned words, because signed overflow is undefined in C++
// while unsigned arithmetic wraps modulo 2^32.
uint32_t Wrap(int32_t a) { return static_cast<uint32_t>(a); }
int32_t Unwrap(uint32_t a) { return static_cast<int32_t>(a); }

}  // namespace

// The two groups are not each other's opposites for NaN: the comparison fails, so 0x0C-0x0F branch
// and 0x15-0x18 do not.
bool CompareBranchTaken(VmRuntime* rt, uint8_t op, VmValue a, VmValue b) {
    // 0x0C-0x0F branch when the comparison of 0xAD-0xB0 does not hold, 0x15-0x18 when it does.
    if (op <= 0x0F) return !Compare(rt, static_cast<uint8_t>(op - 0x0C + 0xAD), a, b);
    // Each group lists the comparisons in the same order, so 0x17 maps to 0xAF.
    return Compare(rt, static_cast<uint8_t>(op - 0x15 + 0xAD), a, b);
}

// One-operand forms rewrite the top slot or a local and return from the first switch; other
// opcodes go on to the two-operand part, which leaves the stack one value shorter.
void ExecArithmetic(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    switch (op) {
        case 0x90: f.Top() = rt->DoubleToValue(-rt->ToNumber(f.Top())); return;
        case 0x91: f.Top() = rt->DoubleToValue(rt->ToNumber(f.Top()) + 1); return;
        case 0x93: f.Top() = rt->DoubleToValue(rt->ToNumber(f.Top()) - 1); return;
        case 0x92: case 0x94: {
            // ReadU30 moves f.ip past the index, so the slot is looked up once and kept by
            // reference for both the read and the write.
            VmValue& local = f.locals[ReadU30(f.ip)];
            local = rt->DoubleToValue(rt->ToNumber(local) + (op == 0x92 ? 1 : -1));
            return;
        }
        case 0x96: f.Top() = MakeBooleanWord(!rt->ToBoolean(f.Top())); return;
        case 0x97: f.Top() = rt->IntToValue(~rt->ToInt32(f.Top())); return;
        case 0xC0: case 0xC1:
            // Adding ~0u subtracts 1 modulo 2^32. Incrementing 2147483647 gives -2147483648.
            f.Top() = rt->IntToValue(Unwrap(Wrap(rt->ToInt32(f.Top())) + (op == 0xC0 ? 1u : ~0u)));
            return;
        case 0xC2: case 0xC3: {
            VmValue& local = f.locals[ReadU30(f.ip)];
            local = rt->IntToValue(Unwrap(Wrap(rt->ToInt32(local)) + (op == 0xC2 ? 1u : ~0u)));
            return;
        }
        case 0xC4: f.Top() = rt->IntToValue(Unwrap(0u - Wrap(rt->ToInt32(f.Top())))); return;
        default: break;
    }
    // Binary operations: b was pushed last; a is converted before b.
    VmValue b = f.Pop();
    // A reference to the slot left on top, so storing to a replaces the first operand with the
    // result.
    VmValue& a = f.Top();
    switch (op) {
        case 0xA1: case 0xA2: case 0xA3: case 0xA4: {
            // Separate statements fix the order of the two conversions, which C++ would leave open
            // between operands of one expression.
            double x = rt->ToNumber(a);
            double y = rt->ToNumber(b);
            double r = op == 0xA1 ? x - y : op == 0xA2 ? x * y : op == 0xA3 ? x / y : NumberModulo(x, y);
            a = rt->DoubleToValue(r);
            return;
        }
        case 0xA5: case 0xA6: case 0xA7: {
            int32_t x = rt->ToInt32(a);
            // Only the low five bits count, so a shift by 33 is a shift by 1; C++ leaves shifts of
            // 32 or more undefined.
            uint32_t count = rt->ToUint32(b) & 31;
            if (op == 0xA5) a = rt->IntToValue(Unwrap(Wrap(x) << count));
            else if (op == 0xA6) a = rt->IntToValue(x >> count);
            else a = rt->UintToValue(Wrap(x) >> count);
            return;
        }
        case 0xA8: case 0xA9: case 0xAA: {
            uint32_t x = Wrap(rt->ToInt32(a));
            uint32_t y = Wrap(rt->ToInt32(b));
            a = rt->IntToValue(Unwrap(op == 0xA8 ? x & y : op == 0xA9 ? x | y : x ^ y));
            return;
        }
        // Equals and StrictEquals already return a value word, unlike Compare, whose bool must be
        // wrapped.
        case 0xAB: a = rt->Equals(a, b); return;
        case 0xAC: a = rt->StrictEquals(a, b); return;
        case 0xAD: case 0xAE: case 0xAF: case 0xB0: a = MakeBooleanWord(Compare(rt, op, a, b)); return;
        case 0xC5: case 0xC6: case 0xC7: {
            uint32_t x = Wrap(rt->ToInt32(a));
            uint32_t y = Wrap(rt->ToInt32(b));
            // The low 32 bits are kept: 65536 * 65536 gives 0.
            a = rt->IntToValue(Unwrap(op == 0xC5 ? x + y : op == 0xC6 ? x - y : x * y));
            return;
        }
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx
