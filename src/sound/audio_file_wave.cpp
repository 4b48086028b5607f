#include "sound/audio_file_wave.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>

#include "base/debug_trace.h"
#include "base/little_endian.h"
#include "sound/audio_file.h"
#include "sound/audio_file_seek.h"

namespace VeskGameSDK4th::Base {
namespace {

// The "fmt " chunk's body at 20; a PCM body is 16 bytes, and writers often
// add an empty 2-byte extension. Larger bodies are no PCM we read.
constexpr std::uint32_t kFormatBody = 20;
constexpr std::uint32_t kMaxFormatSize = 64;

}  // namespace

CAudioFileWAVE::~CAudioFileWAVE() { Close(); }

void CAudioFileWAVE::Close() {
  m_DataSize = 0;
  m_DataStart = 0;
  m_Format = WAVEFORMATEX{};
  m_ScanStart = kFormatBody + 16;
  m_File.Close();
}

bool CAudioFileWAVE::Open(const std::string& name) {
  Close();
  if (m_File.Load(name) != 1) {
    Close();
    return false;
  }
  std::uint8_t riff[4];
  if (m_File.Read(riff, 1, 4) != 4 || std::memcmp(riff, "RIFF", 4) != 0) {
    DebugTrace("CAudioFileWAVE::Open() RIFFファイルではありません : %s", name.c_str());
    NoteAudioProblem("it is not a WAVE sound");
    Close();
    return false;
  }
  // The "fmt " chunk is taken to be at 12 with its body at 20; the first 16
  // bytes of its body are the PCM format, and the search for the data tag
  // starts behind the whole (even-padded) body.
  std::uint8_t header[8];
  std::uint8_t fmt[16];
  if (!AudioFileSeek(m_File, 12, 0) || m_File.Read(header, 1, 8) != 8 || m_File.Read(fmt, 1, 16) != 16) {
    DebugTrace("CAudioFileWAVE::Open() 形式を読めません : %s", name.c_str());
    NoteAudioProblem("its WAVE header is cut short");
    Close();
    return false;
  }
  if (std::memcmp(header, "fmt ", 4) == 0) {
    const std::uint32_t size = ReadLE32(header + 4);
    if (size < 16 || size > kMaxFormatSize) {
      DebugTrace("CAudioFileWAVE::Open() fmtチャンクの大きさ %u を扱えません : %s", size, name.c_str());
      NoteAudioProblem("its WAVE format chunk has an unusable size");
      Close();
      return false;
    }
    m_ScanStart = kFormatBody + size + (size & 1u);
  }
  m_Format.wFormatTag = ReadLE16(fmt);
  m_Format.nChannels = ReadLE16(fmt + 2);
  m_Format.nSamplesPerSec = ReadLE32(fmt + 4);
  m_Format.nAvgBytesPerSec = ReadLE32(fmt + 8);
  m_Format.nBlockAlign = ReadLE16(fmt + 12);
  m_Format.wBitsPerSample = ReadLE16(fmt + 14);
  m_Format.cbSize = 18;
  const WAVEFORMATEX& f = m_Format;
  const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
                   (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec != 0 &&
                   f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
                   f.nAvgBytesPerSec == static_cast<std::uint64_t>(f.nBlockAlign) * f.nSamplesPerSec;
  if (!pcm) {
    DebugTrace("CAudioFileWAVE::Open() 扱えない形式です : %s", name.c_str());
    NoteAudioProblem("it is not 8 or 16-bit PCM of one or two channels");
    Close();
    return false;
  }
  if (!_SeekData()) {
    DebugTrace("CAudioFileWAVE::Open() dataチャンクがありません : %s", name.c_str());
    NoteAudioProblem("it has no data chunk");
    return false;
  }
  return true;
}

bool CAudioFileWAVE::_SeekData() {
  if (!m_File.IsOpen()) return false;
  if (m_DataStart != 0) return AudioFileSeek(m_File, m_DataStart, 0);
  const std::uint64_t fileSize = m_File.GetSize();
  if (fileSize <= m_ScanStart || !AudioFileSeek(m_File, m_ScanStart, 0)) {
    Close();
    return false;
  }
  // Word by word from behind the format, without following chunk sizes; the
  // tag needs more than four bytes behind it.
  std::int64_t remaining = static_cast<std::int64_t>(fileSize - m_ScanStart);
  std::uint8_t word[4] = {0, 0, 0, 0};
  bool haveWord = false;
  for (;;) {
    if (haveWord && std::memcmp(word, "data", 4) == 0) {
      std::uint8_t size[4];
      if (m_File.Read(size, 1, 4) != 4) break;
      const std::uint64_t start = m_File.Tell();
      // The stated size may run past the end: only what is there plays, in
      // whole frames.
      std::uint64_t dataSize = ReadLE32(size);
      if (start >= fileSize) break;
      dataSize = std::min(dataSize, fileSize - start);
      dataSize -= dataSize % m_Format.nBlockAlign;
      if (dataSize == 0) break;
      m_DataStart = static_cast<std::uint32_t>(start);
      m_DataSize = static_cast<std::uint32_t>(dataSize);
      return true;
    }
    const std::uint32_t n = m_File.Read(word, 1, 4);
    haveWord = true;
    remaining -= n;
    if (n < 4 || remaining <= 4) break;
  }
  Close();
  return false;
}

double CAudioFileWAVE::_ToSeconds(std::uint64_t bytes) const {
  if (m_Format.nAvgBytesPerSec == 0) return 0.0;
  const std::uint64_t ms = bytes * 1000u / m_Format.nAvgBytesPerSec;
  return static_cast<double>(ms) / 1000.0;
}

double CAudioFileWAVE::GetLength() { return _ToSeconds(m_DataSize); }

double CAudioFileWAVE::GetCurrentPos() {
  if (!m_File.IsOpen()) return 0.0;
  const std::uint32_t pos = m_File.Tell();
  return pos > m_DataStart ? _ToSeconds(pos - m_DataStart) : 0.0;
}

bool CAudioFileWAVE::SetCurrentPos(double seconds) {
  if (!_SeekData()) return false;
  std::uint64_t offset = 0;
  if (m_Format.nAvgBytesPerSec != 0 && std::isfinite(seconds) && seconds > 0.0) {
    const double ms = std::trunc(seconds * 1000.0);
    const std::uint64_t whole = ms >= 1e12 ? 1000000000000ull : static_cast<std::uint64_t>(ms);
    offset = static_cast<std::uint64_t>(m_Format.nAvgBytesPerSec) * whole / 1000u;
  }
  // A position between frames would swap channels or bytes.
  offset -= offset % m_Format.nBlockAlign;
  if (offset > m_DataSize) offset = m_DataSize;
  return AudioFileSeek(m_File, static_cast<std::int64_t>(offset), 1);
}

std::uint32_t CAudioFileWAVE::Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) {
  if (end) *end = false;
  if (buffer == nullptr || bytes == 0 || !m_File.IsOpen() || m_DataSize == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint64_t endOfData = static_cast<std::uint64_t>(m_DataStart) + m_DataSize;
  std::uint32_t written = 0;
  while (written < bytes) {
    const std::uint64_t pos = m_File.Tell();
    const std::uint32_t want = bytes - written;
    const std::uint64_t left = pos >= m_DataStart && pos < endOfData ? endOfData - pos : 0;
    const std::uint32_t step = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, left));
    const std::uint32_t got = step ? m_File.Read(out + written, 1, step) : 0;
    written += got;
    if (got == want) break;
    // The data ran out, or the file gave less than it holds: back to the
    // start of the data, and on only for a looping read that moved.
    const bool shortRead = got < step;
    const bool rewound = _SeekData();
    if (!loop || shortRead || !rewound) {
      if (end) *end = true;
      return written;
    }
  }
  return written;
}

}  // namespace VeskGameSDK4th::Base
