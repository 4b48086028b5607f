#include "base/debug_window.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/path_util.h"
#include "base/script_reader.h"
#include "base/system_util.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/utf8.h"

namespace VeskGameSDK4th::Base::Auxiliary {
namespace {

constexpr std::size_t kKeptRuns = 10;

// Set once the process's instance is gone: later traces (from objects torn
// down after it) reach only the test sink.
std::atomic<bool> g_InstanceGone{false};

// One rule for counting and trimming: a run starts with a line "### ...".
bool IsRunHeader(const std::string& line) { return line.compare(0, 4, "### ") == 0; }

void DropTrailingLineFeed(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

std::string FormatV(const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, 1025, format, args);
  return buffer;
}

std::string DateTimeText(const char* format) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  GetLocalDateTime(&y, &mo, &d, &h, &mi, &s);
  char text[128];
  std::snprintf(text, sizeof text, format, y, mo, d, h, mi, s);
  return text;
}

// Messages are UTF-8, but a Shift-JIS argument (a file or script name) may be
// formatted into one: such stretches are converted, so the log and stderr
// hold UTF-8 only.
std::string AsUtf8(const std::string& text) {
  std::string out;
  std::string sjis;
  auto flush = [&] {
    if (!sjis.empty()) out += platform::ShiftJisToUtf8(sjis);
    sjis.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      flush();
      out += text[i++];
    } else if (const int n = platform::DecodeUtf8Char(text.data() + i, text.size() - i, nullptr)) {
      flush();
      out.append(text, i, static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
    } else {
      const bool pair = platform::IsShiftJisLead(c) && i + 1 < text.size();
      sjis.append(text, i, pair ? 2 : 1);
      i += pair ? 2 : 1;
    }
  }
  flush();
  return out;
}

}  // namespace

std::string CDebugWindow::ToUtf8(const std::string& text) { return AsUtf8(text); }

CDebugWindow& CDebugWindow::GetInstance() {
  struct Holder {
    CDebugWindow window;
    ~Holder() { g_InstanceGone = true; }
  };
  static Holder holder;
  return holder.window;
}

bool CDebugWindow::InstanceGone() { return g_InstanceGone; }

CDebugWindow::CDebugWindow() = default;

CDebugWindow::~CDebugWindow() { CloseLog(); }

void CDebugWindow::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void CDebugWindow::OutputV(const char* format, va_list args) {
  std::string text = FormatV(format, args);
  OutputText(text.c_str());
}

void CDebugWindow::OutputText(const char* text) {
  std::string line = AsUtf8(text);
  DropTrailingLineFeed(line);
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  _OutputLocked(line.c_str());
}

void CDebugWindow::_OutputLocked(const char* text) {
  if (m_Enabled) {
    std::string line = std::string(text) + "\n";
    // One write per line, so lines of several processes never mix.
    ssize_t unused = ::write(STDERR_FILENO, line.data(), line.size());
    (void)unused;
  }
  if (m_Logging) {
    OpenLog();
    _LogTraceLine(text);
  }
}

void CDebugWindow::_LogTraceLine(const std::string& text) {
  if (m_RunStopped || !m_Log.IsOpen()) return;
  if (!m_LastLogged.empty() && text == m_LastLogged) {
    if (++m_Repeats < kRepeatsPerNote) return;
    _WriteRepeats();
    m_LastLogged.clear();  // the next one is written whole again
    return;
  }
  _WriteRepeats();
  if (m_RunBytes + text.size() + 2 > kRunLogLimit) {
    // The first lines of a run are the ones a maker needs; what follows a
    // flood of distinct lines is seldom read.
    AppendLogLine("(log.txt stops here for this run: it has written " + std::to_string(kRunLogLimit >> 20) +
                  " MiB; later lines are not logged)");
    m_RunStopped = true;
    return;
  }
  AppendLogLine(text);
  m_LastLogged = text;
}

void CDebugWindow::_WriteRepeats() {
  if (m_Repeats == 0) return;
  const std::uint64_t repeats = m_Repeats;
  m_Repeats = 0;
  AppendLogLine("(the line above, " + std::to_string(repeats) + (repeats == 1 ? " time more)" : " times more)"));
}

void CDebugWindow::Show() { m_Enabled = true; }

void CDebugWindow::Hide() { m_Enabled = false; }

void CDebugWindow::Clear() {}

void CDebugWindow::StartLog() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_RunBytes = 0;
  m_RunStopped = false;
  m_LastLogged.clear();
  m_Repeats = 0;
  m_Logging = true;
  OpenLog();
}

void CDebugWindow::SetLogFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Folder = folder;
}

std::string CDebugWindow::_Folder() const { return m_Folder.empty() ? GetUserDataDirectory() : m_Folder; }

std::string CDebugWindow::GetLogPath() const { return _Folder() + "\\log.txt"; }

void CDebugWindow::OpenLog() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!m_Logging || m_Log.IsOpen()) return;
  // Off while opening: a trace issued meanwhile is not logged.
  m_Logging = false;
  const std::string folder = _Folder();
  const std::string path = folder + "\\log.txt";
  CScriptReader reader;
  if (!reader.Open(path)) {
    File::CreateDataFolderTree(folder);
    if (!m_Log.Create(path, true)) return;
  } else {
    std::vector<std::string> lines;
    std::string line;
    std::size_t headers = 0;
    while (reader.ReadRawLine(line)) {
      if (IsRunHeader(line)) ++headers;
      lines.push_back(line);
    }
    // The text ends with a line break: the reader gives one empty line after it.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (headers > kKeptRuns) _TrimLog(lines, headers);
    if (!m_Log.Create(path, false)) return;
  }
  m_Logging = true;
  // Opened again after a failed write: the count belongs before the header.
  _WriteRepeats();
  m_LastLogged.clear();
  AppendLogLine(DateTimeText("### --------------%04d/%02d/%02d %02d:%02d:%02d-------------- ###"));
}

// Keeps the last 10 runs, from the 10th-last header on. The trimmed text is
// written to "backup_log.txt" and renamed over the log in one step, so a
// failure at any point leaves the old log whole.
void CDebugWindow::_TrimLog(const std::vector<std::string>& lines, std::size_t headers) {
  std::string kept;
  std::size_t remaining = headers + 1;
  for (const std::string& l : lines) {
    if (IsRunHeader(l)) --remaining;
    if (remaining <= kKeptRuns) kept += l + "\r\n";
  }
  const std::string folder = _Folder();
  std::string backupNative, logNative;
  if (!File::ResolveNameForWrite(folder + "\\backup_log.txt", &backupNative) ||
      !File::ResolveNameForWrite(folder + "\\log.txt", &logNative))
    return;
  File::CNormalFile backup;
  if (!backup.CreateNative(backupNative, true)) return;
  bool ok = kept.empty() || backup.Write(kept.data(), static_cast<std::uint32_t>(kept.size()), 1) == 1;
  backup.Close();
  if (!ok || std::rename(backupNative.c_str(), logNative.c_str()) != 0) ::unlink(backupNative.c_str());
}

void CDebugWindow::AppendLogLine(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!m_Log.IsOpen()) return;
  // One unbuffered write per line: each line is with the system before the
  // next one is written. A failed write closes the log; the next line opens
  // it again.
  std::string line = text + "\r\n";
  if (m_Log.Write(line.data(), static_cast<std::uint32_t>(line.size()), 1) != 1) {
    m_Log.Close();
    return;
  }
  m_RunBytes += line.size();
}

void CDebugWindow::CloseLog() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (m_Log.IsOpen()) {
    _WriteRepeats();
    AppendLogLine(DateTimeText(" ---------end of process %04d/%02d/%02d %02d:%02d:%02d--------- "));
    AppendLogLine("");
  }
  m_Log.Close();
  m_Logging = false;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
