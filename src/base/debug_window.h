// Where trace lines go: the debug window (on this system, standard error)
// when it is shown, and the log "log.txt" in the user folder when logging is
// on. The log keeps one header line per run and is trimmed at each start to
// the last 10 runs. A trace line that repeats the one before is counted, not
// written again, and a run writes at most kRunLogLimit bytes to the log, so
// that a mistake met every frame cannot fill the disk.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/file/normal_file.h"

namespace VeskGameSDK4th::Base::Auxiliary {

class CDebugWindow {
 public:
  // What one run may write to the log; the line that says it stopped is
  // written past it, and so is the end-of-process line.
  static constexpr std::uint64_t kRunLogLimit = 4u << 20;
  // A line repeated this many times is written again after its count, so a
  // reader of a growing log sees it go on.
  static constexpr std::uint64_t kRepeatsPerNote = 1000;

  // The process's instance; destroyed at exit, when it closes the log.
  static CDebugWindow& GetInstance();
  // True once that instance has been destroyed at exit.
  static bool InstanceGone();
  // A trace text as the window and the log write it: Shift-JIS stretches
  // converted, so the output is UTF-8 only.
  static std::string ToUtf8(const std::string& text);

  CDebugWindow();
  virtual ~CDebugWindow();
  CDebugWindow(const CDebugWindow&) = delete;
  CDebugWindow& operator=(const CDebugWindow&) = delete;

  // printf-style; one trailing line feed is dropped. Shown when the window is
  // enabled, logged when logging is on.
  void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  // The same for a finished text, which is not formatted again.
  void OutputText(const char* text);

  // Enables the window: from now on lines also go to standard error.
  void Show();
  void Hide();
  bool IsEnabled() const { return m_Enabled; }
  // Empties the window; standard error keeps what it was given.
  void Clear();

  // Start-up: logging on, then OpenLog.
  void StartLog();
  // Opens the log for appending (trimming it to the last 10 runs first) and
  // writes this run's header. Nothing when it is open already or logging is
  // off; a log that cannot be created switches logging off.
  void OpenLog();
  // Writes one line as it is (no count, no limit).
  void AppendLogLine(const std::string& text);
  // Writes the end-of-process line and closes the log; logging goes off.
  void CloseLog();
  bool IsLogging() const { return m_Logging; }

  // The folder of the log, in the engine's spelling; by default the user
  // folder. Takes effect at the next OpenLog.
  void SetLogFolder(const std::string& folder);
  std::string GetLogPath() const;

 private:
  void _OutputLocked(const char* text);
  // A trace line to the log: counted when it repeats the last one, dropped
  // past the run's limit.
  void _LogTraceLine(const std::string& text);
  // "(the line above, N times more)" for the repeats not written yet.
  void _WriteRepeats();
  void _TrimLog(const std::vector<std::string>& lines, std::size_t headers);
  std::string _Folder() const;

  std::recursive_mutex m_Lock;
  File::CNormalFile m_Log;
  std::atomic<bool> m_Enabled{false};
  std::atomic<bool> m_Logging{false};
  std::string m_Folder;  // empty: the user folder
  // This run's part of the log (from StartLog on).
  std::uint64_t m_RunBytes = 0;
  bool m_RunStopped = false;
  std::string m_LastLogged;  // the last trace line written, empty after a note
  std::uint64_t m_Repeats = 0;
};

}  // namespace VeskGameSDK4th::Base::Auxiliary
