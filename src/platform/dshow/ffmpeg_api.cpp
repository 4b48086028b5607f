/*
 * Opens the movie libraries with dlopen and fills a table of function pointers from them with
 * dlsym, all inside one call_once. LoadFfmpeg and Ff both read that single static result: the
 * first reports failure, the second just hands out the table. A caller therefore checks LoadFfmpeg
 * once before it goes through Ff.
 */
#include "platform/dshow/ffmpeg_api.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::dshow::detail {
namespace {

struct Loaded {
  FfmpegApi api;
  bool ok = false;
  std::string error;
};

// The libraries the program was built against, by their major version.
constexpr const char* kLibraries[][2] = {
    {"avutil", "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
    {"swresample", "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)},
    {"swscale", "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)},
    {"avcodec", "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
    {"avformat", "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
};

Loaded& Load() {
  static Loaded loaded;
  static std::once_flag once;
  // Returning early still counts as done for call_once, so a failure is final and later calls do
  // not try again.
  std::call_once(once, [] {
    void* handles[5] = {};
    for (int i = 0; i < 5; ++i) {
      // Never closed: the decoder may run until the program ends.
      handles[i] = dlopen(kLibraries[i][1], RTLD_NOW | RTLD_LOCAL);
      if (handles[i] == nullptr) {
        const char* why = dlerror();
        loaded.error = std::string("cannot load ") + kLibraries[i][1] + (why != nullptr ? std::string(": ") + why : "");
        return;
      }
    }
    auto handle = [&](const char* lib) {
      for (int i = 0; i < 5; ++i)
        if (std::string(kLibraries[i][0]) == lib) return handles[i];
      return static_cast<void*>(nullptr);
    };
// Stops at the first missing function: the return leaves the lambda with ok still false, and the
// pointers after it stay null.
#define VESK_FFMPEG_LOAD(lib, name)                                                         \
  loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle(#lib), #name));       \
  if (loaded.api.name == nullptr) {                                                         \
    loaded.error = "the movie libraries lack " #name;                                       \
    return;                                                                                 \
  }
    VESK_FFMPEG_FUNCTIONS(VESK_FFMPEG_LOAD)
#undef VESK_FFMPEG_LOAD
    loaded.ok = true;
  });
  return loaded;
}

}  // namespace

const FfmpegApi* LoadFfmpeg(std::string* error) {
  Loaded& loaded = Load();
  if (!loaded.ok && error != nullptr) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

// Drops the failure state, so after a failed load the table holds null pointers.
const FfmpegApi& Ff() { return Load().api; }

}  // namespace platform::dshow::detail
