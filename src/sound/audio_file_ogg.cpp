#define OV_EXCLUDE_STATIC_CALLBACKS
#include "sound/audio_file_ogg.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <algorithm>
#include <cmath>
#include <new>

#include "base/debug_trace.h"
#include "base/file/file.h"
#include "sound/audio_file_seek.h"

namespace VeskGameSDK4th::Base {
namespace {

// Holes in a damaged stream are skipped, but not without end.
constexpr int kMaxHolesInRow = 1024;

}  // namespace

CAudioFileOGG::~CAudioFileOGG() { Close(); }

std::size_t CAudioFileOGG::_Read(void* buffer, std::size_t size, std::size_t count, void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (self->m_pFile == nullptr || size > UINT32_MAX || count > UINT32_MAX) return 0;
  return self->m_pFile->Read(buffer, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(count));
}

int CAudioFileOGG::_Seek(void* source, std::int64_t offset, int origin) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (self->m_pFile == nullptr) return -1;
  return AudioFileSeek(*self->m_pFile, offset, origin) ? 0 : -1;
}

int CAudioFileOGG::_Close(void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (self->m_pFile) self->m_pFile->Close();
  return 0;
}

long CAudioFileOGG::_Tell(void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (self->m_pFile == nullptr) return -1;
  return static_cast<long>(self->m_pFile->Tell());
}

bool CAudioFileOGG::Open(const std::string& name) {
  Close();
  auto* file = new File::CFile;
  if (file->Load(name) != 1) {
    delete file;
    return false;
  }
  m_pFile = file;
  m_pVorbis = new OggVorbis_File;
  ov_callbacks callbacks;
  callbacks.read_func = &CAudioFileOGG::_Read;
  callbacks.seek_func = &CAudioFileOGG::_Seek;
  callbacks.close_func = &CAudioFileOGG::_Close;
  callbacks.tell_func = &CAudioFileOGG::_Tell;
  if (ov_open_callbacks(this, m_pVorbis, nullptr, 0, callbacks) != 0) {
    // vorbisfile has freed its state but not closed the file.
    DebugTrace("CAudioFileOGG::Open() Ogg Vorbisとして読めません : %s", name.c_str());
    delete m_pVorbis;
    m_pVorbis = nullptr;
    delete m_pFile;
    m_pFile = nullptr;
    return false;
  }
  if (!ov_seekable(m_pVorbis)) {
    DebugTrace("CAudioFileOGG::Open() シークできないストリームです : %s", name.c_str());
    Close();
    return false;
  }
  const vorbis_info* info = ov_info(m_pVorbis, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 200000) {
    DebugTrace("CAudioFileOGG::Open() 扱えない形式です : %s", name.c_str());
    Close();
    return false;
  }
  m_Format.wFormatTag = WAVE_FORMAT_PCM;
  m_Format.nChannels = static_cast<WORD>(info->channels);
  m_Format.nSamplesPerSec = static_cast<DWORD>(info->rate);
  m_Format.wBitsPerSample = 16;
  m_Format.nBlockAlign = static_cast<WORD>(m_Format.nChannels * 2);
  m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
  m_Format.cbSize = 0;
  const double total = ov_time_total(m_pVorbis, -1) * m_Format.nAvgBytesPerSec;
  m_TotalBytes = total > 0.0 && total < INT32_MAX ? static_cast<std::int32_t>(total) : 0;
  ov_time_seek(m_pVorbis, 0.0);
  return true;
}

void CAudioFileOGG::Close() {
  if (m_pVorbis) {
    // Closes the file through the close callback.
    ov_clear(m_pVorbis);
    delete m_pVorbis;
    m_pVorbis = nullptr;
  }
  delete m_pFile;
  m_pFile = nullptr;
  m_TotalBytes = 0;
  m_Format = WAVEFORMATEX{};
}

double CAudioFileOGG::GetLength() {
  if (!m_pVorbis) return 0.0;
  const double t = ov_time_total(m_pVorbis, -1);
  return t > 0.0 ? t : 0.0;
}

double CAudioFileOGG::GetCurrentPos() {
  if (!m_pVorbis) return 0.0;
  const double t = ov_time_tell(m_pVorbis);
  return t > 0.0 ? t : 0.0;
}

bool CAudioFileOGG::SetCurrentPos(double seconds) {
  return m_pVorbis && std::isfinite(seconds) && ov_time_seek(m_pVorbis, seconds) == 0;
}

std::uint32_t CAudioFileOGG::GetFileSize() { return m_pFile ? m_pFile->GetSize() : 0; }

std::uint32_t CAudioFileOGG::Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) {
  if (end) *end = false;
  if (!m_pVorbis || buffer == nullptr || bytes == 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::uint32_t written = 0;
  bool rewound = false;        // this call went back to the start
  bool sinceRewind = false;    // and decoded something after that
  int holes = 0;
  while (written < bytes) {
    const std::uint32_t want = std::min<std::uint32_t>(bytes - written, INT_MAX);
    const long n = ov_read(m_pVorbis, out + written, static_cast<int>(want), 0, 2, 1, nullptr);
    if (n == OV_HOLE && ++holes <= kMaxHolesInRow) continue;
    if (n < 0) {
      // A damaged stream ends the read.
      if (end) *end = true;
      return written;
    }
    holes = 0;
    if (n == 0) {
      // A stream that gives nothing even from its start ends instead of
      // spinning.
      if (!loop || (rewound && !sinceRewind) || ov_time_seek(m_pVorbis, 0.0) != 0) {
        if (end) *end = true;
        return written;
      }
      rewound = true;
      sinceRewind = false;
      continue;
    }
    written += static_cast<std::uint32_t>(n);
    sinceRewind = true;
  }
  return bytes;
}

}  // namespace VeskGameSDK4th::Base
