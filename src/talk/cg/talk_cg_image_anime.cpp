/*
 * Plays a horizontal picture strip as a looping animation. Create loads the strip and copies each
 * slice into a picture layer of its own; position, look and fades are then forwarded to every
 * cell, so the getters can answer from the first one. Update moves the current cell on, and Draw
 * shows it alone or blends it over the one before through two pooled render targets. The shake
 * offset is held by this layer and handed to a cell only at drawing time.
 */
#include "talk/cg/talk_cg_image_anime.h"

#include <cstdint>
#include <cstdlib>

#include "base/app_manager.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_reference.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_layer.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using Base::Graphics::CD3DDevice;
using Base::Graphics::CD3DSurface;
using Base::Graphics::CD3DTexture;
using Base::Graphics::CD3DViewport;
using Base::Graphics::CTextureMulti;
using CgMatrix::Multiply;
using CgMatrix::Scaling;

constexpr const char* kSmallFolder = "obj\\small\\";
// White with an empty alpha byte, so an alpha can be or-ed in: 128 shifted up by 24 gives
// 0x80FFFFFF.
constexpr D3DCOLOR kWhite = 0x00FFFFFFu;

// The render target, depth surface and viewport of the caller, given back
// when this goes.
class SavedTarget {
 public:
  explicit SavedTarget(CD3DDevice* device) : m_pDevice(device) {
    // Without a target surface the destructor restores the viewport alone, so a caller must check
    // Valid before switching targets. The depth surface is optional.
    m_bTarget = m_Target.Attach(device->GetRenderTargetSurface());
    if (IDirect3DSurface8* depth = device->GetRenderZBufferSurface()) m_Depth.Attach(depth);
    m_Viewport = device->GetViewport();
  }
  ~SavedTarget() {
    if (m_bTarget)
      m_Depth.IsCreated() ? m_pDevice->SetRenderTargetAndZBuffer(&m_Target, &m_Depth)
                          : m_pDevice->SetRenderTarget(&m_Target);
    // The viewport comes after the target because Direct3D 8 resets it to the full surface
    // whenever a render target is set.
    m_pDevice->SetViewport(&m_Viewport);
  }
  // A copy would restore the target a second time, at a moment nobody expects.
  SavedTarget(const SavedTarget&) = delete;
  SavedTarget& operator=(const SavedTarget&) = delete;
  bool Valid() const { return m_bTarget; }
  D3DFORMAT Format() const { return m_Target.GetFormat(); }

 private:
  CD3DDevice* m_pDevice;
  CD3DSurface m_Target;
  CD3DSurface m_Depth;
  CD3DViewport m_Viewport;
  bool m_bTarget = false;
};

}  // namespace

CTalkCgImageAnime::~CTalkCgImageAnime() {
  Release();
  ClearMotion();
}

// ---- Creation ---------------------------------------------------------------------------------

bool CTalkCgImageAnime::Create(const std::string& file, int cells, bool crossFade) {
  if (cells == 0) cells = 1;
  // The old cells go before the new strip is loaded, so a failed Create leaves the layer empty
  // rather than showing the previous animation.
  Release();
  CTextureMulti strip;
  if (!strip.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  const SIZE size = strip.GetSize();
  // More cells than pixel columns would make cells of no width, and a huge
  // count millions of empty layers.
  if (cells > size.cx) return false;
  // The division drops the remainder: a strip 100 pixels wide in 3 cells gives cells of 33, and
  // the last column is not shown.
  const int cellWidth = cells > 0 ? static_cast<int>(size.cx / cells) : 0;
  for (int i = 0; i < cells; ++i) {
    auto cell = std::make_unique<CTalkCgImage>();
    // Cells take the pointers this layer holds now, so the config and manager must be set on it
    // before Create.
    cell->SetConfig(m_pConfig);
    cell->SetManager(m_pManager);
    // A cell whose texture cannot be made stays empty and draws nothing.
    cell->Create(cellWidth, size.cy, 0xFF000000u);
    m_Cells.push_back(std::move(cell));
  }
  _CopyCells(strip);
  m_FileName = file;
  m_CellCount = cells;
  m_bCrossFade = crossFade;
  m_Current = 0;
  m_Step.Set(0, 255, 1);
  return true;
}

bool CTalkCgImageAnime::_CopyCells(Base::Graphics::ITexture& strip) {
  const SIZE size = strip.GetSize();
  if (m_Cells.empty()) return false;
  // Worked out again from the strip, because Restore comes here without going through Create. With
  // 400 pixels and 4 cells, cell 2 takes columns 200 to 299.
  const int cellWidth = static_cast<int>(size.cx / static_cast<LONG>(m_Cells.size()));
  for (std::size_t i = 0; i < m_Cells.size(); ++i) {
    Base::Graphics::ITexture* texture = m_Cells[i]->GetTexture();
    // The index still counts a skipped cell, so the later ones keep their own slices.
    if (texture == nullptr) continue;
    texture->Fill(0);
    texture->CopyFromTexture(&strip, 0, 0, static_cast<int>(i) * cellWidth, 0, cellWidth, size.cy);
  }
  return true;
}

// Speed and shake offset are left alone and carry over to the next Create; the cells' own settings
// are lost with them.
void CTalkCgImageAnime::Release() {
  m_Cells.clear();
  m_FileName.clear();
  m_CellCount = 0;
  m_bCrossFade = false;
  m_Current = 0;
}

int CTalkCgImageAnime::SetSpeed(int speed) {
  m_Speed = speed == 0 ? 1 : speed;
  return m_Speed;
}

// The strip is not kept in memory, so it is read again by name. The cell objects survive, and with
// them their position, alpha and fade settings.
void CTalkCgImageAnime::Restore() {
  if (!IsCreated()) return;
  CTextureMulti strip;
  if (!strip.CreateFromFile(m_FileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return;
  _CopyCells(strip);
}

// ---- Forwarding to the cells --------------------------------------------------------------------

void CTalkCgImageAnime::SetPosition(int x, int y) {
  // With no cells this does nothing and the value is not remembered, so the forwarded settings
  // must be made after Create.
  _ForEachCell([&](CTalkCgImage& c) { c.SetPosition(x, y); });
}
void CTalkCgImageAnime::SetScale(float sx, float sy, int cx, int cy) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetScale(sx, sy, cx, cy); });
}
void CTalkCgImageAnime::SetRotate(int angle, int cx, int cy) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetRotate(angle, cx, cy); });
}
void CTalkCgImageAnime::SetMatrix(const D3DMATRIX& matrix) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetMatrix(matrix); });
}
void CTalkCgImageAnime::SetAlpha(int alpha) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetAlpha(alpha); });
}
void CTalkCgImageAnime::SetBlur(int blur) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetBlur(blur); });
}
void CTalkCgImageAnime::SetDrawMode(int mode) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetDrawMode(mode); });
}
void CTalkCgImageAnime::SetFadeInMotion(int kind, int frames) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetFadeInMotion(kind, frames); });
}
void CTalkCgImageAnime::SetFadeOutMotion(int kind, int frames) {
  _ForEachCell([&](CTalkCgImage& c) { c.SetFadeOutMotion(kind, frames); });
}
void CTalkCgImageAnime::PlayFadeIn() {
  _ForEachCell([&](CTalkCgImage& c) { c.PlayFadeIn(); });
}
void CTalkCgImageAnime::FinishFadeIn() {
  _ForEachCell([&](CTalkCgImage& c) { c.FinishFadeIn(); });
}
void CTalkCgImageAnime::PlayFadeOut() {
  _ForEachCell([&](CTalkCgImage& c) { c.PlayFadeOut(); });
}
void CTalkCgImageAnime::FinishFadeOut() {
  _ForEachCell([&](CTalkCgImage& c) { c.FinishFadeOut(); });
}

POINT CTalkCgImageAnime::GetPosition() { return IsCreated() ? m_Cells.front()->GetPosition() : POINT{0, 0}; }

void CTalkCgImageAnime::GetScale(float* sx, float* sy, POINT* center) {
  if (IsCreated()) {
    m_Cells.front()->GetScale(sx, sy, center);
    return;
  }
  ITalkCgImageTaskBase::GetScale(sx, sy, center);
}

void CTalkCgImageAnime::GetRotate(int* angle, POINT* center) {
  if (IsCreated()) {
    m_Cells.front()->GetRotate(angle, center);
    return;
  }
  ITalkCgImageTaskBase::GetRotate(angle, center);
}

D3DMATRIX CTalkCgImageAnime::GetMatrix() {
  return IsCreated() ? m_Cells.front()->GetMatrix() : ITalkCgImageTaskBase::GetMatrix();
}
int CTalkCgImageAnime::GetAlpha() { return IsCreated() ? m_Cells.front()->GetAlpha() : 0; }
int CTalkCgImageAnime::GetBlur() { return IsCreated() ? m_Cells.front()->GetBlur() : 0; }
int CTalkCgImageAnime::GetDrawMode() { return IsCreated() ? m_Cells.front()->GetDrawMode() : 0; }
SIZE CTalkCgImageAnime::GetSize() { return IsCreated() ? m_Cells.front()->GetSize() : SIZE{0, 0}; }

// ---- Frames -------------------------------------------------------------------------------------

void CTalkCgImageAnime::Update() {
  // Cells not on show are updated too, so whatever a cell advances in its own Update stays in step
  // across all of them.
  _ForEachCell([](CTalkCgImage& c) { c.Update(); });
  const int count = static_cast<int>(m_Cells.size());
  if (count > 0) {
    // Up to speed 1, a counter runs from 0 to 255 for each cell and doubles as the cross-fade
    // alpha. Above 1 the speed is the number of cells moved per update: with 5 cells, cell 3 and
    // speed 7 lead to cell 0.
    if (m_Speed <= 1) {
      m_Step.Next();
      if (m_Step.IsEnd()) {
        if (++m_Current >= count) m_Current = 0;
        // A speed changed in mid-step reaches the counter only here, when the next cell starts.
        m_Step.Set(0, 255, m_Speed);
      }
    } else {
      // s single steps land on the same cell as one step of s mod n, and a
      // huge speed costs nothing.
      m_Current = static_cast<int>((static_cast<long long>(m_Current) + m_Speed % count) % count);
    }
  }
  _StepMotion();
}

void CTalkCgImageAnime::_DrawCell(CTalkCgImage& cell) {
  // SetShakeOffset on this layer does not touch the cells, so the offset has to be passed on
  // before each draw.
  cell.SetShakeOffset(m_ShakeX, m_ShakeY);
  cell.Draw();
}

void CTalkCgImageAnime::Draw() {
  if (!IsCreated()) return;
  // With effects off the animation stands still on its first cell, although Update keeps counting.
  if (!_IsEffectOn()) {
    _DrawCell(*m_Cells.front());
    return;
  }
  const std::size_t current = static_cast<std::size_t>(m_Current) < m_Cells.size() ? m_Current : 0;
  // Faster speeds do not advance the counter, so there is no alpha to fade by. A false return
  // comes before anything is drawn to the caller's target, so the plain draw below can still
  // follow.
  if (m_bCrossFade && m_Speed <= 1 && _DrawCrossFade()) return;
  _DrawCell(*m_Cells[current]);
}

bool CTalkCgImageAnime::_DrawCrossFade() {
  CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  if (device == nullptr || Base::CAppManager::GetCurrentApp() == nullptr) return false;
  const std::size_t count = m_Cells.size();
  const std::size_t current = static_cast<std::size_t>(m_Current) < count ? m_Current : 0;
  // The previous cell wraps round: with 4 cells, cell 0 is paired with cell 3.
  CTalkCgImage* cells[2] = {m_Cells[current == 0 ? count - 1 : current - 1].get(), m_Cells[current].get()};
  CD3DTexture* targets[2] = {nullptr, nullptr};
  // Each exit after a texture has been taken must call this. The pointers are cleared so that none
  // is returned twice.
  auto giveBack = [&] {
    for (CD3DTexture*& t : targets) {
      if (t != nullptr) device->ReleasePoolTexture(t);
      t = nullptr;
    }
  };
  {
    // The enclosing block ends before the blend, so the caller's target is back when the two
    // textures are drawn to it. Early returns restore it as well.
    SavedTarget saved(device);
    if (!saved.Valid()) return false;
    for (int i = 0; i < 2; ++i) {
      const SIZE size = cells[i]->GetSize();
      // Kept by the device's pool: the next frame takes the same textures
      // instead of making new ones.
      if (size.cx > 0 && size.cy > 0) targets[i] = device->CreatePoolTexture(saved.Format(), true, size.cx, size.cy);
      if (targets[i] == nullptr) {
        giveBack();
        return false;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (!device->SetRenderTargetTexture(targets[i])) {
        giveBack();
        return false;
      }
      const SIZE size = cells[i]->GetSize();
      CD3DViewport viewport;
      viewport.Set(0, 0, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy), 0.0f, 1.0f);
      device->SetViewport(&viewport);
      // A kept texture holds the last frame's picture.
      device->ClearTarget(0);
      const POINT position = cells[i]->GetPosition();
      const int alpha = cells[i]->GetAlpha();
      // The target is only as large as the cell, so the picture is drawn at its origin and the
      // real position is applied in the blend.
      cells[i]->SetPosition(0, 0);
      // The shake is added once, where the target is drawn; an offset a cell
      // kept from a plain draw (the first cell with effects off) would move
      // its picture inside the target and cut it at the edge.
      cells[i]->SetShakeOffset(0, 0);
      cells[i]->Draw();
      // Must be put back here, since the blend below reads the position from the cell again.
      cells[i]->SetPosition(position.x, position.y);
      cells[i]->SetAlpha(alpha);
    }
  }
  for (int i = 0; i < 2; ++i) {
    const POINT position = cells[i]->GetPosition();
    // The previous cell stays at full alpha while the current one rises over it. Once that reaches
    // 255 the current cell becomes the previous one, so opaque pictures change without a jump.
    const D3DCOLOR alpha = i == 0 ? 255u : static_cast<D3DCOLOR>(m_Step.GetValue() & 0xFF);
    targets[i]->Draw(static_cast<float>(position.x + m_ShakeX), static_cast<float>(position.y + m_ShakeY),
                     (alpha << 24) | kWhite);
  }
  giveBack();
  return true;
}

bool CTalkCgImageAnime::DrawSmall() {
  CTextureMulti small;
  // Falls back to the normal drawing when there is no thumbnail strip or no cell to take the
  // placement from.
  if (!small.CreateFromFile(kSmallFolder + m_FileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !IsCreated()) {
    Draw();
    return true;
  }
  GameBase::CDivideTexture divide;
  // The thumbnail is divided by the same cell count, so it must be laid out like the full strip.
  // Only its first cell is drawn, whatever the current one is.
  divide.Set(&small, m_CellCount, 1);
  CTalkCgImage& first = *m_Cells.front();
  const SIZE cell = first.GetSize(), part = divide.GetCellSize();
  // Guards the divisions below against a thumbnail cell of no size.
  if (part.cx > 0 && part.cy > 0) {
    const float c = _ScreenScale();
    first.SetShakeOffset(m_ShakeX, m_ShakeY);
    // Stretches the thumbnail cell to the full cell's size first, so the layer transform works in
    // the usual units: a cell 400 wide from a part 100 wide is scaled by 4.
    D3DMATRIX m = Scaling(static_cast<float>(cell.cx) / static_cast<float>(part.cx),
                          static_cast<float>(cell.cy) / static_cast<float>(part.cy));
    // Passing 1 leaves the screen scale out here; it is applied once at the end and so covers the
    // position too.
    m = Multiply(m, first.LayerTransform(1.0f, true));
    m = Multiply(m, Scaling(c, c));
    const D3DCOLOR color = (static_cast<D3DCOLOR>(first.GetAlpha() & 0xFF) << 24) | kWhite;
    // Linear filtering smooths the enlarged thumbnail; point filtering is set again after the draw
    // for whatever is drawn next.
    GameBase::SetTextureFilterCurrent(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    DrawCellByMode(divide, first.GetDrawMode(), m, color, 0, 0);
    GameBase::SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
  }
  small.Release();
  return true;
}

}  // namespace VeskGameSDK4th::GameLibrary
