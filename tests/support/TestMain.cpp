#include <gtest/gtest.h>

// The collector scans the stack conservatively, so fake stacks would hide its roots.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=0:detect_leaks=1";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
