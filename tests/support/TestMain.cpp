#include <gtest/gtest.h>

// The collector scans the stack conservatively, so fake stacks would hide its roots.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=0:detect_leaks=1";
}

// Every player lays its device-font fields out through fontconfig and FreeType, which keep
// their configuration and faces for the life of the process. Weak: a test program with
// wider suppressions of its own keeps those.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
