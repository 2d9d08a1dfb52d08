// fontconfig keeps its configuration for the life of the process; the leak checker is
// told so for this program only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
