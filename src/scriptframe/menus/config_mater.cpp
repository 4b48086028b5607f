/*
 * Converts between a pointer position, a value from 0 to the range and a length along the fill
 * picture. Files, positions and range are set before the pictures are loaded; the width of the
 * loaded fill is the travel, so neither dragging nor drawing does anything without it. UpdateDrag
 * turns the pointer into a value, and Draw turns the value back into a length that the fill and
 * the knob share.
 */
#include "scriptframe/menus/config_mater.h"

#include <algorithm>

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {
constexpr D3DCOLOR kOpaque = 0xFFFFFFFFu;
}  // namespace

void CConfigMater::SetFiles(const std::string& base, const std::string& fill, const std::string& knob) {
  m_BaseFile = base;
  m_FillFile = fill;
  m_KnobFile = knob;
}

void CConfigMater::SetPositions(int baseX, int baseY, int fillX, int fillY, int knobX, int knobY) {
  m_BaseX = baseX;
  m_BaseY = baseY;
  m_FillX = fillX;
  m_FillY = fillY;
  m_KnobX = knobX;
  m_KnobY = knobY;
}

void CConfigMater::SetRange(int range) {
  // A range of 0 would divide by nothing in every conversion.
  m_Range = std::max(1, range);
  // A smaller range pulls the value down with it: 80 of 100 becomes 50 when the range changes to
  // 50.
  m_Value = std::clamp(m_Value, 0, m_Range);
  m_bSetUp = true;
}

void CConfigMater::LoadTextures() {
  // Gives back what an earlier load holds, whose pointers would otherwise be overwritten.
  ReleaseTextures();
  if (m_pTexturePool == nullptr) return;
  const auto load = [this](const std::string& file) -> ITexture* {
    return file.empty() ? nullptr : m_pTexturePool->GetTexture(file, 1);
  };
  m_pBase = load(m_BaseFile);
  m_pFill = load(m_FillFile);
  m_pKnob = load(m_KnobFile);
}

bool CConfigMater::IsLoaded(int part) const {
  const ITexture* textures[] = {m_pBase, m_pFill, m_pKnob};
  return part >= 0 && part < 3 && textures[part] != nullptr;
}

void CConfigMater::ReleaseTextures() {
  for (ITexture** texture : {&m_pBase, &m_pFill, &m_pKnob}) {
    if (*texture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(*texture);
    *texture = nullptr;
  }
}

// Before SetRange the range is 0, so the value can only be 0.
void CConfigMater::SetValue(int value) { m_Value = std::clamp(value, 0, std::max(0, m_Range)); }

bool CConfigMater::GetFillRect(int* x, int* y, int* width, int* height) const {
  if (m_pFill == nullptr) return false;
  const SIZE size = m_pFill->GetSize();
  *x = m_FillX;
  *y = m_FillY;
  *width = size.cx;
  *height = size.cy;
  return true;
}

void CConfigMater::UpdateDrag(bool held, int x, int y) {
  int fx = 0, fy = 0, w = 0, h = 0;
  if (!held || !GetFillRect(&fx, &fy, &w, &h) || w < 1) return;
  // The margin lets the pointer overshoot the ends a little; the clamp below turns that into 0 or
  // the full range.
  if (x < fx - 20 || x >= fx + w + 20 || y < fy - 5 || y >= fy + h + 10) return;
  // The factor range + 1 lets the top value be reached inside the fill. With a width of 200 and a
  // range of 100, offset 199 gives 199 * 101 / 200 = 100, where a factor of 100 would stop at 99.
  const std::int64_t position = static_cast<std::int64_t>(x - fx) * (m_Range + 1) / w;
  SetValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, m_Range)));
}

void CConfigMater::Draw() {
  if (m_pBase == nullptr || m_pFill == nullptr) return;
  const SIZE size = m_pFill->GetSize();
  const int range = std::max(1, m_Range);
  // Value 25 of 100 on a fill 200 wide reaches 50 pixels.
  const float reach = static_cast<float>(static_cast<std::int64_t>(m_Value) * size.cx / range);
  const float fx = static_cast<float>(m_FillX), fy = static_cast<float>(m_FillY);
  if (reach > 0.0f)
    m_pFill->DrawStretch(fx, fy, fx + reach, fy + static_cast<float>(size.cy), 0.0f, 0.0f, reach,
                         static_cast<float>(size.cy), kOpaque);
  m_pBase->Draw(static_cast<float>(m_BaseX), static_cast<float>(m_BaseY), kOpaque);
  if (m_pKnob != nullptr) m_pKnob->Draw(static_cast<float>(m_KnobX) + reach, static_cast<float>(m_KnobY), kOpaque);
}

void CConfigMater::Suspend() {
  for (ITexture* texture : {m_pBase, m_pFill, m_pKnob})
    if (texture != nullptr) texture->SaveAndRelease();
}

void CConfigMater::Resume() {
  for (ITexture* texture : {m_pBase, m_pFill, m_pKnob})
    if (texture != nullptr) texture->RecreateSaved();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
