// Ogg Vorbis files decoded to 16-bit little-endian PCM by vorbisfile, which
// reads the file through CFile.
#pragma once

#include <cstdint>
#include <string>

#include "sound/audio_file.h"

struct OggVorbis_File;

namespace VeskGameSDK4th::Base {

namespace File {
class CFile;
}

class CAudioFileOGG : public IAudioFile {
 public:
  CAudioFileOGG() = default;
  ~CAudioFileOGG() override;
  CAudioFileOGG(const CAudioFileOGG&) = delete;
  CAudioFileOGG& operator=(const CAudioFileOGG&) = delete;

  // Refuses streams that cannot seek and more than two channels.
  bool Open(const std::string& name) override;
  void Close() override;
  double GetLength() override;
  WAVEFORMATEX* GetWaveFormat() override { return &m_Format; }
  double GetCurrentPos() override;
  bool SetCurrentPos(double seconds) override;
  std::uint32_t Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) override;
  std::uint32_t GetFileSize() override;
  bool IsOpen() override { return m_pFile != nullptr; }
  int GetType() override { return 2; }

 private:
  // vorbisfile's callbacks over the file.
  static std::size_t _Read(void* buffer, std::size_t size, std::size_t count, void* source);
  static int _Seek(void* source, std::int64_t offset, int origin);
  static int _Close(void* source);
  static long _Tell(void* source);

  // Looks at the last page: a file cut short ends inside a page or on a
  // page without the end-of-stream mark. Traced with where it ends.
  void _TraceCutEnd();
  void _TraceDamage(long error);

  File::CFile* m_pFile = nullptr;
  std::string m_Name;
  bool m_bDamageTraced = false;  // one line a file is enough
  OggVorbis_File* m_pVorbis = nullptr;
  WAVEFORMATEX m_Format{};
  std::int32_t m_TotalBytes = 0;  // for information
};

}  // namespace VeskGameSDK4th::Base
