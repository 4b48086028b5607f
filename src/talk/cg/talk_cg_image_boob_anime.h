// A picture layer that can play a short frame animation over one rectangle
// of itself, once, half a second after it loads: numbered frame images
// replace the rectangle at the rate the control file gives.
#pragma once

#include <string>

#include "base/script_reader.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

// One line of the animation control file.
struct BOOB_ANIME_CONTROL {
  int frameCount = 0;
  int framesPerSecond = 0;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
};

// The line whose first field is the key, searched up to "#end"; false when
// there is none.
bool ReadBoobAnimeControl(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& key,
                          BOOB_ANIME_CONTROL* control);

class CTalkCgImageBoobAnime : public CTalkCgImage {
 public:
  static constexpr const char* kControlFile = "sys_2\\anime_control.txt";
  static constexpr DWORD kDelayMs = 500;
  // The picture name must reach past the characters its frame names replace.
  static constexpr std::size_t kMinNameLength = 23;
  static constexpr std::size_t kDigitsAt = 24;

  ~CTalkCgImageBoobAnime() override;

  int GetKind() override { return 17; }
  void SetPositionZ(int /*z*/) override {}
  int GetPositionZ() override { return 0; }

  using CTalkCgImage::Load;
  // The picture; with the flag also the animation its control line names.
  // False only when the picture does not load.
  virtual bool Load(const std::string& file, bool animation);
  void Release() override;
  void Update() override;
  void Draw() override;

  bool IsRunning() const { return m_bRunning; }
  bool IsDelay() const { return m_bDelay; }
  int GetFrameIndex() const { return m_FrameIndex; }
  int GetPeriod() const { return m_Period; }
  const std::string& GetFrameName() const { return m_FrameName; }
  bool HasFrameTexture() const { return m_FrameTexture.IsCreated(); }

  // The frame-000 name and the control key of a picture name; false when the
  // name is too short.
  static bool MakeNames(const std::string& file, std::string* frameName, std::string* key);

 private:
  void _StopAnimation();
  void _DrawPieces();

  bool m_bDelay = false;
  bool m_bRunning = false;
  float m_RectLeft = 0.0f;
  float m_RectTop = 0.0f;
  float m_RectRight = 0.0f;
  float m_RectBottom = 0.0f;
  std::string m_FrameName;
  int m_FrameCount = 0;
  int m_FrameIndex = 0;
  int m_Period = 0;
  DWORD m_StartTime = 0;
  int m_Width = 0;
  int m_Height = 0;
  float m_AnimeX = 0.0f;
  float m_AnimeY = 0.0f;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_FrameTexture;
};

class CTalkCgImageManager;
// The manager's creator of type 18: the picture, always without animation.
ITalkCgImageTaskBase* CreateCgBoobAnime(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in);

}  // namespace VeskGameSDK4th::GameLibrary
