// CSpriteTexture: the smallest sprite task, one picture file drawn at a
// position with an alpha.
#pragma once

#include <cstdint>
#include <string>

#include "gamebase/task.h"
#include "graphics/texture_multi.h"

namespace VeskGameSDK4th::GameBase {

class CSpriteTexture : public ITask {
 public:
  CSpriteTexture() = default;
  ~CSpriteTexture() override = default;

  // Loads the picture in A8R8G8B8 and shows it whole at (0, 0), opaque. A
  // file that does not load leaves the sprite empty.
  bool Load(const std::string& fileName);
  // Empties the texture, the rectangles and the alpha; the offset stays.
  void Release();
  // The whole picture with its top-left corner at (x, y).
  void SetPosition(int x, int y);
  void SetAlpha(int alpha);
  int GetAlpha() const { return m_Alpha; }
  // Added to the position when drawing; the owner's shake or scroll.
  void SetOffset(int x, int y) {
    m_OffsetX = x;
    m_OffsetY = y;
  }
  // Owners that wipe or zoom the picture set the rectangles themselves.
  void SetDestRect(const RECT& rect) { m_Dest = rect; }
  void SetSourceRect(const RECT& rect) { m_Source = rect; }
  RECT GetDestRect() const { return m_Dest; }
  RECT GetSourceRect() const { return m_Source; }
  Base::Graphics::CTextureMulti* GetTexture() { return &m_Texture; }
  // The drawing colour: white with the sprite's alpha.
  D3DCOLOR GetColor() const { return (static_cast<std::uint32_t>(m_Alpha) << 24) | 0xFFFFFFu; }

  void OnAdd() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  // A suspended sprite holds no texture memory; resuming loads it again.
  void Suspend() override { m_Texture.SaveAndRelease(); }
  void Resume() override { m_Texture.RecreateSaved(); }
  void OnRemove() override {}

 private:
  Base::Graphics::CTextureMulti m_Texture;
  RECT m_Dest{0, 0, 0, 0};
  RECT m_Source{0, 0, 0, 0};
  int m_Alpha = 0;
  int m_OffsetX = 0;
  int m_OffsetY = 0;
};

}  // namespace VeskGameSDK4th::GameBase
