// The saved state of a talk scene: CG layers, message window and log, sound
// channels, choices, the script position, waits and modes. The same bytes go
// into save slots, the script frame's save files and the files that keep a
// talk scene across a screen-size change, so the field order and widths below
// are the file layout: flags 1 byte, integers and floats 4 bytes, pairs two
// int32, strings a 4-byte length and the bytes, lists a 4-byte count.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "platform/d3d8/d3d8_types.h"
#include "platform/win32/types.h"
#include "sound/sound_group.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::File::IArchive;
using VeskGameSDK4th::Base::File::ISerialize;

// What the particle command hands to a particle layer.
class ParticleInitializeInfo : public ISerialize {
 public:
  static constexpr int kImageCount = 5;

  void Serialize(IArchive& ar) override;

  std::string m_ImageName[kImageCount];
  float m_Speed = 0.0f;
  float m_Sway = 0.0f;
  std::int32_t m_Direction = 0;  // 512 steps per turn
  std::int32_t m_Spread = 0;     // same unit
  std::int32_t m_Amount = 0;
  float m_CenterX = 0.0f;
  float m_CenterY = 0.0f;
};

class TalkCgImageManagerData : public ISerialize {
 public:
  // One CG layer. What each creator type keeps in the parameter fields
  // belongs to the CG image manager; the spare fields are kept as read.
  class GraphicsData : public ISerialize {
   public:
    // Smallest stored size (every string empty), for checking list counts.
    static constexpr std::uint32_t kMinSize = 427;

    struct ROTATE {
      std::int32_t angle = 0;
      POINT center{0, 0};
    };
    struct SCALE {
      float x = 1.0f;
      float y = 1.0f;
    };
    struct MOTION {
      std::int32_t kind = 0;
      std::int32_t frames = 0;
    };
    struct MOTION_END {
      POINT position{0, 0};
      std::int32_t alpha = 0;
      std::int32_t blur = 0;
      float scaleX = 0.0f;
      float scaleY = 0.0f;
      POINT scaleCenter{0, 0};
      std::int32_t angle = 0;
      POINT rotateCenter{0, 0};
    };

    // Identity matrix, scale 1.0 and alpha 256, everything else 0 or empty:
    // the state of a freshly loaded layer.
    GraphicsData();
    void Serialize(IArchive& ar) override;

    std::int32_t m_Spare[9] = {};
    std::int32_t m_MotionWithZ = 0;  // 1: the motion was read with its "pos_z" keys
    bool m_Use = false;
    bool m_Show = false;
    std::int32_t m_Id = 0;
    std::int32_t m_Type = 0;
    std::string m_FileName;  // or the text of a text layer
    std::int32_t m_Param1 = 0;
    std::int32_t m_Param2 = 0;
    bool m_Param3 = false;
    std::int32_t m_DrawMode = 0;  // 0 normal, 1 additive, 2 subtractive
    std::uint32_t m_Param4 = 0;   // the colour of a colour layer
    std::int32_t m_Param5 = 0;    // width and height of a colour layer
    std::int32_t m_Param6 = 0;
    std::uint32_t m_Param7 = 0;
    std::int32_t m_Param8 = 0;
    std::int32_t m_Param9 = 0;
    POINT m_SparePair{0, 0};
    std::int32_t m_Param10 = 0;
    float m_Param14 = 0.0f;  // scroll speeds
    float m_Param15 = 0.0f;
    std::int32_t m_Param16 = 0;  // particle kind
    ParticleInitializeInfo m_ParticleInfo;
    D3DMATRIX m_Matrix;
    std::int32_t m_Param17 = 0;  // sand
    std::int32_t m_Param18 = 0;
    std::int32_t m_Param19 = 0;
    std::int32_t m_Param20 = 0;  // rain
    std::int32_t m_Param21 = 0;
    std::int32_t m_Param22 = 0;
    std::int32_t m_Param23 = 0;  // second rain, to m_Param27
    std::int32_t m_Param24 = 0;
    std::int32_t m_Param25 = 0;
    std::int32_t m_Param26 = 0;
    std::int32_t m_Param27 = 0;
    POINT m_Position{0, 0};
    ROTATE m_Rotate;
    SCALE m_Scale;
    POINT m_ScaleCenter{0, 0};
    std::int32_t m_Alpha = 256;
    bool m_IsBlur = false;
    std::int32_t m_Blur = 0;
    MOTION m_FadeInMotion;
    MOTION m_FadeOutMotion;
    bool m_IsWave = false;
    std::int32_t m_WaveSpeed = 0;
    std::int32_t m_WaveFrequency = 0;
    std::int32_t m_WaveAmplitude = 0;
    bool m_IsMotion = false;
    bool m_IsMotionLoop = false;
    std::int32_t m_MotionFrame = 0;
    std::string m_MotionFileName;  // the motion script's text itself
    MOTION_END m_MotionEnd;
    std::int32_t m_Param11 = 0;  // slash
    std::int32_t m_Param12 = 0;
    std::int32_t m_Param13 = 0;
    POINT m_BasePosition{0, 0};
    std::int32_t m_PositionZ = 0;  // depth at rest: before the running motion, or after the last one
    std::int32_t m_MotionEndZ = 0;
  };

  void Serialize(IArchive& ar) override;

  std::vector<GraphicsData> m_GraphicsData;  // one per layer, in the manager's order
  bool m_IsShake = false;
  std::int32_t m_ShakeKind = 0;  // 0..8
  bool m_IsMotionBlur = false;
  std::int32_t m_MotionBlur = 0;
  std::int32_t m_ShakeAmplitude = 0;  // 0: the kind's default
};

// One message of the window or the log.
class MSG_INFO : public ISerialize {
 public:
  static constexpr std::uint32_t kMinSize = 24;

  void Serialize(IArchive& ar) override;

  std::int32_t m_VoiceType = 0;
  std::string m_Name;
  std::string m_Text;
  std::string m_Voice;  // empty for none
  std::int32_t m_VoiceVolume = 0;  // 0..100
  std::int32_t m_VoicePan = 0;
};

class TalkMessageManagerData : public ISerialize {
 public:
  static constexpr std::int32_t kDefaultLogCapacity = 60;

  void Serialize(IArchive& ar) override;
  // Newest first; the oldest entries go while the log is over capacity.
  void PushLog(const MSG_INFO& message);

  bool m_WindowShown = false;
  bool m_TextShown = false;
  MSG_INFO m_Message;
  std::int32_t m_ShowWait = 0;
  std::int32_t m_EraseWait = 0;
  std::int32_t m_ShowMotionKind = 0;
  std::int32_t m_ShowMotionFrames = 0;
  std::int32_t m_EraseMotionKind = 0;
  std::int32_t m_EraseMotionFrames = 0;
  std::int32_t m_LogCapacity = kDefaultLogCapacity;
  std::deque<MSG_INFO> m_Log;
};

class TalkSoundManagerData : public ISerialize {
 public:
  class SOUND_DATA : public ISerialize {
   public:
    void Serialize(IArchive& ar) override;

    bool m_Loop = false;
    std::string m_FileName;  // empty: channel unused
    std::int32_t m_Volume = 0;  // 0..100
    std::int32_t m_Pan = 0;
    double m_Position = 0.0;  // seconds
    bool m_Silenced = false;  // faded to silence with its group
  };

  // 30 channels for each sound group.
  static constexpr int kGroupCount = VeskGameSDK4th::Base::kSoundGroupCount;
  static constexpr int kChannelCount = 30;
  static constexpr int kSoundCount = kGroupCount * kChannelCount;

  void Serialize(IArchive& ar) override;

  SOUND_DATA m_Sound[kSoundCount];
};

class TalkSelectionManagerData : public ISerialize {
 public:
  static constexpr int kButtonCount = 20;

  void Serialize(IArchive& ar) override;

  bool m_Active = false;
  std::int32_t m_Count = 0;  // the first m_Count names are used
  std::string m_FileName[kButtonCount];
};

class TalkManagerData : public ISerialize {
 public:
  static constexpr int kIntCount = 200;
  // Meanings of the ints; the others stay 0.
  static constexpr int kIntLogOpen = 0;
  static constexpr int kIntLogPosition = 1;
  static constexpr int kIntAutoMode = 2;

  void Serialize(IArchive& ar) override;
  void Clear();
  void Copy(const TalkManagerData& other);

  // The auto mode lives among the ints.
  std::int32_t& m_AutoMode() { return m_Ints[kIntAutoMode]; }
  std::int32_t m_AutoMode() const { return m_Ints[kIntAutoMode]; }

  TalkCgImageManagerData m_CgData;
  TalkMessageManagerData m_MessageData;
  TalkSoundManagerData m_SoundData;
  TalkSelectionManagerData m_SelectionData;
  std::string m_ScriptName;
  std::uint32_t m_CurrentId = 0;
  bool m_WaitAbsolute = false;     // ignores the wait speed and survives waits switched off
  bool m_WaitUntilInput = false;   // lasts until a decide or cancel input cuts it
  bool m_WaitCutByDecide = false;
  bool m_WaitCutByCancel = false;
  std::int32_t m_WaitFrames = 0;
  bool m_SkipMode = false;
  bool m_SlashWait = false;  // the script waits for the slash effect to end
  std::int32_t m_Ints[kIntCount] = {};
};

}  // namespace VeskGameSDK4th::GameLibrary
