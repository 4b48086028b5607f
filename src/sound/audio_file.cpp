/*
 * Passes sound reads on to a reader that Open picks by the name's extension and that lives until
 * Close, the next Open or the destructor; without one the calls answer zero, null or false. The
 * readers leave their trouble in a text kept per thread and move in their files through
 * AudioFileSeek.
 */
#include "sound/audio_file.h"

#include <atomic>
#include <string>
#include <utility>

#include "base/path_util.h"
#include "base/string_util.h"
#include "sound/audio_file_ogg.h"
#include "sound/audio_file_wave.h"
#include "sound/audio_file_seek.h"

namespace VeskGameSDK4th::Base {
namespace {
std::atomic<int> g_FailSeeks{0};
thread_local std::string t_Problem;
}  // namespace

const std::string& LastAudioProblem() { return t_Problem; }
void NoteAudioProblem(std::string problem) { t_Problem = std::move(problem); }

void FailNextAudioFileSeeks(int count) { g_FailSeeks = count; }

bool AudioFileSeek(File::CFile& file, std::int64_t offset, int origin) {
  // A failed exchange reloads the count, so two threads cannot use up the same failure: a count of
  // 2 fails exactly two seeks.
  for (int left = g_FailSeeks.load(); left > 0;)
    if (g_FailSeeks.compare_exchange_weak(left, left - 1)) return false;
  // The file layer takes 32-bit offsets; 3000000000 would wrap to -1294967296 in the cast.
  if (offset < INT32_MIN || offset > INT32_MAX) return false;
  return file.Seek(static_cast<std::int32_t>(offset), origin);
}

CAudioFile::~CAudioFile() { Close(); }

void CAudioFile::_CreateReader(const std::string& name) {
  delete m_pReader;
  m_pReader = nullptr;
  std::string base;
  std::string extension;
  SplitFileName(name, &base, &extension);
  if (ToLowerSjis(extension) == "ogg")
    m_pReader = new CAudioFileOGG;
  else
    m_pReader = new CAudioFileWAVE;
}

bool CAudioFile::Open(const std::string& name) {
  // Cleared before the reader runs, so a text found afterwards belongs to this open, even one that
  // succeeded.
  t_Problem.clear();
  _CreateReader(name);
  if (!m_pReader->Open(name)) {
    Close();
    return false;
  }
  return true;
}

void CAudioFile::Close() {
  if (m_pReader) m_pReader->Close();
  delete m_pReader;
  m_pReader = nullptr;
}

double CAudioFile::GetLength() { return m_pReader ? m_pReader->GetLength() : 0.0; }
WAVEFORMATEX* CAudioFile::GetWaveFormat() { return m_pReader ? m_pReader->GetWaveFormat() : nullptr; }
double CAudioFile::GetCurrentPos() { return m_pReader ? m_pReader->GetCurrentPos() : 0.0; }
bool CAudioFile::SetCurrentPos(double seconds) { return m_pReader && m_pReader->SetCurrentPos(seconds); }
std::uint32_t CAudioFile::Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) {
  if (end) *end = false;
  return m_pReader ? m_pReader->Read(buffer, bytes, loop, end) : 0;
}
std::uint32_t CAudioFile::GetFileSize() { return m_pReader ? m_pReader->GetFileSize() : 0; }
bool CAudioFile::IsOpen() { return m_pReader && m_pReader->IsOpen(); }
int CAudioFile::GetType() { return m_pReader ? m_pReader->GetType() : 0; }

}  // namespace VeskGameSDK4th::Base
