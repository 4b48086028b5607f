// Collects the lines traced while it lives (one capture at a time).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/debug_trace.h"

namespace vesk_test {

// Registers itself as the trace sink for its lifetime and gathers each traced line under a mutex,
// so a test can read the list while other threads still trace. The destructor clears the sink
// rather than putting an earlier one back, so two captures must not overlap.
class TraceCapture {
 public:
  TraceCapture() { VeskGameSDK4th::Base::Auxiliary::SetTraceSink(&TraceCapture::Sink, this); }
  ~TraceCapture() { VeskGameSDK4th::Base::Auxiliary::SetTraceSink(nullptr, nullptr); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Returns a copy, which stays valid while new lines arrive.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // True when some traced line contains the text.
  bool Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  static void Sink(const char* line, void* user) {
    auto* self = static_cast<TraceCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vesk_test
