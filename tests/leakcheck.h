#ifndef CHROMAPLANE_TESTS_LEAKCHECK_H
#define CHROMAPLANE_TESTS_LEAKCHECK_H

// Under LeakSanitizer, looks for leaks now, while the window system's libraries are still
// loaded: Mesa unloads its driver when the display closes, and a leak found after that has no
// module name for a suppression (tests/lsan.supp) to match. A leak ends the program with
// LeakSanitizer's exit code, and the usual check at exit is skipped. Does nothing in other
// builds.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
inline void CheckLeaksNow() {
  __lsan_do_leak_check();
}
#else
inline void CheckLeaksNow() {}
#endif

#endif
