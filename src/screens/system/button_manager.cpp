/*
 * Shares one pointer among a group of buttons and runs the explanations attached to them. SetInput
 * must come before Update in a frame, since Update reads the hover results that the buttons got
 * from it. The draw methods show buttons only in active mode, whereas explanations depend on the
 * help setting of the owner. Entries hold bare pointers, so buttons and explanations must outlive
 * their time in the list.
 */
#include "screens/system/button_manager.h"

#include <algorithm>

#include "base/matrix.h"
#include "screens/app.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CMotionTextureBase;

namespace {


D3DMATRIX Identity() {
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixIdentity(&m);
  return m;
}

D3DCOLOR EntryColor(const BUTTON_INFO& entry) {
  // Clamping keeps the value within the top byte: 128 gives 0x80FFFFFF, 300 counts as 255 and -5
  // as 0.
  const auto alpha = static_cast<D3DCOLOR>(std::clamp(entry.alpha, 0, 255));
  return (alpha << 24) | 0xFFFFFFu;
}

}  // namespace

CButtonManager::~CButtonManager() {
  m_Mode = kModeInactive;
  m_Entries.clear();
}

void CButtonManager::Add(VeskGameSDK4th::GameBase::CButton* button, CMotionTextureBase* explanation) {
  // The order of adding is the order of priority, because SetInput offers the pointer to earlier
  // entries first.
  m_Entries.push_back(BUTTON_INFO{button, explanation, 255});
}

bool CButtonManager::_ShowExplanations() const {
  // Without an owner the setting cannot be read, and explanations stay hidden.
  return m_owner && m_owner->m_ConfigData.m_Config[kConfigShowHelp] != 0;
}

void CButtonManager::SetInput(bool clicked, int x, int y) {
  bool taken = false;
  for (BUTTON_INFO& entry : m_Entries) {
    if (m_Mode == kModeActive && !taken) {
      entry.button->Update(x, y, clicked);
    } else {
      // Buttons that do not get the pointer are still updated, with a position out of reach, so
      // one that has just lost it can drop its hover state.
      entry.button->Update(kPointerFarAway, kPointerFarAway, false);
    }
    const RECT hit = entry.button->GetHitRect();
    // Right and bottom edges are exclusive: with a rectangle from 0 to 100, x = 99 takes the
    // pointer and x = 100 leaves it for the next button.
    if (hit.left <= x && x < hit.right && hit.top <= y && y < hit.bottom) taken = true;
  }
}

void CButtonManager::Update() {
  bool hovered = false;
  std::vector<CMotionTextureBase*> explanations;
  for (BUTTON_INFO& entry : m_Entries) {
    entry.button->UpdateAutoRelease();
    CMotionTextureBase* own = entry.explanation;
    // Each explanation is collected once, as one shared by two buttons would otherwise be updated
    // twice in a frame.
    if (own && std::find(explanations.begin(), explanations.end(), own) == explanations.end())
      explanations.push_back(own);
    if (entry.button->IsMouseEnter()) {
      hovered = true;
      if (own) {
        own->Play();
        // Explanations of other buttons that have moved run back. The comparison with own keeps a
        // shared explanation from being reversed by its second button.
        for (BUTTON_INFO& other : m_Entries)
          if (other.explanation && other.explanation != own && other.explanation->IsMoved())
            other.explanation->PlayReverse();
      }
    }
    if (entry.button->IsMouseOver()) hovered = true;
  }
  for (CMotionTextureBase* explanation : explanations) explanation->Update();
  // With the pointer on no button, every explanation that has moved is sent back. This follows the
  // updates above, so the reversal first advances in the next call.
  if (!hovered)
    for (BUTTON_INFO& entry : m_Entries)
      if (entry.explanation && entry.explanation->IsMoved()) entry.explanation->PlayReverse();
}

void CButtonManager::Draw() {
  const D3DMATRIX identity = Identity();
  if (m_Mode == kModeActive)
    for (BUTTON_INFO& entry : m_Entries) entry.button->DrawMatrix(EntryColor(entry), identity);
  if (!_ShowExplanations()) return;
  // A shared explanation is drawn once, not once per button.
  std::vector<CMotionTextureBase*> drawn;
  for (BUTTON_INFO& entry : m_Entries) {
    if (!entry.explanation || std::find(drawn.begin(), drawn.end(), entry.explanation) != drawn.end()) continue;
    drawn.push_back(entry.explanation);
    entry.explanation->Draw();
  }
}

void CButtonManager::DrawMatrix(const D3DMATRIX& matrix, D3DCOLOR color) {
  DrawButtonsMatrixColored(matrix, color);
  DrawExplanationsMatrix(matrix);
}

void CButtonManager::DrawButtonsMatrix(const D3DMATRIX& matrix) { DrawButtonsMatrixColored(matrix, 0xFFFFFFFFu); }

// One colour applies to all buttons here; the alpha of each entry counts only in Draw.
void CButtonManager::DrawButtonsMatrixColored(const D3DMATRIX& matrix, D3DCOLOR color) {
  if (m_Mode != kModeActive) return;
  for (BUTTON_INFO& entry : m_Entries) entry.button->DrawMatrix(color, matrix);
}

void CButtonManager::DrawExplanationsMatrix(const D3DMATRIX& matrix) {
  if (!_ShowExplanations()) return;
  std::vector<CMotionTextureBase*> drawn;
  for (BUTTON_INFO& entry : m_Entries) {
    if (!entry.explanation || std::find(drawn.begin(), drawn.end(), entry.explanation) != drawn.end()) continue;
    drawn.push_back(entry.explanation);
    entry.explanation->DrawMatrix(matrix);
  }
}

void CButtonManager::Restore() {
  for (BUTTON_INFO& entry : m_Entries) {
    entry.button->Recreate();
    if (entry.explanation) entry.explanation->Restore();
  }
}

void ActivateButtonManagers(CApp* app, std::span<CButtonManager* const> managers) {
  for (CButtonManager* manager : managers) {
    // The owner is what gives access to the help setting, so it has to be set for explanations to
    // appear.
    manager->SetOwner(app);
    manager->m_Mode = CButtonManager::kModeActive;
  }
}

void DeactivateButtonManagers(std::span<CButtonManager* const> managers) {
  for (CButtonManager* manager : managers) {
    manager->m_Mode = CButtonManager::kModeInactive;
    // The owner stays set, but the entries are gone, so buttons must be added again before the
    // next activation.
    manager->Clear();
  }
}
