/*
 * Draws one picture layer, with its position, scale, rotation, alpha, blur, wave and fades, and a
 * second kind of layer that is a plain coloured rectangle. The picture is either borrowed from the
 * manager's texture pool by Load or owned after Create, and both begin with Release so that
 * nothing of the old picture stays. Update advances the wave phase and the two fade motions and
 * changes the fade state when one ends; Draw then picks its path from that state. All drawing
 * takes its matrix from _LayerTransform and its alpha from _VertexColor. KeepForShake describes a
 * layer as a byte key, so that a caller can tell whether what it draws has changed.
 */
#include "talk/cg/talk_cg_image.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "base/matrix.h"
#include "base/sin_table.h"
#include "gamebase/texture_pool.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/texture_draw.h"
#include "platform/d3d8/d3d8_surface_version.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "transitions/gaussian_blur.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using CgMatrix::Multiply;
using CgMatrix::RotationAbout;
using CgMatrix::Scaling;
using CgMatrix::ScalingAbout;
using CgMatrix::Translation;
using Base::Graphics::CD3DDevice;
using Base::Graphics::CD3DDeviceCaps;
using Base::Graphics::CD3DDeviceReference;
using Base::Graphics::CD3DTexture;
using GameBase::SetTextureFilterCurrent;

constexpr int kFilterPoint = 1;
constexpr int kFilterLinear = 2;
constexpr const char* kSmallFolder = "obj\\small\\";

// Tells an all-zero matrix from a set one; multiplied in, it would collapse the picture to
// nothing, so _LayerTransform swaps it for the identity.
bool IsZero(const D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != 0.0f) return false;
  return true;
}

// Adds the raw bytes of the value, so pointers count by address and floats by bit pattern. Give it
// types without padding, since padding bytes could differ between equal values.
template <class T>
void Append(std::string* key, const T& value) {
  key->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The version of the pixels of every tile; 0 for a tile without one.
void AppendTileVersions(std::string* key, const CTalkCgImage::ITexture* picture) {
  const SIZE tiles = picture->GetTileCount();
  for (int r = 0; r < tiles.cy; ++r)
    for (int c = 0; c < tiles.cx; ++c) {
      CD3DTexture* tile = picture->GetTile(c, r);
      IDirect3DSurface8* surface = tile != nullptr ? tile->GetSurface() : nullptr;
      std::uint64_t version = 0;
      if (surface != nullptr) {
        version = platform::D3DSurfaceVersion(surface);
        // The reference got from GetSurface is given back once the version is read; otherwise each
        // key built would leak one per tile.
        surface->Release();
      }
      Append(key, version);
    }
}

// A missing device or caps record counts as no blur, and the layer is then drawn from its plain
// picture.
bool CanBlur(CD3DDevice* device) {
  CD3DDeviceCaps* caps = device != nullptr ? device->GetDeviceCaps() : nullptr;
  return caps != nullptr && caps->GetCaps().MaxTextureBlendStages >= 4 && caps->CanUsePixelShader(0);
}

}  // namespace

// Both motions exist from here on, because Update and the fade methods use them without a null
// test.
CTalkCgImage::CTalkCgImage() {
  m_pFadeIn = m_MotionFactory.Create(0);
  m_pFadeOut = m_MotionFactory.Create(0);
  m_pFadeIn->SetMotionTime(0);
  m_pFadeOut->SetMotionTime(0);
}

CTalkCgImage::~CTalkCgImage() {
  // Must come before the motions are destroyed: Release still calls SetTexture on them.
  Release();
  ClearMotion();
  m_MotionFactory.Destroy(m_pFadeIn);
  m_MotionFactory.Destroy(m_pFadeOut);
}

SIZE CTalkCgImage::GetSize() {
  if (!IsCreated()) return {0, 0};
  return m_pTexture->GetSize();
}

// The new motion takes the picture held at this moment. Release clears that pointer and neither
// Load nor Create hands over the new picture, so set the fades after loading.
void CTalkCgImage::_SetFadeMotion(CMotionTextureBase** motion, int kind, int frames) {
  m_MotionFactory.Destroy(*motion);
  *motion = m_MotionFactory.Create(kind);
  (*motion)->SetTexture(m_pTexture);
  (*motion)->SetMotionTime(frames);
}

void CTalkCgImage::SetFadeInMotion(int kind, int frames) { _SetFadeMotion(&m_pFadeIn, kind, frames); }
void CTalkCgImage::SetFadeOutMotion(int kind, int frames) { _SetFadeMotion(&m_pFadeOut, kind, frames); }

void CTalkCgImage::PlayFadeIn() {
  // Resets both motions and leaves the state hidden, so it has to run before the state and the
  // playing motion are set.
  FinishFadeOut();
  m_FadeState = kFadingIn;
  m_pFadeIn->Play();
}

// Both motions go to their end, because the fade-out is played in reverse and so starts from
// there.
void CTalkCgImage::FinishFadeIn() {
  m_FadeState = kShown;
  m_pFadeIn->SetEnd();
  m_pFadeOut->SetEnd();
}

void CTalkCgImage::PlayFadeOut() {
  FinishFadeIn();
  m_FadeState = kFadingOut;
  m_pFadeOut->PlayReverse();
}

void CTalkCgImage::FinishFadeOut() {
  m_FadeState = kHidden;
  m_pFadeIn->Reset();
  m_pFadeOut->Reset();
}

bool CTalkCgImage::Create(int width, int height, D3DCOLOR /*color*/) {
  Release();
  // The colour argument has no effect on a picture layer.
  m_FileName.clear();
  m_X = m_Y = m_Z = 0;
  SetScale(1.0f, 1.0f, 0, 0);
  SetRotate(0, 0, 0);
  Base::MatrixIdentity(&m_Matrix);
  m_Alpha = 255;
  if (!m_OwnTexture.Create(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    Release();
    return false;
  }
  m_pTexture = &m_OwnTexture;
  m_bOwnTexture = true;
  return true;
}

bool CTalkCgImage::Load(const std::string& file) {
  Release();
  // Stored after Release, which clears the name; a failed load clears it again.
  m_FileName = file;
  m_bOwnTexture = false;
  m_X = m_Y = m_Z = 0;
  SetScale(1.0f, 1.0f, 0, 0);
  SetRotate(0, 0, 0);
  Base::MatrixIdentity(&m_Matrix);
  m_Alpha = 255;
  m_BaseAlpha = 255;
  m_Blur = 0;
  GameBase::CTexturePool* pool = m_pManager != nullptr ? m_pManager->GetTexturePool() : nullptr;
  // No manager or no pool fails in the same way as a texture the pool cannot give.
  m_pTexture = pool != nullptr ? pool->GetTexture(file, 0) : nullptr;
  if (m_pTexture == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CTalkCgImage::Release() {
  // Only a borrowed picture goes back to the pool. The pointer is nulled below, so a second
  // Release does not return it twice.
  if (m_pTexture != nullptr && !m_bOwnTexture && m_pManager != nullptr && m_pManager->GetTexturePool() != nullptr)
    m_pManager->GetTexturePool()->ReleaseTexture(m_pTexture);
  m_OwnTexture.Release();
  m_Blurred.Release();
  m_pTexture = nullptr;
  m_bOwnTexture = false;
  m_FileName.clear();
  // The fade motions still point at the picture: they must forget it.
  if (m_pFadeIn != nullptr) m_pFadeIn->SetTexture(nullptr);
  if (m_pFadeOut != nullptr) m_pFadeOut->SetTexture(nullptr);
}

bool CTalkCgImage::IsCreated() { return m_pTexture != nullptr && m_pTexture->IsCreated(); }

void CTalkCgImage::Update() {
  if (m_bWave) {
    // A speed from a script or a saved record may be any int: the sum is
    // taken wide, and a step of more than a turn wraps into 0..511.
    long long phase = static_cast<long long>(m_WavePhase) + m_WaveSpeed;
    // One correction is enough for a step of up to a turn: 500 + 30 gives 530, then 18. Exactly
    // 512 is kept, so the phase stays within 0..512.
    if (phase < 0) phase += 512;
    if (phase > 512) phase -= 512;
    // For larger steps: phase 100 with speed -1300 gives -1200, then -688 after the first
    // correction, and 336 here.
    if (phase < 0 || phase > 512) phase = (phase % 512 + 512) % 512;
    m_WavePhase = static_cast<int>(phase);
  }
  m_pFadeIn->Update();
  m_pFadeOut->Update();
  // Checked after both motions have moved, so a fade that ends in this frame also changes the
  // state in this frame.
  if (m_FadeState == kFadingIn && !m_pFadeIn->IsPlay()) FinishFadeIn();
  if (m_FadeState == kFadingOut && !m_pFadeOut->IsPlayReverse()) FinishFadeOut();
  _StepMotion();
}

D3DCOLOR CTalkCgImage::_VertexColor() const {
  // The two alphas multiply as fractions of 255: 128 and 128 give 16384 / 255 = 64. The colour
  // part stays white, which leaves the picture's own colours alone.
  const int a = m_BaseAlpha * m_Alpha / 255;
  return (static_cast<std::uint32_t>(std::clamp(a, 0, 255)) << 24) | 0xFFFFFFu;
}

// Draw uses this to choose linear filtering during a fade. It calls _LayerTransform first, which
// has already turned a zero matrix into the identity; without that, such a matrix would count as a
// change here.
bool CTalkCgImage::_IsMoreThanTranslation() const {
  if (m_Angle != 0 || m_ScaleX != 1.0f || m_ScaleY != 1.0f) return true;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The first three entries of the last row hold the translation, which is allowed; the corner
      // entry must still be 1.
      if (r == 3 && c < 3) continue;
      if (m_Matrix.m[r][c] != (r == c ? 1.0f : 0.0f)) return true;
    }
  return false;
}

// Builds the matrix in the order applied: rotation, scaling, the free matrix, then the move. c
// converts design units to the caller's units, so Draw passes the screen scale and DrawSmall
// passes 1.
D3DMATRIX CTalkCgImage::_LayerTransform(float c, bool withShake) {
  int x = m_X, y = m_Y;
  if (withShake && _IsEffectOn()) {
    x += m_ShakeX;
    y += m_ShakeY;
  }
  // Changes the member itself, so later calls and keys see the identity.
  if (IsZero(m_Matrix)) Base::MatrixIdentity(&m_Matrix);
  // The scaled centre is cut to a whole number: 101 at c = 0.75 gives 75.75, then 75.
  const float scx = static_cast<float>(static_cast<int>(m_ScaleCenterX * c));
  const float scy = static_cast<float>(static_cast<int>(m_ScaleCenterY * c));
  D3DMATRIX m = RotationAbout(m_Angle, static_cast<float>(m_RotateCenterX), static_cast<float>(m_RotateCenterY));
  m = Multiply(m, ScalingAbout(m_ScaleX, m_ScaleY, scx, scy));
  m = Multiply(m, m_Matrix);
  return Multiply(m, Translation(c * static_cast<float>(x), c * static_cast<float>(y), c * static_cast<float>(m_Z)));
}

void CTalkCgImage::Draw() {
  if (!IsCreated()) return;
  const D3DCOLOR color = _VertexColor();
  const float c = _ScreenScale();
  const D3DMATRIX layer = _LayerTransform(c, true);
  const D3DMATRIX matrix = Multiply(Scaling(c, c, 1.0f), layer);
  CD3DDevice* device = CD3DDeviceReference::GetDevice();

  // The wave path returns before the switch, so fade state, draw mode and blur play no part in it.
  // With effects off, the layer is drawn the ordinary way.
  if (m_bWave && device != nullptr && _IsEffectOn()) {
    _DrawWave(matrix, color);
    return;
  }

  const bool moved = _IsMoreThanTranslation();
  switch (m_FadeState) {
    case kFadingIn:
    case kFadingOut: {
      CMotionTextureBase* motion = m_FadeState == kFadingIn ? m_pFadeIn : m_pFadeOut;
      motion->SetAlpha(static_cast<int>(color >> 24));
      if (moved) SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
      motion->DrawMatrix(matrix);
      // Filtering is device state, so it goes back to point for whatever is drawn next.
      SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
      break;
    }
    case kShown: {
      // The blurred picture is only ever shown in this state, so only here
      // is it made (and kept while the picture and strength stay the same).
      CD3DTexture* second = _BlurredPicture(device);
      SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
      if (second != nullptr) {
        // The blurred copy is drawn at twice the scale, so a copy of 320 by 240 covers the same
        // area as a picture of 640 by 480.
        const D3DMATRIX half = Multiply(Scaling(2.0f * c, 2.0f * c, 1.0f), layer);
        DrawTransformByMode(*second, m_DrawMode, half, color);
      } else {
        DrawTransformByMode(*m_pTexture, m_DrawMode, matrix, color);
      }
      SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
      break;
    }
    default:
      break;
  }
}

CD3DTexture* CTalkCgImage::_BlurredPicture(CD3DDevice* device) {
  // Maps the setting to a strength of 48 at 256, so 64 gives 12. The result belongs to m_Blurred;
  // do not release it in the caller.
  if (m_Blur > 0 && CanBlur(device)) return m_Blurred.Get(device, m_pTexture, m_Blur * (1.0 / 256.0) * 48.0);
  m_Blurred.Release();
  return nullptr;
}

// Cuts the picture into strips two rows high and shifts each sideways by the sine of its own
// angle. With frequency 4 and phase 10, the strip at row 6 uses angle 34.
void CTalkCgImage::_DrawWave(const D3DMATRIX& matrix, D3DCOLOR color) {
  const SIZE size = m_pTexture->GetSize();
  const float w = static_cast<float>(size.cx);
  SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  for (int y = 0; y < size.cy; y += 2) {
    // Unsigned arithmetic wraps where int would overflow; the table reads the
    // angle modulo its power-of-two size, so the wrap changes nothing.
    const unsigned angle = static_cast<unsigned>(m_WaveFrequency) * static_cast<unsigned>(y) +
                           static_cast<unsigned>(m_WavePhase);
    const long long sine = Base::CSinTable::Get(angle);
    // A sine value of 65536 shifts by the full amplitude. The division is in integers, so shifts
    // are whole units: amplitude 5 with sine 32768 gives 2, not 2.5. The wide product cannot
    // overflow.
    const float dx = static_cast<float>(static_cast<long long>(m_WaveAmplitude) * sine / 65536);
    // An odd last row reads only the row that exists.
    const float bottom = static_cast<float>(std::min(y + 2, static_cast<int>(size.cy)));
    const float top = static_cast<float>(y);
    m_pTexture->DrawTransformCenter(matrix, dx, top, dx + w, bottom, 0.0f, top, w, bottom, color);
  }
  SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

// The shake offset is left out of the key on purpose of its meaning: a layer that only shakes
// keeps the same key.
ITalkCgImageTaskBase::ShakeKeep CTalkCgImage::KeepForShake(int /*width*/, int /*height*/, std::string* key) {
  // Layers built on this one draw more than the picture; a wave, a motion or
  // a fade changes the pixels every frame; the subtractive family inverts
  // the whole back buffer around its draw.
  if (typeid(*this) != typeid(CTalkCgImage) || m_bWave || m_bMotionPlay || m_DrawMode == 2 ||
      m_FadeState == kFadingIn || m_FadeState == kFadingOut)
    return ShakeKeep::kNo;
  Append(key, this);
  Append(key, m_FadeState);
  const bool created = IsCreated();
  Append(key, created);
  // A layer that draws nothing stops here, so changes to its position or alpha do not alter the
  // key.
  if (!created || m_FadeState != kShown) return ShakeKeep::kMoves;  // nothing drawn
  Append(key, m_pTexture);
  // Pixels can change while the texture pointer stays the same; the versions catch that.
  AppendTileVersions(key, m_pTexture);
  // Any new field that affects drawing in the shown state must join the key, or a change to it
  // would go unnoticed.
  for (int v : {m_X, m_Y, m_Z, m_ScaleCenterX, m_ScaleCenterY, m_Angle, m_RotateCenterX, m_RotateCenterY, m_Alpha,
                m_BaseAlpha, m_Blur, m_DrawMode})
    Append(key, v);
  Append(key, m_ScaleX);
  Append(key, m_ScaleY);
  Append(key, m_Matrix);
  return ShakeKeep::kMoves;
}

std::string CTalkCgImage::SmallFileName(const std::string& file) {
  // The folder goes in after a six-character prefix: sys_1\face.bmp becomes
  // sys_1\obj\small\face.bmp, while face.bmp becomes obj\small\face.bmp. The size test keeps
  // substr within the name.
  if (file.rfind("sys_", 0) == 0 && file.size() >= 6) return file.substr(0, 6) + kSmallFolder + file.substr(6);
  return kSmallFolder + file;
}

// Loads the small file anew on each call and falls back to Draw when there is none. A fading layer
// is drawn without its motion.
bool CTalkCgImage::DrawSmall() {
  Base::Graphics::CTextureMulti small;
  if (!small.CreateFromFile(SmallFileName(m_FileName), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    Draw();
    return true;
  }
  if (m_FadeState != kHidden && IsCreated()) {
    const SIZE full = m_pTexture->GetSize(), part = small.GetSize();
    // An empty small picture would divide by zero below.
    if (part.cx > 0 && part.cy > 0) {
      const float c = _ScreenScale();
      // Stretches the small picture to the full one's size: 200 by 150 standing in for 800 by 600
      // is scaled by 4 both ways.
      D3DMATRIX m = Scaling(static_cast<float>(full.cx) / static_cast<float>(part.cx),
                            static_cast<float>(full.cy) / static_cast<float>(part.cy), 1.0f);
      // The layer transform in design units; the screen scale comes last.
      m = Multiply(m, _LayerTransform(1.0f, true));
      m = Multiply(m, Scaling(c, c, 1.0f));
      SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
      DrawTransformByMode(small, m_DrawMode, m, _VertexColor());
      SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
    }
  }
  small.Release();
  return true;
}

bool CTalkCgImageColor::Create(int width, int height, D3DCOLOR color) {
  m_Color = color;
  m_Width = width;
  m_Height = height;
  m_X = m_Y = 0;
  m_bCreated = true;
  m_Z = 0;
  return true;
}

ITalkCgImageTaskBase::ShakeKeep CTalkCgImageColor::KeepForShake(int width, int height, std::string* key) {
  if (typeid(*this) != typeid(CTalkCgImageColor)) return ShakeKeep::kNo;
  Append(key, this);
  Append(key, m_bCreated);
  if (!m_bCreated) return ShakeKeep::kMoves;  // nothing drawn
  // A fill over all the screen gives every pixel under the moving layers the
  // same colour, wherever they move.
  if (m_X > 0 || m_Y > 0 || static_cast<long long>(m_X) + m_Width < width ||
      static_cast<long long>(m_Y) + m_Height < height)
    return ShakeKeep::kNo;
  // Position and size stay out of the key, since a fill that covers the screen looks the same
  // whatever they are.
  Append(key, m_Color);
  return ShakeKeep::kFill;
}

// Ignores the layer's own rectangle and fills the given area from the origin.
void CTalkCgImageColor::DrawFillOver(int width, int height) {
  if (!m_bCreated) return;
  Base::Graphics::DrawFillRect(CD3DDeviceReference::GetDevice(), m_Color, 0.0f, 0.0f, static_cast<float>(width),
                               static_cast<float>(height));
}

void CTalkCgImageColor::Draw() {
  if (!m_bCreated) return;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  if (device == nullptr) return;
  Base::Graphics::DrawFillRect(device, m_Color, static_cast<float>(m_X), static_cast<float>(m_Y),
                               static_cast<float>(m_X + m_Width), static_cast<float>(m_Y + m_Height));
}

}  // namespace VeskGameSDK4th::GameLibrary
