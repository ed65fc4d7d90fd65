#ifndef CHROMAPLANE_APP_DISPLAY_H
#define CHROMAPLANE_APP_DISPLAY_H

// Whether Qt can open windows here, judged from the environment before QApplication exists
// (which aborts the process when its platform cannot start). platform is the value of
// QT_QPA_PLATFORM or of a -platform argument, null or empty when neither is given; display and
// waylandDisplay are DISPLAY and WAYLAND_DISPLAY, null when unset. X11 needs DISPLAY, Wayland
// WAYLAND_DISPLAY, Qt's default either; any other platform (offscreen, vnc, eglfs...) is
// taken to need no display at all. A list "a;b" is usable when one of its entries is.
bool DisplayAvailable(const char* platform, const char* display, const char* waylandDisplay);

// The platform a command line names with "-platform NAME" (Qt's own option), else null.
const char* PlatformArgument(int argc, char** argv);

#endif
