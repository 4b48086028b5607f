/*
 * Decodes Ogg Vorbis with vorbisfile, which gets its bytes from a CFile through four static
 * callbacks that receive the object as their source. Open checks the stream, fills the PCM format
 * and examines the file's tail before going back to the start; Read then decodes until the buffer
 * is full. The define must precede the vorbisfile include: it drops the header's own callback
 * tables.
 */
#define OV_EXCLUDE_STATIC_CALLBACKS
#include "sound/audio_file_ogg.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <algorithm>
#include <cmath>
#include <string>
#include <new>

#include "base/debug_trace.h"
#include "base/file/file.h"
#include "sound/audio_file.h"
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
  // vorbisfile expects 0 for success and -1 for failure, as from fseek.
  return AudioFileSeek(*self->m_pFile, offset, origin) ? 0 : -1;
}

int CAudioFileOGG::_Close(void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  // Only closes; the CFile object itself is deleted in Close, after ov_clear.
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
  // The callbacks already run inside this call, so m_pFile has to be set before it.
  if (ov_open_callbacks(this, m_pVorbis, nullptr, 0, callbacks) != 0) {
    // vorbisfile has freed its state but not closed the file.
    DebugTrace("CAudioFileOGG::Open() Ogg Vorbisとして読めません : %s", name.c_str());
    NoteAudioProblem("it is not an Ogg Vorbis sound (or its start is damaged)");
    // Deleted by hand, since Close would hand the already freed state to ov_clear.
    delete m_pVorbis;
    m_pVorbis = nullptr;
    delete m_pFile;
    m_pFile = nullptr;
    return false;
  }
  if (!ov_seekable(m_pVorbis)) {
    DebugTrace("CAudioFileOGG::Open() シークできないストリームです : %s", name.c_str());
    NoteAudioProblem("it cannot be searched (a damaged Ogg file?)");
    Close();
    return false;
  }
  const vorbis_info* info = ov_info(m_pVorbis, -1);
  // The limits also keep the format fields in range: 200000 Hz in stereo is 800000 bytes a second.
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 200000) {
    DebugTrace("CAudioFileOGG::Open() 扱えない形式です : %s", name.c_str());
    NoteAudioProblem("it has more than two channels or an unusable rate");
    Close();
    return false;
  }
  m_Format.wFormatTag = WAVE_FORMAT_PCM;
  m_Format.nChannels = static_cast<WORD>(info->channels);
  m_Format.nSamplesPerSec = static_cast<DWORD>(info->rate);
  m_Format.wBitsPerSample = 16;
  // Two bytes a sample: stereo at 44100 Hz gives 4 bytes a frame and 176400 bytes a second.
  m_Format.nBlockAlign = static_cast<WORD>(m_Format.nChannels * 2);
  m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
  m_Format.cbSize = 0;
  const double total = ov_time_total(m_pVorbis, -1) * m_Format.nAvgBytesPerSec;
  // Stays 0 for an unknown length or one beyond 31 bits, which at 176400 bytes a second is a
  // little over 3 hours 22 minutes.
  m_TotalBytes = total > 0.0 && total < INT32_MAX ? static_cast<std::int32_t>(total) : 0;
  m_Name = name;
  m_bDamageTraced = false;
  _TraceCutEnd();
  // The tail check has moved the file under vorbisfile, so the stream is sent back to its start
  // before the first Read.
  ov_time_seek(m_pVorbis, 0.0);
  return true;
}

void CAudioFileOGG::_TraceCutEnd() {
  const std::uint32_t size = m_pFile->GetSize();
  // An Ogg page has at most 27 + 255 + 255 * 255 = 65307 bytes, so the start of the last page lies
  // within the final 65536.
  const std::uint32_t start = size > 65536 ? size - 65536 : 0;
  std::string tail(size - start, '\0');
  if (tail.empty() || !AudioFileSeek(*m_pFile, start, 0) ||
      m_pFile->Read(tail.data(), 1, static_cast<std::uint32_t>(tail.size())) != tail.size())
    return;
  const std::size_t page = tail.rfind("OggS");
  if (page == std::string::npos) return;
  // Header: 27 bytes, the segment table, then the segments' bytes.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(tail[page + i]); };
  // Adds up where the page should end: at 100 in the tail with segments of 255, 255 and 40 bytes,
  // that is 100 + 27 + 3 + 550 = 680, and a shorter tail means a cut. If the segment table itself
  // is cut, the sum is already past the tail.
  std::uint64_t end = page + 27;
  if (end <= tail.size()) {
    const unsigned segments = byte(26);
    end += segments;
    for (unsigned i = 0; i < segments && page + 27 + i < tail.size(); ++i) end += byte(27 + i);
  }
  const std::uint64_t pageAt = std::uint64_t{start} + page;
  if (end > tail.size()) {
    m_bDamageTraced = true;
    DebugTrace("CAudioFileOGG::Open() ファイルが途中で切れています。最後のページ(%llu バイト目)が欠けています : %s",
               static_cast<unsigned long long>(pageAt), m_Name.c_str());
    NoteAudioProblem("it is cut short (its last page, at byte " + std::to_string(pageAt) +
                     ", is incomplete)");
  } else if ((byte(5) & 4) == 0) {
    // Flag 4 in byte 5 marks a stream's last page. The page is complete here, so that byte can be
    // read.
    m_bDamageTraced = true;
    DebugTrace("CAudioFileOGG::Open() ファイルが途中で切れています。%u バイトで終わり、終わりの印がありません : %s", size,
               m_Name.c_str());
    NoteAudioProblem("it is cut short (it ends at " + std::to_string(size) +
                     " bytes without its end mark)");
  }
}

void CAudioFileOGG::_TraceDamage(long error) {
  // Also silent when Open has already traced a cut end.
  if (m_bDamageTraced) return;
  m_bDamageTraced = true;
  DebugTrace("CAudioFileOGG::Read() 壊れたデータ(%ld)があります。%.3f 秒、%lld バイト目付近 : %s", error,
             ov_time_tell(m_pVorbis), static_cast<long long>(ov_raw_tell(m_pVorbis)), m_Name.c_str());
}

void CAudioFileOGG::Close() {
  // ov_clear calls back into m_pFile, so the file object must outlive it. The nulled pointers let
  // Close run again without harm.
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
  m_Name.clear();
}

double CAudioFileOGG::GetLength() {
  if (!m_pVorbis) return 0.0;
  const double t = ov_time_total(m_pVorbis, -1);
  // vorbisfile reports errors as negative values, which become 0 here.
  return t > 0.0 ? t : 0.0;
}

double CAudioFileOGG::GetCurrentPos() {
  if (!m_pVorbis) return 0.0;
  const double t = ov_time_tell(m_pVorbis);
  return t > 0.0 ? t : 0.0;
}

bool CAudioFileOGG::SetCurrentPos(double seconds) {
  // NaN and infinity are refused here; times before the start or past the end are refused by
  // vorbisfile.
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
    // Asks for little-endian, 16-bit, signed samples. One call often gives less than wanted, hence
    // the loop.
    const long n = ov_read(m_pVorbis, out + written, static_cast<int>(want), 0, 2, 1, nullptr);
    if (n < 0) _TraceDamage(n);
    // After a hole the next call goes on behind it. The 1025th in a row falls through to the error
    // return below.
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
      // A looping read of 2500 bytes from a 1000-byte sound takes 1000, 1000 and 500, rewinding
      // twice. A sound without data rewinds once and ends at the second zero.
      rewound = true;
      sinceRewind = false;
      continue;
    }
    written += static_cast<std::uint32_t>(n);
    sinceRewind = true;
  }
  // A buffer filled exactly to the last sample leaves `end` false; the next call meets the end.
  return bytes;
}

}  // namespace VeskGameSDK4th::Base
