#pragma once
// QVX_ASSERT(condition): checks an invariant in the test build (Debug) and the fuzz
// build, which define QVX_ASSERTS=1; a failure prints where and what, then aborts. In
// Release the condition is compiled but never evaluated, so it costs nothing.

#include <cstdio>
#include <cstdlib>

[[noreturn]] __attribute__((noinline, cold)) inline void QvxAssertFailed(const char* file, int line,
                                                                         const char* condition) {
    fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    fflush(stderr);
    abort();
}

#if defined(QVX_ASSERTS) && QVX_ASSERTS
#define QVX_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : QvxAssertFailed(__FILE__, __LINE__, #condition))
#else
#define QVX_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
