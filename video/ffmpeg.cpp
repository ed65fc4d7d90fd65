/*
 * Opens the FFmpeg libraries by soname and fills a table of function pointers from them. Ffmpeg
 * runs Load once per process and from then on hands out either the table or the error text of that
 * single attempt, so a failed load is not retried.
 */
#include "video/ffmpeg.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The extra macro level lets the version macro expand before # turns it into text: a major of 59
// gives "libavcodec.so.59", not the macro's name.
#define CHROMAPLANE_STRING(x) #x
#define CHROMAPLANE_SONAME(name, major) "lib" name ".so." CHROMAPLANE_STRING(major)

struct Loaded {
  FfmpegLibraries Functions;
  std::string Error;  // empty once everything is loaded
};

Loaded Load() {
  Loaded loaded;
  const struct {
    const char* Library;
    const char* Soname;
  } sonames[] = {
      {"avutil", CHROMAPLANE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)},
      {"avcodec", CHROMAPLANE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)},
      {"avformat", CHROMAPLANE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)},
      {"avfilter", CHROMAPLANE_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR)},
      {"swscale", CHROMAPLANE_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)},
  };
  void* handles[5] = {};
  for (int i = 0; i < 5; ++i) {
    handles[i] = dlopen(sonames[i].Soname, RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      loaded.Error = dlerror();
      return loaded;
    }
  }
  auto handle = [&](const char* library) -> void* {
    for (int i = 0; i < 5; ++i)
      if (std::string(library) == sonames[i].Library) return handles[i];
    return nullptr;
  };
// Each name is looked up only in the library it is listed under. Lookups go on after a miss, but
// the Error.empty() test keeps the first missing function as the one reported.
#define CHROMAPLANE_FFMPEG_LOAD(library, name)                                                 \
  loaded.Functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle(#library), #name)); \
  if (loaded.Functions.name == nullptr && loaded.Error.empty())                                \
    loaded.Error = "lib" #library " has no " #name;
  CHROMAPLANE_FFMPEG_FUNCTIONS(CHROMAPLANE_FFMPEG_LOAD)
#undef CHROMAPLANE_FFMPEG_LOAD
  return loaded;
}

}  // namespace

const FfmpegLibraries* Ffmpeg(std::string* error) {
  static std::once_flag once;
  static Loaded* loaded = nullptr;
  // Loaded once and never unloaded: the encoders' threads may outlive any one animation.
  std::call_once(once, [] { loaded = new Loaded(Load()); });
  if (!loaded->Error.empty()) {
    if (error != nullptr) *error = loaded->Error;
    return nullptr;
  }
  return &loaded->Functions;
}
