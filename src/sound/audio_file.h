// Sound files read as PCM through one interface: Ogg Vorbis (decoded to 16-bit)
// and RIFF WAVE (as stored). All access goes through CFile, so sounds are found
// in folders and archives like every other file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dsound/dsound.h"

namespace VeskGameSDK4th::Base {

class IAudioFile {
 public:
  virtual bool Open(const std::string& name) = 0;
  virtual void Close() = 0;
  // Seconds.
  virtual double GetLength() = 0;
  // The reader's own format record (null when there is none).
  virtual WAVEFORMATEX* GetWaveFormat() = 0;
  virtual double GetCurrentPos() = 0;
  virtual bool SetCurrentPos(double seconds) = 0;
  // Fills the buffer with up to `bytes` bytes; a looping read goes on from the
  // start when it meets the end. `end` (optional) is set when the data ran out.
  // Returns the bytes written.
  virtual std::uint32_t Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) = 0;
  virtual std::uint32_t GetFileSize() = 0;
  virtual bool IsOpen() = 0;
  // 1 WAVE, 2 Ogg Vorbis.
  virtual int GetType() = 0;
  virtual ~IAudioFile() = default;
};

// Picks the reader by the name's extension: "ogg" in any case is Ogg Vorbis,
// anything else (or none) WAVE.
class CAudioFile : public IAudioFile {
 public:
  CAudioFile() = default;
  ~CAudioFile() override;
  CAudioFile(const CAudioFile&) = delete;
  CAudioFile& operator=(const CAudioFile&) = delete;

  bool Open(const std::string& name) override;
  void Close() override;
  double GetLength() override;
  WAVEFORMATEX* GetWaveFormat() override;
  double GetCurrentPos() override;
  bool SetCurrentPos(double seconds) override;
  std::uint32_t Read(void* buffer, std::uint32_t bytes, bool loop, bool* end) override;
  std::uint32_t GetFileSize() override;
  bool IsOpen() override;
  int GetType() override;

 private:
  void _CreateReader(const std::string& name);

  IAudioFile* m_pReader = nullptr;
};

// What the last sound opened on this thread had wrong, in words for the game's
// maker ("it is not an Ogg Vorbis sound", "it is cut short at 1200 bytes");
// empty when nothing was. A sound cut short may still open, and then plays up
// to the cut.
const std::string& LastAudioProblem();
void NoteAudioProblem(std::string problem);

// Test hook: the next `count` seeks of the audio readers in the underlying
// file fail.
void FailNextAudioFileSeeks(int count);

}  // namespace VeskGameSDK4th::Base
