#include "base/debug_trace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace VeskGameSDK4th::Base::Auxiliary {
namespace {
std::mutex g_sink_mutex;
TraceSink g_sink = nullptr;
void* g_sink_user = nullptr;
}  // namespace

void SetTraceSink(TraceSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = sink;
  g_sink_user = user;
}

// Until the debug window and log exist, lines go to stderr.
static void OutputLine(const char* line) {
  // The output stage drops one more trailing line feed, as the debug window does.
  char text[2048];
  std::snprintf(text, sizeof text, "%s", line);
  std::size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
  {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (g_sink) g_sink(text, g_sink_user);
  }
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace VeskGameSDK4th::Base::Auxiliary

void DebugTraceV(const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, 1025, format, args);
  std::size_t len = std::strlen(buffer);
  if (len > 0 && buffer[len - 1] == '\n') buffer[len - 1] = '\0';
  VeskGameSDK4th::Base::Auxiliary::OutputLine(buffer);
}

void DebugTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugTraceV(format, args);
  va_end(args);
}
