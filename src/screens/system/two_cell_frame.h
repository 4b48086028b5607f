// What the decorative frames of the yes/no window and the choice scene share:
// a picture cut into two cells that come in or go out in one run, two sounds
// at the effect volume, and the end of a run once every counter has ended.
#pragma once

#include <cstdint>
#include <string>

#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"

class CTwoCellFrame {
 public:
  CTwoCellFrame() = default;
  CTwoCellFrame(const CTwoCellFrame&) = delete;
  CTwoCellFrame& operator=(const CTwoCellFrame&) = delete;

  bool IsRunning() const { return m_Running != 0; }
  bool IsDone() const { return m_Done != 0; }
  bool IsCellActive(int cell) const { return m_Active[cell] != 0; }
  // -1 idle, 0 opening, 1 closing.
  int GetClosing() const { return m_Closing; }
  SIZE GetCellSize() const { return m_Divide.GetCellSize(); }
  // The sound level of the first (0) or second (1) sound.
  int GetSoundLevel(int sound) { return (sound == 0 ? m_FirstSound : m_SecondSound).GetVolumeLevel(); }
  void ReleasePicture();

 protected:
  // Loads the picture (2 x 1 cells) and the two sounds at the volume the
  // effect setting gives, and starts the opening run.
  void _Open(const std::string& picture, VeskGameSDK4th::GameLibrary::CConfigData* config, const char* firstSound,
             const char* secondSound, bool secondCellActive);
  void _StartClosing();
  // The start of a step: false when there is nothing to step, because no run
  // is on or because the counters have ended it now (then the second sound
  // plays at the end of an opening).
  bool _BeginStep(bool countersEnded);

  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Picture;
  VeskGameSDK4th::GameBase::CDivideTexture m_Divide;
  std::uint8_t m_Running = 0;
  std::uint8_t m_Done = 0;
  std::uint8_t m_Active[2] = {};
  VeskGameSDK4th::Base::CSoundEx m_FirstSound;
  VeskGameSDK4th::Base::CSoundEx m_SecondSound;
  std::int32_t m_Closing = -1;
};
