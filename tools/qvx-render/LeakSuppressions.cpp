// Device-font fields are laid out through fontconfig and FreeType, which keep their
// configuration and faces for the life of the process; the leak checker is told so for
// this program only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n";
}
