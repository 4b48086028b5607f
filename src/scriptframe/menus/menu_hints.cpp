/*
 * Keeps a set of hint pictures by slot, each fading or zooming in when shown and playing backwards
 * when hidden. SetUp fills a slot with a texture and a motion, or links it to a slot that already
 * has the same file at the same position. Show and HideAll set the direction of the motions, and
 * Update then advances them. The textures come from m_pTexturePool and go back to it through
 * _Clear.
 */
#include "scriptframe/menus/menu_hints.h"

#include "base/debug_trace.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using GameBase::CMotionTextureBase;

namespace {

// Hint kinds to motion texture kinds: none, fade, and four zoom-fades.
constexpr int kMotionKinds[CMenuHints::kKindCount] = {0, 1, 21, 19, 25, 23};

}  // namespace

void CMenuHints::_Clear(int slot) {
  // The old motion goes with its texture, which it would draw otherwise.
  m_pPictures[slot].reset();
  // A sharing slot holds no texture of its own, so a shared one is not released twice.
  if (m_pTextures[slot] != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTextures[slot]);
  m_pTextures[slot] = nullptr;
  m_Names[slot].clear();
  m_Sharing[slot] = -1;
}

bool CMenuHints::SetUp(int slot, const std::string& file, int x, int y, int kind) {
  if (!_InRange(slot)) return false;
  _Clear(slot);
  if (kind < 0 || kind >= kKindCount) {
    DebugTrace("CMenuHints::SetUp() hint kind %d of \"%s\" is none of 0..5: no hint", kind, file.c_str());
    return false;
  }
  if (file.empty()) return false;
  // The slot was cleared above, so it cannot match itself. Matches are limited to slots with a
  // picture of their own, and a linked slot takes over that picture's motion, whatever kind was
  // asked for.
  for (int j = 0; j < kSlotCount; ++j) {
    if (m_Names[j] != file || !m_pPictures[j]) continue;
    const POINT at = m_pPictures[j]->GetPosition();
    if (at.x == x && at.y == y) m_Sharing[slot] = j;
  }
  if (m_Sharing[slot] >= 0) return true;
  if (m_pTexturePool == nullptr) return false;
  m_pTextures[slot] = m_pTexturePool->GetTexture(file, 0);
  if (m_pTextures[slot] == nullptr) return false;
  m_Names[slot] = file;
  m_pPictures[slot] = CreateMotion(kind);
  if (!m_pPictures[slot]) return false;
  CMotionTextureBase& picture = *m_pPictures[slot];
  picture.SetTexture(m_pTextures[slot]);
  picture.SetPosition(x, y);
  picture.SetAlpha(255);
  picture.SetMotionTime(kMotionFrames);
  picture.Reset();
  return true;
}

std::unique_ptr<CMotionTextureBase> CMenuHints::CreateMotion(int kind) {
  if (kind < 0 || kind >= kKindCount) return nullptr;
  GameBase::CMotionTextureFactory factory;
  return std::unique_ptr<CMotionTextureBase>(factory.Create(kMotionKinds[kind]));
}

CMotionTextureBase* CMenuHints::GetOwn(int slot) const { return _InRange(slot) ? m_pPictures[slot].get() : nullptr; }

int CMenuHints::GetSharing(int slot) const { return _InRange(slot) ? m_Sharing[slot] : -1; }

CMotionTextureBase* CMenuHints::GetShown(int slot) const {
  if (!_InRange(slot)) return nullptr;
  if (m_pPictures[slot]) return m_pPictures[slot].get();
  // One step is enough, because a link points to a slot that had its own picture. For -1, GetOwn
  // returns null.
  return GetOwn(m_Sharing[slot]);
}

void CMenuHints::Show(int slot, bool fromStartOnly) {
  CMotionTextureBase* shown = GetShown(slot);
  for (auto& picture : m_pPictures) {
    // Pictures are compared, not slots, so a picture shared by two slots is not hidden when either
    // is shown. A slot with nothing to show still hides the others.
    if (!picture || picture.get() == shown) continue;
    if (picture->IsMoved() && !picture->IsPlayReverse()) picture->PlayReverse();
  }
  if (shown == nullptr) return;
  // A hint already running forward is not restarted. One on its way back turns forward again,
  // unless fromStartOnly makes it finish first.
  if (!shown->IsMoved() || (!fromStartOnly && shown->IsPlayReverse())) shown->Play();
}

void CMenuHints::HideAll() {
  // Motions already running back are left alone, so repeated calls do not restart them.
  for (auto& picture : m_pPictures)
    if (picture && picture->IsMoved() && !picture->IsPlayReverse()) picture->PlayReverse();
}

void CMenuHints::Update() {
  for (auto& picture : m_pPictures)
    if (picture) picture->Update();
}

void CMenuHints::Draw() {
  for (auto& picture : m_pPictures)
    if (picture) picture->Draw();
}

void CMenuHints::Restore() {
  for (auto& picture : m_pPictures)
    if (picture) picture->Restore();
}

void CMenuHints::Suspend() {
  for (auto& picture : m_pPictures)
    if (picture) picture->Suspend();
}

void CMenuHints::Resume() {
  for (auto& picture : m_pPictures)
    if (picture) picture->Resume();
}

void CMenuHints::Release() {
  for (int i = 0; i < kSlotCount; ++i) _Clear(i);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
