#pragma once
// Makes nothrow allocations fail on purpose, so that tests reach the out-of-memory paths
// behind them. Only the nothrow forms of operator new count, on every thread; the
// throwing ones are never failed.

#include <cstdint>

class NothrowFailures {
public:
    // The next `successes` nothrow allocations succeed, the `failures` after them
    // return null, and then all succeed again.
    static void Arm(uint32_t successes, uint32_t failures);
    static void Disarm();
    // Whether this nothrow allocation is to fail (operator new asks it).
    static bool Due() {
        return __atomic_load_n(&armed, __ATOMIC_RELAXED) && TakeOne();
    }

private:
    static bool TakeOne();
    static bool armed;
};
