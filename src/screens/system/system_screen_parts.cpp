/*
 * Picks, loads, draws and frees the shared pictures of a system screen. A screen calls Load first,
 * then the draw calls in the order its layers need, and Release before the window changes size.
 * Load settles whether there is a band and starts the spin that DrawEmblem reads; that spin is
 * stepped from outside, through GetEmblemSpin.
 */
#include "screens/system/system_screen_parts.h"

#include "screens/app.h"
#include "screens/system/random_background.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

void Load(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file) {
  if (!file.empty()) texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

}  // namespace

void CSystemScreenParts::Load(CApp* app, bool withFilter) {
  m_BackgroundName = PickRandomBackground(m_Random, kRandomBackground);
  ::Load(m_Background, m_BackgroundName);
  // Cleared first so that a load without a filter does not report the name picked by an earlier
  // one.
  m_FilterName.clear();
  if (withFilter) {
    m_FilterName = PickRandomBackground(m_Random, kRandomFilter);
    ::Load(m_Filter, m_FilterName);
  }
  ::Load(m_Frame, kFrameFile);
  ::Load(m_EmblemImage, kEmblemFile);
  m_Emblem.Set(&m_EmblemImage, kEmblemColumns, 1);
  m_bBand = app != nullptr && app->m_ConfigData.m_Config[kConfigAspect43] == 1;
  if (m_bBand) ::Load(m_Band, screen::kBandFile);
  m_EmblemSpin.Start();
}

void CSystemScreenParts::Release() {
  // The grid points at m_EmblemImage, so it lets go before the image is released; the null texture
  // then makes DrawEmblem return early.
  m_Emblem.Set(nullptr, kEmblemColumns, 1);
  for (CTextureMulti* t : {&m_Background, &m_Filter, &m_Frame, &m_EmblemImage, &m_Band}) t->Release();
  m_bBand = false;
}

void CSystemScreenParts::DrawBackground(float s) {
  m_Background.DrawTransform(screen::ScaleMatrix(s), 0.0f, 0.0f, 0xFFFFFFFFu);
}

void CSystemScreenParts::DrawFilter(float s) {
  m_Filter.DrawTransform(screen::ScaleMatrix(s), 0.0f, 0.0f, 0xFFFFFFFFu);
}

void CSystemScreenParts::DrawFrame(float s) { m_Frame.DrawTransform(screen::ScaleMatrix(s), 0.0f, 0.0f, 0xFFFFFFFFu); }

void CSystemScreenParts::DrawBand(float s) {
  if (m_bBand) m_Band.DrawTransform(screen::ScaleMatrix(s), 0.0f, static_cast<float>(kBandY), 0xFFFFFFFFu);
}

void CSystemScreenParts::DrawEmblem(int cell, float s) {
  if (m_Emblem.GetTexture() == nullptr || cell < 0 || cell >= kEmblemColumns) return;
  m_EmblemSpin.Draw(m_Emblem, cell, 0, static_cast<float>(kEmblemX), static_cast<float>(kEmblemY), s);
}

std::vector<std::string> CSystemScreenParts::FixedFiles() { return {kFrameFile, kEmblemFile, screen::kBandFile}; }
