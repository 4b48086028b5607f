// The opening: over a fixed background the two halves of the first logo
// slide together, a second picture joins them, the screen cross-fades to the
// second logo, fades to black and jumps to the title. Either wait can be cut
// short with the decide or cancel key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/system/game_task.h"

class CLogoScene : public IGameTask {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum State : std::int32_t {
    kStart = 0,
    kHalvesIn = 5,
    kSlide = 10,
    kFirstWait = 20,
    kCrossFade = 30,
    kSecondWait = 40,
    kFadeOut = 50,
    kDone = 51,
  };

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  std::int32_t GetState() const { return m_State; }
  int GetSlide() const { return m_Slide.GetValue(); }
  int GetAlpha() const { return m_Alpha.GetValue(); }
  bool IsFadingOut() const { return m_bFadingOut; }
  int GetFade() const { return m_Fade.GetValue(); }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  bool _KeyTriggered();

  CTextureMulti m_Piece;
  CTextureMulti m_Halves;
  VeskGameSDK4th::GameBase::CDivideTexture m_HalvesGrid;
  VeskGameSDK4th::Base::CQuadraticCounter m_Slide;
  CTextureMulti m_Background;
  CTextureMulti m_Overlay;
  CTextureMulti m_Second2;
  CTextureMulti m_Second1;
  CTextureMulti m_Mark;
  VeskGameSDK4th::Base::CLinearCounter m_Alpha;
  VeskGameSDK4th::Base::CLinearCounter m_Timer;
  std::int32_t m_State = kStart;
  bool m_bFadingOut = false;
  VeskGameSDK4th::Base::CLinearCounter m_Fade;
};
