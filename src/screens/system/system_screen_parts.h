// The pictures every system screen shares: a background and a filter picked
// at random, the frame over the screen, the emblem strip (one cell per
// screen, turning like a coin as the screen opens and leaves) and, on the 4:3
// sizes, the band under the picture. The screens draw them in different
// orders, so each piece has its own draw call.
#pragma once

#include <string>
#include <vector>

#include "base/random.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/system/screen_common.h"

class CApp;

class CSystemScreenParts {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr const char* kFrameFile = "obj\\e000_000.bmp";
  static constexpr const char* kEmblemFile = "obj\\e000_001.bmp";
  static constexpr int kEmblemColumns = 6;
  static constexpr int kEmblemX = 22;
  static constexpr int kEmblemY = 18;
  static constexpr int kBandY = 720;

  CSystemScreenParts() = default;
  CSystemScreenParts(const CSystemScreenParts&) = delete;
  CSystemScreenParts& operator=(const CSystemScreenParts&) = delete;

  // Picks and loads the background (and the filter unless the screen picks
  // its own), the frame and the emblem strip; the band only on the 4:3 sizes.
  // Starts the emblem's turn.
  void Load(CApp* app, bool withFilter = true);
  // Before a size change; Load again afterwards.
  void Release();

  // Each at its design place through the scale s.
  void DrawBackground(float s);
  void DrawFilter(float s);
  void DrawFrame(float s);
  void DrawBand(float s);
  // The screen's emblem cell at (22, 18), turned by the spin.
  void DrawEmblem(int cell, float s);

  screen::CEmblemSpin& GetEmblemSpin() { return m_EmblemSpin; }
  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  const std::string& GetBackgroundName() const { return m_BackgroundName; }
  const std::string& GetFilterName() const { return m_FilterName; }
  bool HasBand() const { return m_bBand; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  VeskGameSDK4th::Base::CRandom m_Random;
  CTextureMulti m_Background;
  CTextureMulti m_Filter;
  CTextureMulti m_Frame;
  CTextureMulti m_EmblemImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Emblem;
  CTextureMulti m_Band;
  screen::CEmblemSpin m_EmblemSpin;
  std::string m_BackgroundName;
  std::string m_FilterName;
  bool m_bBand = false;
};
