// RIFF WAVE files read as stored: PCM, 8 or 16 bits, one or two channels.
#pragma once

#include <cstdint>
#include <string>

#include "base/file/file.h"
#include "sound/audio_file.h"

namespace VeskGameSDK4th::Base {

class CAudioFileWAVE : public IAudioFile {
 public:
  CAudioFileWAVE() = default;
  ~CAudioFileWAVE() override;
  CAudioFileWAVE(const CAudioFileWAVE&) = delete;
  CAudioFileWAVE& operator=(const CAudioFileWAVE&) = delete;

  bool Open(const std::string& name) override;
  void Close() override;
  double GetLength() override;
  WAVEFORMATEX* GetWaveFormat() override { return &m_Format; }
  double GetCurrentPos() override;
  // Aligned down to a whole frame.
  bool SetCurrentPos(double seconds) override;
  std::uint32_t Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) override;
  std::uint32_t GetFileSize() override { return m_File.GetSize(); }
  bool IsOpen() override { return m_File.IsOpen(); }
  int GetType() override { return 1; }

 private:
  // Finds the sample data (closing the file when there is none) or, once
  // found, goes back to its start.
  bool _SeekData();
  double _ToSeconds(std::uint64_t bytes) const;

  File::CFile m_File;
  WAVEFORMATEX m_Format{};
  std::uint32_t m_DataSize = 0;   // clamped to what the file holds
  std::uint32_t m_DataStart = 0;  // file offset of the first sample byte
  std::uint32_t m_ScanStart = 36; // where the search for the data tag starts
};

}  // namespace VeskGameSDK4th::Base
