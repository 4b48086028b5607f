/*
 * Builds flame strips from a description file, warms them up at load, and draws them additively
 * behind a picture whose pulsing outline goes on top. The layer's Update hands the position on and
 * re-arms the aura, so among the draws up to the next Update just the first moves the flames.
 * FlameStep locks a texture and leaves the pixel work to AuraFlameStepPixels, while a process-wide
 * toggle decides which advances recompute pixels. A missing outline or description costs the
 * decoration, not the picture.
 */
#include "talk/cg/talk_cg_image_aura.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/path_util.h"
#include "base/random.h"
#include "base/script_reader.h"
#include "base/sin_table.h"
#include "base/string_util.h"
#include "talk/cg/talk_cg_image_aura_rows.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using Base::Graphics::CD3DTexture;

// Shared by every aura of the process: with one aura the flames are
// regenerated every other frame.
bool g_AuraToggle = false;

// The phase wraps at 1024, so one pulse takes 1024 / 4 = 256 updates.
constexpr int kPulseStep = 4;

}  // namespace

CAura::~CAura() { Release(); }

bool CAura::GetSharedToggle() { return g_AuraToggle; }
void CAura::SetSharedToggle(bool on) { g_AuraToggle = on; }

CD3DTexture* CAura::GetTexture(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Textures.size())) return nullptr;
  return m_Textures[static_cast<std::size_t>(index)].get();
}

void CAura::Release() {
  m_Strips.clear();
  m_Textures.clear();
  m_FileName.clear();
  m_bAdvanced = false;
}

// The name is copied first because Release empties m_FileName, and Load, which takes its argument
// by reference, releases again. An aura that never loaded has an empty name and stays empty.
bool CAura::Reload() {
  const std::string file = m_FileName;
  const int kind = m_ColorKind;
  Release();
  if (file.empty()) return false;
  return Load(file, kind);
}

bool ReadAuraDescription(Base::CScriptReader& reader, const std::string& name, std::vector<AURA_STRIP>* strips) {
  strips->clear();
  std::string fields[3];
  // The first line is a free title.
  if (!reader.ReadLine(fields, 3) || !reader.ReadLine(fields, 3) || fields[0] != "#aura_pos") {
    DebugTrace("CAura::Load() %s に #aura_pos がありません", name.c_str());
    return false;
  }
  while (reader.ReadLine(fields, 3)) {
    if (fields[0] == "##") break;
    AURA_STRIP strip;
    strip.height = Base::StringToInt(fields[0]);
    strip.x = Base::StringToInt(fields[1]);
    strip.right = Base::StringToInt(fields[2]);
    // Subtracting in 64 bits: a line may hold any two numbers.
    const long long width = static_cast<long long>(strip.right) - strip.x;
    // The upper bound keeps the 64-bit width within int for the cast below.
    if (width <= 0 || strip.height <= 0 || width > 0x7FFFFFFF) {
      DebugTrace("CAura::Load() %s: 大きさの不正な行 (%d %d %d)", name.c_str(), strip.height, strip.x, strip.right);
      continue;
    }
    // The source is as large as the place it is drawn to: the line "32 100 164" gives a strip 64
    // wide and 32 high at x 100. The file has no y, which stays 0.
    strip.srcRight = static_cast<int>(width);
    strip.srcBottom = strip.height;
    strips->push_back(strip);
  }
  return true;
}

bool CAura::Load(const std::string& file, int colorKind) {
  Release();
  Base::CScriptReader reader;
  if (!reader.Open(file)) {
    DebugTrace("CAura::Load() %s が開けません", file.c_str());
    return false;
  }
  std::vector<AURA_STRIP> strips;
  if (!ReadAuraDescription(reader, file, &strips)) return false;
  m_ColorKind = colorKind;
  long long pixels = 0;
  // Each strip is a copy, so the phase and heat reached in the preheat go into m_Strips with it
  // and the first advance continues from there.
  for (AURA_STRIP strip : strips) {
    const long long area = static_cast<long long>(strip.srcRight) * strip.height;
    // The area is compared with what is left of the budget of 4194304 pixels. After a 2048 x 1024
    // strip, one of 2048 x 1025 is refused, yet a later 1024 x 1024 still fits.
    if (area > kMaxStripPixels - pixels) {
      DebugTrace("CAura::Load() %s: 炎の帯が大きすぎます (%d x %d)", file.c_str(), strip.srcRight, strip.height);
      continue;
    }
    auto texture = std::make_unique<CD3DTexture>();
    if (!texture->Create(strip.srcRight, strip.height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
      DebugTrace("CAura::Load() %s: テクスチャ作成失敗 (%d x %d)", file.c_str(), strip.srcRight, strip.height);
      continue;
    }
    // The rise never writes the bottom row, nor the outer columns above the seed row, so they keep
    // this opaque black instead of undefined memory.
    texture->Fill(0xFF000000u);
    if (strip.height > 1) {
      // A rise takes each row from the two below it, so light can climb two rows a step and height
      // / 2 steps can reach the top. A height of 64 gives 32 steps and leaves phase 32 and heat
      // 33; from a height of 78 on, the heat stops at 40.
      for (int i = 0; i < strip.height / 2; ++i) {
        strip.phase = (strip.phase + strip.phaseStep) % 1024;
        strip.heat = std::min(strip.heat + 1, kPreheatHeat);
        FlameStep(texture.get(), strip.phase, strip.heat, 0);
      }
    }
    pixels += area;
    // The index is taken just before the push, so skipped strips leave no gap between strips and
    // textures.
    strip.texture = static_cast<int>(m_Textures.size());
    m_Textures.push_back(std::move(texture));
    m_Strips.push_back(strip);
  }
  m_OffsetX = m_OffsetY = 0;
  m_FileName = file;
  return true;
}

bool CAura::FlameStep(CD3DTexture* texture, int phase, int heat, int colorKind) {
  if (texture == nullptr || !texture->IsCreated()) return false;
  const D3DFORMAT format = texture->GetFormat();
  // Zero bytes marks a format the pixel code cannot write; it is refused before the lock, so each
  // successful Lock below is paired with the Unlock.
  const int bytes = format == D3DFMT_A8R8G8B8 ? 4 : format == D3DFMT_A4R4G4B4 ? 2 : 0;
  if (bytes == 0) return false;
  if (!texture->Lock()) return false;
  const SIZE size = texture->GetSize();
  Base::CRandom random;
  AuraFlameStepPixels(texture->GetBits(), texture->GetPitch(), size.cx, size.cy, bytes, phase, heat, colorKind,
                      random);
  texture->Unlock();
  return true;
}

void CAura::AdvanceAndDraw() {
  bool advance = false;
  if (!m_bAdvanced) {
    // The toggle flips once for each aura that advances, not once a frame, so the other auras on
    // screen affect which advances regenerate this one.
    g_AuraToggle = !g_AuraToggle;
    advance = true;
    m_bAdvanced = true;
  }
  for (AURA_STRIP& strip : m_Strips) {
    CD3DTexture* texture = GetTexture(strip.texture);
    if (advance) {
      // Phase and heat move on at every advance, even when the toggle leaves the pixels alone; a
      // regenerated texture therefore shows the band two phase steps on if the one before was
      // skipped.
      strip.phase = (strip.phase + strip.phaseStep) & 1023;
      strip.heat = std::min(strip.heat + 1, kMaxHeat);
      if (g_AuraToggle) FlameStep(texture, strip.phase, strip.heat, m_ColorKind);
    }
    // The seed row and the row under it are never shown.
    const int shown = strip.height - 2;
    if (texture == nullptr || shown <= 0) continue;
    const float left = static_cast<float>(m_OffsetX + strip.x), top = static_cast<float>(m_OffsetY + strip.y);
    const float width = static_cast<float>(strip.srcRight - strip.srcLeft);
    // The blend is additive, so four passes add the same flame four times and brighten it; the
    // opaque black parts add nothing to the colour behind.
    for (int i = 0; i < 4; ++i)
      texture->DrawStretchAdd(left, top, left + width, top + static_cast<float>(shown), 0.0f, 0.0f, width,
                              static_cast<float>(shown), 0xFFFFFFFFu);
  }
}

CTalkCgImageAura::~CTalkCgImageAura() {
  m_Aura.Release();
  m_Outline.m_Texture.Release();
}

void CTalkCgImageAura::Release() {
  m_Aura.Release();
  m_Outline.m_Texture.Release();
  CTalkCgImage::Release();
}

bool CTalkCgImageAura::Load(const std::string& file, int colorKind) {
  Release();
  if (!CTalkCgImage::Load(file)) return false;
  m_ColorKind = colorKind;
  std::string folder, name, base, extension;
  Base::SplitPath(file, &folder, &name);
  Base::SplitFileName(name, &base, &extension);
  // A bare name stays in the game folder rather than at its root.
  const std::string prefix = folder.empty() ? std::string() : folder + "\\";
  // For "cg\hero.bmp" the description is "cg\hero.txt" and the outline "cg\hero_ol.bmp".
  const std::string description = Base::CollapseBackslashes(prefix + base + ".txt");
  const std::string outline = Base::CollapseBackslashes(prefix + base + "_ol." + extension);
  m_PulsePhase = 0;
  m_OutlineAlpha = 0;
  if (m_Outline.m_Texture.CreateFromFile(outline, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    m_Aura.Load(description, colorKind);
  return true;
}

void CTalkCgImageAura::Update() {
  CTalkCgImage::Update();
  // The outline and the flames use the position latched here, so a move of m_X or m_Y after this
  // call reaches them at the next Update.
  m_PositionX = m_X;
  m_PositionY = m_Y;
  if (m_Outline.m_Texture.IsCreated()) {
    m_PulsePhase = (m_PulsePhase + kPulseStep) & 1023;
    // The swing is centred on 192: a swing of -64 gives alpha 128, and one of 64 gives 256, which
    // the clamp brings to 255.
    const auto swing = static_cast<std::int16_t>(Base::CSinTable::Get(static_cast<unsigned>(m_PulsePhase)) >> 10);
    m_OutlineAlpha = std::clamp(swing + 192, 0, 255);
  }
  m_Aura.SetOffset(m_X, m_Y);
  m_Aura.ClearAdvanced();
}

void CTalkCgImageAura::_DrawOutline() {
  if (!m_Outline.m_Texture.IsCreated()) return;
  // The alpha is repeated in all four channels, so 128 becomes 0x80808080 and the colour fades
  // together with the alpha.
  const auto a = static_cast<std::uint32_t>(m_OutlineAlpha) & 0xFFu;
  m_Outline.m_Texture.DrawAdd(static_cast<float>(m_PositionX), static_cast<float>(m_PositionY),
                              (a << 24) | (a << 16) | (a << 8) | a);
}

// The order makes the layering: flames, picture, outline. With effects off the aura is not
// advanced either, and its flames stand still until they are on again.
void CTalkCgImageAura::Draw() {
  const bool effects = _IsEffectOn();
  if (effects) m_Aura.AdvanceAndDraw();
  CTalkCgImage::Draw();
  if (effects) _DrawOutline();
}

bool CTalkCgImageAura::DrawSmall() {
  m_Aura.AdvanceAndDraw();
  CTalkCgImage::DrawSmall();
  _DrawOutline();
  return true;
}

// Reload builds the strips anew from the description, so the flames start over from their
// preheated state and their offset is 0 until the next Update.
void CTalkCgImageAura::Restore() {
  CTalkCgImage::Restore();
  m_Aura.Reload();
}

// The config and manager are set before Load so that they are in place while it runs. The caller
// gets a raw pointer to own, or null when the picture does not load.
ITalkCgImageTaskBase* CreateCgAura(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in) {
  auto* layer = new CTalkCgImageAura;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  if (layer->Load(in.m_FileName, in.m_Param10)) return layer;
  delete layer;
  return nullptr;
}

}  // namespace VeskGameSDK4th::GameLibrary
