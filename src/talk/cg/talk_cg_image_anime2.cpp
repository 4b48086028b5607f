#include "talk/cg/talk_cg_image_anime2.h"

#include <algorithm>
#include <cstdint>

#include "base/debug_trace.h"
#include "base/script_reader.h"
#include "gamebase/divide_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/surface.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using Base::Graphics::CTextureMulti;
using CgMatrix::Multiply;
using CgMatrix::RotationAbout;
using CgMatrix::Scaling;
using CgMatrix::ScalingAbout;
using CgMatrix::Translation;

constexpr int kFieldCount = 10;
// Frame steps one update may take. A huge speed over many frames that take
// little or no time would otherwise walk billions of steps in one frame; the
// time left over carries on to the next update.
constexpr int kMaxStepsPerUpdate = 1 << 20;

bool ReadText(Base::CScriptReader& reader, const std::string& file, ANIME2_TEXT* out) {
  std::string f[kFieldCount];
  if (!reader.ReadLine(f, kFieldCount) || f[0] != "#anime_text") return false;
  while (reader.ReadLine(f, kFieldCount)) {
    if (f[0] == "#init") {
      // A grid of no cells would divide the sheet by zero.
      out->sheets.push_back({f[1], std::max(CgScriptInt(f[2]), 1), std::max(CgScriptInt(f[3]), 1)});
    } else if (f[0] == "#frame") {
      ANIME2_FRAME frame;
      frame.sheet = CgScriptInt(f[1]);
      frame.column = CgScriptInt(f[2]);
      frame.row = CgScriptInt(f[3]);
      frame.offsetX = CgScriptInt(f[4]);
      frame.offsetY = CgScriptInt(f[5]);
      // The alpha goes into the colour's top byte: a value outside 0..255
      // would wrap (256 to transparent), so it is held to the range.
      const int alpha = CgScriptInt(f[6]);
      frame.alpha = std::clamp(alpha, 0, 255);
      if (frame.alpha != alpha)
        DebugTrace("%s(%d): フレームの不透明度%dは範囲外です(0から255)", file.c_str(), reader.GetLineNumber(), alpha);
      frame.duration = CgScriptInt(f[7]);
      out->frames.push_back(frame);
    }
  }
  return true;
}

// Width x height x 4 of every picture, in 64 bits; stops once the limit is
// reached.
unsigned long long PictureBytes(const ANIME2_TEXT& text, unsigned long long limit) {
  unsigned long long total = 0;
  for (const ANIME2_TEXT::Sheet& sheet : text.sheets) {
    Base::Graphics::CSurface surface;
    if (!surface.CreateFromFile(sheet.file, false, D3DFMT_X8R8G8B8, 0)) continue;
    const SIZE size = surface.GetSize();
    total += static_cast<unsigned long long>(std::max<LONG>(size.cx, 0)) *
             static_cast<unsigned long long>(std::max<LONG>(size.cy, 0)) * 4u;
    if (total >= limit) break;
  }
  return total;
}

}  // namespace

CTalkCgImageAnime2::CTalkCgImageAnime2() = default;

CTalkCgImageAnime2::~CTalkCgImageAnime2() {
  Release();
  ClearMotion();
}

SIZE CTalkCgImageAnime2::GetSize() {
  if (!IsCreated() || m_Sheets.empty() || !m_Sheets.front().texture) return {0, 0};
  return m_Sheets.front().texture->GetSize();
}

// ---- Creation ---------------------------------------------------------------------------------

bool CTalkCgImageAnime2::ParseText(const std::string& text, ANIME2_TEXT* out) {
  *out = ANIME2_TEXT{};
  Base::CScriptReader reader;
  if (!reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()))) return false;
  return ReadText(reader, "", out);
}

bool CTalkCgImageAnime2::Create(const std::string& file, int speed, bool loop) {
  Release();
  if (!_IsEffectOn()) return false;
  Base::CScriptReader reader;
  if (!reader.Open(file)) return false;
  ANIME2_TEXT text;
  if (!ReadText(reader, file, &text)) {
    DebugTrace("アニメーションテキストではありません:%s", file.c_str());
    return false;
  }
  // Without frames the layer could never draw.
  if (text.frames.empty()) {
    DebugTrace("アニメーションテキストにフレームがありません:%s", file.c_str());
    return false;
  }
  Base::Graphics::CD3DDeviceCaps* caps = Base::Graphics::CD3DDeviceReference::GetDeviceCaps();
  if (caps != nullptr && caps->GetTextureMemory() <= kSmallTextureMemory &&
      PictureBytes(text, kSmallDeviceLimit) >= kSmallDeviceLimit) {
    DebugTrace("アニメーションの画像が大きすぎます:%s", file.c_str());
    return false;
  }
  // Sheets together may not need more than the device's texture memory: a
  // broken file repeating one "#init" line would otherwise allocate without
  // end.
  const unsigned long long memory = caps != nullptr ? caps->GetTextureMemory() : 0;
  unsigned long long bytes = 0;
  for (ANIME2_TEXT::Sheet& s : text.sheets) {
    ANIME2_SHEET sheet;
    sheet.texture = std::make_unique<CTextureMulti>();
    // A picture that does not load leaves an empty sheet, whose frames draw
    // nothing.
    sheet.texture->CreateFromFile(s.file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    const SIZE size = sheet.texture->GetSize();
    bytes += static_cast<unsigned long long>(std::max<LONG>(size.cx, 0)) *
             static_cast<unsigned long long>(std::max<LONG>(size.cy, 0)) * 4u;
    if (memory != 0 && bytes > memory) {
      DebugTrace("アニメーションの画像が大きすぎます:%s", file.c_str());
      Release();
      return false;
    }
    sheet.columns = s.columns;
    sheet.rows = s.rows;
    m_Sheets.push_back(std::move(sheet));
  }
  m_Frames = std::move(text.frames);
  m_FileName = file;
  SetSpeed(speed);
  m_bPlay = true;
  m_bLoop = loop;
  m_Time = 0.0f;
  m_CurrentFrame = 0;
  return true;
}

void CTalkCgImageAnime2::Release() {
  m_Sheets.clear();
  m_Frames.clear();
}

// ---- Frames -------------------------------------------------------------------------------------

void CTalkCgImageAnime2::Update() {
  if (m_bPlay) _Walk();
  _StepMotion();
}

void CTalkCgImageAnime2::_Walk() {
  const int count = static_cast<int>(m_Frames.size());
  if (count == 0) {
    m_bPlay = false;
    return;
  }
  m_Time += m_Speed;
  // A pass over every frame that leaves the time where it was would repeat
  // for ever (durations of 0 or less): the walk ends for this update.
  float passStart = m_Time;
  int passSteps = 0;
  for (int steps = 0; m_bPlay && steps < kMaxStepsPerUpdate; ++steps) {
    if (m_CurrentFrame < 0 || m_CurrentFrame >= count) m_CurrentFrame = 0;
    const int duration = m_Frames[static_cast<std::size_t>(m_CurrentFrame)].duration;
    if (static_cast<float>(duration) > m_Time) break;
    m_Time -= static_cast<float>(duration);
    if (m_CurrentFrame + 1 < count) {
      ++m_CurrentFrame;
    } else if (m_bLoop) {
      m_CurrentFrame = 0;
    } else {
      m_bPlay = false;
      Release();
      break;
    }
    if (++passSteps >= count) {
      if (!(m_Time < passStart)) break;
      passStart = m_Time;
      passSteps = 0;
    }
  }
}

void CTalkCgImageAnime2::Draw() {
  if (!IsCreated() || m_CurrentFrame < 0 || m_CurrentFrame >= static_cast<int>(m_Frames.size())) return;
  const ANIME2_FRAME& f = m_Frames[static_cast<std::size_t>(m_CurrentFrame)];
  if (f.sheet < 0 || f.sheet >= static_cast<int>(m_Sheets.size())) return;
  ANIME2_SHEET& sheet = m_Sheets[static_cast<std::size_t>(f.sheet)];
  if (!sheet.texture || !sheet.texture->IsCreated()) return;

  float screen = 0.0f;
  switch (m_pConfig != nullptr && m_pConfig->m_Config.size() > kConfigSizeClass
              ? m_pConfig->m_Config[kConfigSizeClass]
              : 0) {
    case 0:
      screen = 1.0f;
      break;
    case 1:
      screen = 0.8f;
      break;
    case 2:
      screen = 0.625f;
      break;
    default:
      return;
  }
  long long x = static_cast<long long>(m_X) + f.offsetX;
  long long y = static_cast<long long>(m_Y) + f.offsetY;
  if (_IsEffectOn()) {
    x += m_ShakeX;
    y += m_ShakeY;
  }
  D3DMATRIX m = Scaling(screen, screen);
  m = Multiply(m, RotationAbout(m_Angle, static_cast<float>(m_RotateCenterX), static_cast<float>(m_RotateCenterY)));
  m = Multiply(m, ScalingAbout(m_ScaleX, m_ScaleY, static_cast<float>(m_ScaleCenterX),
                               static_cast<float>(m_ScaleCenterY)));
  m = Multiply(m, m_Matrix);
  m = Multiply(m, Translation(static_cast<float>(x), static_cast<float>(y)));

  GameBase::CDivideTexture divide;
  divide.Set(sheet.texture.get(), sheet.columns, sheet.rows);
  // The cell indexes are clamped to the grid by the divided texture.
  const D3DCOLOR color = (static_cast<D3DCOLOR>(f.alpha) << 24) | 0x00FFFFFFu;
  Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  DrawCellByMode(divide, m_DrawMode, m, color, f.column, f.row);
  if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

}  // namespace VeskGameSDK4th::GameLibrary
