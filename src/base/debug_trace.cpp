#include "base/debug_trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "base/debug_window.h"
#include "base/file/data_path.h"

namespace VeskGameSDK4th::Base::Auxiliary {
namespace {

std::mutex& SinkMutex() {
  static std::mutex* m = new std::mutex;  // usable by traces issued at exit
  return *m;
}
TraceSink g_sink = nullptr;
void* g_sink_user = nullptr;

std::string Format(const char* format, va_list args) {
  char buffer[2048];
  // At most 1024 characters, as the original formatter writes.
  std::vsnprintf(buffer, 1025, format, args);
  std::string text = buffer;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void Emit(const std::string& text) {
  {
    // The sink sees the line as the output stage finishes it.
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (g_sink) g_sink(line.c_str(), g_sink_user);
  }
  if (!CDebugWindow::InstanceGone()) CDebugWindow::GetInstance().OutputText(text.c_str());
}

void MakerEmit(const std::string& text) {
  const bool shown = !CDebugWindow::InstanceGone() && CDebugWindow::GetInstance().IsEnabled();
  if (!shown) {
    // The log and the window convert Shift-JIS names; stderr gets the same text.
    const std::string line = CDebugWindow::ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  Emit(text);
}

}  // namespace

void SetTraceSink(TraceSink sink, void* user) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  g_sink = sink;
  g_sink_user = user;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary

using VeskGameSDK4th::Base::Auxiliary::CDebugWindow;

void DebugTraceV(const char* format, va_list args) {
  VeskGameSDK4th::Base::Auxiliary::Emit(VeskGameSDK4th::Base::Auxiliary::Format(format, args));
}

void DebugTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugTraceV(format, args);
  va_end(args);
}

void DebugPrint(const char* format, ...) {
  if (CDebugWindow::InstanceGone() || !CDebugWindow::GetInstance().IsEnabled()) return;
  va_list args;
  va_start(args, format);
  VeskGameSDK4th::Base::Auxiliary::Emit(VeskGameSDK4th::Base::Auxiliary::Format(format, args));
  va_end(args);
}

bool FirstReportOf(const std::string& key) {
  static std::mutex* lock = new std::mutex;  // usable by reports issued at exit
  static auto* said = new std::set<std::string>;
  // Tests play many game folders in one process; each is a run of its own.
  const std::string entry = VeskGameSDK4th::Base::File::GetGameFolder() + "|" + key;
  std::lock_guard<std::mutex> hold(*lock);
  return said->insert(entry).second;
}

void MakerTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VeskGameSDK4th::Base::Auxiliary::MakerEmit(VeskGameSDK4th::Base::Auxiliary::Format(format, args));
  va_end(args);
}
