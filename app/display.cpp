/*
 * Decides from plain strings whether a window could open. The platform list is split at semicolons
 * and its entries are tried in turn until one has the display variable it needs. With
 * "wayland;xcb" and DISPLAY alone set, the first entry fails and the second makes the answer true.
 */
#include "app/display.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

bool Set(const char* value) {
  return value != nullptr && *value != '\0';
}

bool EntryAvailable(const std::string& entry, const char* display, const char* waylandDisplay) {
  // Options follow the name after a colon: "xcb:nograb".
  const std::string name = entry.substr(0, entry.find(':'));
  if (name.empty()) return Set(display) || Set(waylandDisplay);
  if (name == "xcb") return Set(display);
  // A prefix test, so "wayland-egl" counts too.
  if (name.rfind("wayland", 0) == 0) return Set(waylandDisplay);
  return true;
}

}  // namespace

bool DisplayAvailable(const char* platform, const char* display, const char* waylandDisplay) {
  if (!Set(platform)) return EntryAvailable("", display, waylandDisplay);
  std::istringstream entries(platform);
  std::string entry;
  while (std::getline(entries, entry, ';'))
    if (EntryAvailable(entry, display, waylandDisplay)) return true;
  return false;
}

const char* PlatformArgument(int argc, char** argv) {
  // Stops one short of the end, so a trailing "-platform" without a value gives null.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return argv[i + 1];
  return nullptr;
}
