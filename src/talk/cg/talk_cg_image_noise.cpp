/*
 * Draws a flickering grain from a texture borrowed from the manager's pool. _Load fetches the
 * texture, Update moves a half-size window over it at random, and Draw enlarges that window for
 * the current screen class. Until a load succeeds, Update and Draw do nothing.
 */
#include "talk/cg/talk_cg_image_noise.h"

#include "gamebase/motion_texture.h"
#include "gamebase/texture_pool.h"
#include "talk/cg/talk_cg_image_effect.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

using namespace CgEffect;
using GameBase::SetTextureFilterCurrent;

CTalkCgImageNoise::~CTalkCgImageNoise() { Release(); }

bool CTalkCgImageNoise::Create(int width, int height) { return _Load(kFileName, width, height); }

bool CTalkCgImageNoise::_Load(const std::string& file, int width, int height) {
  Release();
  m_Width = width;
  m_Height = height;
  GameBase::CTexturePool* pool = m_pManager != nullptr ? m_pManager->GetTexturePool() : nullptr;
  m_pTexture = pool != nullptr ? pool->GetTexture(file, 0) : nullptr;
  if (m_pTexture == nullptr) {
    Release();
    return false;
  }
  return true;
}

// The texture goes back to the pool rather than being deleted. Clearing the pointer makes a second
// call harmless, which _Load and the destructor rely on.
void CTalkCgImageNoise::Release() {
  if (m_pTexture != nullptr && m_pManager != nullptr && m_pManager->GetTexturePool() != nullptr)
    m_pManager->GetTexturePool()->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
  m_FrameCount = 0;
  m_WindowX = m_WindowY = 0;
  m_Width = m_Height = 0;
}

void CTalkCgImageNoise::Update() {
  if (!_IsReady()) return;
  // With a limit of 3 the count runs 1, 2, 3, 0, so the window moves on every fourth update; a
  // limit of 1 gives every second.
  if (++m_FrameCount > _FrameLimit()) m_FrameCount = 0;
  if (m_FrameCount != 0) return;
  // Halving the bounds keeps the window inside the picture: at height 600, a start below 300
  // leaves room for 300 rows.
  const SIZE size = m_pTexture->GetSize();
  // y before x: the order of the numbers is part of the layer's behaviour.
  m_WindowY = static_cast<int>(m_Random.NextBelow(static_cast<std::uint32_t>(size.cy / 2)));
  m_WindowX = static_cast<int>(m_Random.NextBelow(static_cast<std::uint32_t>(size.cx / 2)));
}

void CTalkCgImageNoise::Draw() {
  // Update does not test the effect switch, so the window keeps moving while drawing is off.
  if (!_IsEffectOn() || !_IsReady()) return;
  const SIZE size = m_pTexture->GetSize();
  const float hw = static_cast<float>(size.cx / 2), hh = static_cast<float>(size.cy / 2);
  D3DMATRIX m;
  const int screenClass = ScreenClass(m_pConfig);
  switch (screenClass) {
    case 0:
      m = Scaling(2.0f, 2.0f, 0.0f);
      break;
    case 1:
    case 2: {
      // Combined with the doubling, the window is enlarged 1.6 times for class 1 and 1.25 times
      // for class 2.
      const float s = screenClass == 1 ? 0.8f : 0.625f;
      SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
      m = Multiply(Scaling(s, s, 0.0f), Scaling(2.0f, 2.0f, 0.0f));
      break;
    }
    default:
      return;
  }
  const float x = static_cast<float>(m_WindowX), y = static_cast<float>(m_WindowY);
  m_pTexture->DrawTransformCenter(m, 0.0f, 0.0f, hw, hh, x, y, x + hw, y + hh, 0xFFFFFFFFu);
  if (screenClass != 0) SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
}

}  // namespace VeskGameSDK4th::GameLibrary
