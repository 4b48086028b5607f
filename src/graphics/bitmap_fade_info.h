// The order in which the rule-image fade changes the screen: one byte per
// screen pixel, the blue channel of the rule picture (repeated when it is
// smaller than the map, cut when larger), and the vagueness of the fade.
#pragma once

#include <memory>

#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

class CBitmapFadeInfo {
 public:
  CBitmapFadeInfo() = default;
  virtual ~CBitmapFadeInfo();
  CBitmapFadeInfo(const CBitmapFadeInfo&) = delete;
  CBitmapFadeInfo& operator=(const CBitmapFadeInfo&) = delete;

  // A width or height of 0 takes the surface's own.
  bool Create(ISurface* surface, int width, int height);
  // Frees the map; the vagueness is kept.
  void Clear();

  const BYTE* GetMap() const { return m_pMap.get(); }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetPitch() const { return m_Pitch; }
  BYTE GetVagueness() const { return m_Vagueness; }
  void SetVagueness(BYTE vagueness) { m_Vagueness = vagueness; }

 private:
  std::unique_ptr<BYTE[]> m_pMap;
  int m_Width = 0;
  int m_Height = 0;
  int m_Pitch = 0;
  BYTE m_Vagueness = 255;
};

}  // namespace VeskGameSDK4th::Base::Graphics
