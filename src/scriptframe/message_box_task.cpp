/*
 * Shows a question as pictures over a darkened screen and tells the owner which button was
 * pressed. The constructor reads the layouts once; Open takes one kind's pictures from the texture
 * pool, Show starts the slide in, and Hide starts the slide out, at whose end Update closes the
 * box and gives the pictures back. A hidden box must therefore be opened again before it can be
 * shown. The owner feeds the pointer through UpdateInput and then asks IsButtonPush; m_State
 * decides whether the buttons see the pointer and whether anything is drawn.
 */
#include "scriptframe/message_box_task.h"

#include <string>

#include "base/app_manager.h"
#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/initializer_script.h"
#include "base/matrix.h"
#include "platform/win32/message_box.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using GameBase::CButton;
using GameBase::CDivideTexture;

namespace {

constexpr D3DCOLOR kOpaque = 0xFFFFFFFFu;
constexpr int kPlateLines = 4;
constexpr int kLinesPerButton = 8;

}  // namespace

CGameScript_MessageBoxTask::CGameScript_MessageBoxTask(GameBase::CTexturePool* pool, int screenWidth,
                                                       int screenHeight)
    : m_pTexturePool(pool), m_ScreenWidth(screenWidth), m_ScreenHeight(screenHeight) {
  _ReadLayout();
  _CreateDimmer();
}

CGameScript_MessageBoxTask::~CGameScript_MessageBoxTask() { Close(); }

// The entries are stored through the pointer when the keys are used, so the array must outlive the
// returned keys. Only kinds 0 to 2 have a key; the other layouts stay empty, and Open refuses them
// for want of a plate picture.
std::vector<LayoutKey> CGameScript_MessageBoxTask::LayoutKeys(KindLayout* layouts) {
  const auto store = [layouts](int kind) {
    return [layouts, kind](const CLayoutEntry& e) {
      // A short entry gives 0 and empty names for what it leaves out, never
      // the values of an earlier entry.
      KindLayout layout;
      layout.plateFile = e.Text(0);
      layout.plateX = e.Int(1, 0);
      layout.plateY = e.Int(1, 1);
      layout.plateColumns = e.Int(2, 0);
      layout.plateRows = e.Int(2, 1);
      layout.plateCell = {e.Int(3, 0), e.Int(3, 1)};
      for (int i = 0; i < kButtonCount; ++i) {
        const int at = kPlateLines + i * kLinesPerButton;
        ButtonLayout& b = layout.buttons[i];
        b.file = e.Text(at);
        b.x = e.Int(at + 1, 0);
        b.y = e.Int(at + 1, 1);
        b.columns = e.Int(at + 2, 0);
        b.rows = e.Int(at + 2, 1);
        for (int look = 0; look < CButton::kLookCount; ++look)
          b.cells[look] = {e.Int(at + 3 + look, 0), e.Int(at + 3 + look, 1)};
      }
      layouts[kind] = layout;
    };
  };
  const std::vector<int> lines = LayoutLines(kPlateLines + kButtonCount * kLinesPerButton);
  return {{"#msgbox_exit", lines, store(kKindExit)},
          {"#msgbox_gototitle", lines, store(kKindGotoTitle)},
          {"#msgbox_moresave", lines, store(kKindMoreSave)}};
}

std::string CGameScript_MessageBoxTask::_KindName(int kind) {
  switch (kind) {
    case kKindExit: return "#msgbox_exit";
    case kKindGotoTitle: return "#msgbox_gototitle";
    case kKindMoreSave: return "#msgbox_moresave";
    default: return "of kind " + std::to_string(kind);
  }
}

void CGameScript_MessageBoxTask::_ReadLayout() { CLayoutReader::Read(kLayoutFile, LayoutKeys(m_Layouts)); }

void CGameScript_MessageBoxTask::_CreateDimmer() {
  // Restore calls this too, so an earlier texture is let go before the new one is made. If
  // creation fails, Draw leaves the dimming out and still shows the box.
  m_DimTexture.Release();
  if (m_DimTexture.Create(kDimSize, kDimSize, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) m_DimTexture.Fill(kDimColor);
}

// A box asked for again and again (every Exit) is named once a game.
void CGameScript_MessageBoxTask::_ReportOnce(const std::string& line) {
  if (FirstReportOf("message box\n" + line)) MakerTrace("%s", line.c_str());
}

bool CGameScript_MessageBoxTask::Open(int kind) {
  if (kind < 0 || kind >= kKindCount) {
    DebugTrace("CGameScript_MessageBoxTask::Open() kind %d is out of range", kind);
    return false;
  }
  // Gives back the pictures of a box still open and sets the state to hidden, so the new box stays
  // undrawn until Show.
  Close();
  if (m_pTexturePool == nullptr) return false;
  const KindLayout& layout = m_Layouts[kind];
  m_pPlateTexture = layout.plateFile.empty() ? nullptr : m_pTexturePool->GetTexture(layout.plateFile, 1);
  if (m_pPlateTexture == nullptr) {
    // The pool named the picture; this says which box it leaves without.
    const std::string box = _KindName(kind);
    if (layout.plateFile.empty()) {
      _ReportOnce("vesk: the question box " + box + " has no picture in " + kLayoutFile);
    } else {
      _ReportOnce("vesk: the question box " + box + " of " + kLayoutFile + " cannot show: its picture " +
                  layout.plateFile + " does not load");
    }
    Close();
    return false;
  }
  m_pPlate = std::make_unique<CDivideTexture>();
  m_pPlate->Set(m_pPlateTexture, layout.plateColumns, layout.plateRows);
  m_PlateX = layout.plateX;
  m_PlateY = layout.plateY;
  for (int i = 0; i < kButtonCount; ++i) {
    const ButtonLayout& b = layout.buttons[i];
    m_pButtonTextures[i] = b.file.empty() ? nullptr : m_pTexturePool->GetTexture(b.file, 1);
    if (m_pButtonTextures[i] == nullptr) {
      // Buttons 2 to 9 are optional: the slot stays null, and the loops that use the buttons skip
      // it.
      if (i >= 2) continue;
      // Without yes or no the box could be put away but never answered.
      _ReportOnce("vesk: the question box " + _KindName(kind) + " of " + kLayoutFile + " cannot show: its " +
                  (i == 0 ? "yes" : "no") + " button " +
                  (b.file.empty() ? "has no picture" : "picture " + b.file + " does not load"));
      // The plate and perhaps the yes button are already loaded; Close returns them, so a failed
      // Open holds no pictures.
      Close();
      return false;
    }
    auto button = std::make_unique<CButton>();
    const Cell* c = b.cells;
    button->Create(m_pButtonTextures[i], b.columns, b.rows, c[0].column, c[0].row, c[1].column, c[1].row,
                   c[2].column, c[2].row, c[3].column, c[3].row, c[4].column, c[4].row);
    button->SetPosition(b.x, b.y);
    button->SetAutoRelease(false);
    button->SetEnableUnchecked(true);
    button->SetEnableChecked(false);
    m_pButtons[i] = std::move(button);
    m_ButtonX[i] = b.x;
    m_ButtonY[i] = b.y;
  }
  m_CurrentKind = kind;
  m_Opened = true;
  return true;
}

bool CGameScript_MessageBoxTask::AskPlainly(int kind) {
  const char* question = kind == kKindExit        ? "Quit the game?"
                         : kind == kKindGotoTitle ? "Back to the title?"
                         : kind == kKindMoreSave  ? "Save over this slot?"
                                                  : "Go on?";
  // Blocks until the player answers. MessageBoxA returns 0 when it cannot show the box, which
  // counts as no here.
  return MessageBoxA(Base::CAppManager::GetHWnd(), question, Base::CInitializerScript::GetString("AppName").c_str(),
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// May be called twice in a row, since emptied members are skipped. The plate and buttons go first
// because they were made from the textures handed back after them. The destructor comes here too,
// so the pool must outlive the box.
void CGameScript_MessageBoxTask::Close() {
  m_pPlate.reset();
  for (auto& button : m_pButtons) button.reset();
  if (m_pTexturePool != nullptr) {
    if (m_pPlateTexture != nullptr) m_pTexturePool->ReleaseTexture(m_pPlateTexture);
    for (auto* texture : m_pButtonTextures)
      if (texture != nullptr) m_pTexturePool->ReleaseTexture(texture);
  }
  m_pPlateTexture = nullptr;
  for (auto*& texture : m_pButtonTextures) texture = nullptr;
  m_State = kHidden;
  m_Opened = false;
}

void CGameScript_MessageBoxTask::Show() {
  if (!m_Opened) {
    DebugTrace("CGameScript_MessageBoxTask::Show() the box of kind %d is not open (its pictures did not load)",
               m_CurrentKind);
    return;
  }
  // A second Show does not restart the slide. During hiding it does go on, which takes back the
  // pending close and slides the same pictures in again.
  if (m_State == kShowing || m_State == kShown) return;
  m_State = kShowing;
  m_OffsetX.Set(0, 0, 0);
  // Enters from 100 pixels above its place while alpha climbs from 0 to 255. The x offset stays 0
  // but is set all the same, because Update waits for all three counters to end.
  m_OffsetY.Set(-kSlide, 0, -kMoveSteps);
  m_Alpha.Set(0, 255, kMoveSteps);
}

void CGameScript_MessageBoxTask::Hide() {
  if (m_State != kShowing && m_State != kShown) return;
  m_State = kHiding;
  m_OffsetX.Set(0, 0, 0);
  m_OffsetY.Set(0, kSlide, kMoveSteps);
  m_Alpha.Set(255, 0, kMoveSteps);
}

void CGameScript_MessageBoxTask::UpdateInput(bool clicked, int x, int y) {
  for (auto& button : m_pButtons) {
    if (!button) continue;
    if (m_State == kShown) {
      button->Update(x, y, clicked);
    } else {
      // While hidden or moving, the buttons get a far-off pointer and no click, so a box still
      // sliding cannot be answered.
      button->Update(GameBase::kPointerFarAway, GameBase::kPointerFarAway, false);
    }
  }
}

GameBase::IButton* CGameScript_MessageBoxTask::GetButton(int index) const {
  if (index < 0 || index >= kButtonCount) return nullptr;
  return m_pButtons[index].get();
}

// False for an index out of range, an absent button and a closed box alike, so the owner can ask
// for all ten without checking.
bool CGameScript_MessageBoxTask::IsButtonPush(int index) const {
  const GameBase::IButton* button = GetButton(index);
  return button != nullptr && button->IsCheckOnNow();
}

bool CGameScript_MessageBoxTask::IsButtonEnter(int index) const {
  const GameBase::IButton* button = GetButton(index);
  return button != nullptr && button->IsMouseEnter();
}

void CGameScript_MessageBoxTask::Update() {
  if (m_State == kShowing || m_State == kHiding) {
    m_OffsetX.Next();
    m_OffsetY.Next();
    m_Alpha.Next();
    if (m_OffsetX.IsEnd() && m_OffsetY.IsEnd() && m_Alpha.IsEnd()) {
      if (m_State == kShowing) {
        m_State = kShown;
      } else {
        Close();
      }
    }
  }
  for (auto& button : m_pButtons)
    if (button) button->UpdateAutoRelease();
}

void CGameScript_MessageBoxTask::Draw() {
  if (!m_Opened || m_State == kHidden) return;
  const bool moving = IsMove();
  const int ox = moving ? m_OffsetX.GetValue() : 0;
  const int oy = moving ? m_OffsetY.GetValue() : 0;
  // White with the alpha in the top byte: an alpha of 128 gives 0x80FFFFFF, which fades the
  // picture and keeps its colours.
  const D3DCOLOR color = moving ? (0xFFFFFFu | static_cast<D3DCOLOR>(m_Alpha.GetValue() & 0xFF) << 24) : kOpaque;
  if (m_DimTexture.IsCreated()) {
    const SIZE size = m_DimTexture.GetSize();
    // The dimming covers the whole screen and only fades; with the slide offset added, a strip of
    // the screen would stay bright.
    m_DimTexture.DrawStretch(0.0f, 0.0f, static_cast<float>(m_ScreenWidth), static_cast<float>(m_ScreenHeight),
                             0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy), color);
  }
  if (m_pPlate) {
    const KindLayout& layout = m_Layouts[m_CurrentKind];
    m_pPlate->DrawCell(layout.plateCell.column, layout.plateCell.row, static_cast<float>(m_PlateX + ox),
                       static_cast<float>(m_PlateY + oy), color);
  }
  D3DMATRIX move;
  // The buttons keep the position set in Open, so the slide reaches them as a matrix, whereas the
  // plate adds the offset to its own coordinates.
  Base::MatrixTranslation(&move, static_cast<float>(ox), static_cast<float>(oy), 0.0f);
  for (auto& button : m_pButtons) {
    if (!button) continue;
    if (moving) {
      button->DrawMatrix(color, move);
    } else {
      button->Draw(kOpaque);
    }
  }
}

void CGameScript_MessageBoxTask::Restore() {
  if (m_Opened)
    for (auto& button : m_pButtons)
      if (button) button->Recreate();
  // Rebuilt whether or not a box is open, since the dimming belongs to the task and the next box
  // needs it.
  _CreateDimmer();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
