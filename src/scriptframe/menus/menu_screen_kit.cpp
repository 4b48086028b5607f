/*
 * Turns layout entries into pictures, buttons and hints and then runs them frame by frame. The key
 * builders return callbacks that fill the kit as entries are read; Build must run first, because a
 * button key loads into a button that already exists. In a frame, UpdateButtons hands the pointer
 * out and notes whether it is over a control, and UpdateHintsLeave and RunNavigation then act on
 * what that pass left behind. StartExit sets the flag that closes IsInputOpen and starts the
 * counter that UpdateExit advances and DrawExitFade draws.
 */
#include "scriptframe/menus/menu_screen_kit.h"

#include <cstdio>

#include "base/app_base.h"
#include "base/debug_trace.h"
#include "base/mouse.h"
#include "base/system_util.h"
#include "base/virtual_key.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_draw.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

// The table is in button order, so index 1 gives kLoad. An index outside 0..5, such as 6, gives
// the config scene instead of reading past the table.
int MenuNavigationScene(int index) {
  static constexpr int kScenes[] = {FrameSceneKind::kSave,     FrameSceneKind::kLoad,      FrameSceneKind::kCgView,
                                    FrameSceneKind::kPlayView, FrameSceneKind::kSoundView, FrameSceneKind::kConfig};
  return index >= 0 && index < static_cast<int>(std::size(kScenes)) ? kScenes[index] : FrameSceneKind::kConfig;
}

std::unique_ptr<CGameScript_DivideSpriteTask> LoadLayoutPicture(GameBase::CTexturePool* pool, const CLayoutEntry& e,
                                                                int line, int bright, bool flag) {
  auto picture = std::make_unique<CGameScript_DivideSpriteTask>(pool);
  if (!picture->Load(e.Text(line), flag, e.Int(line + 2, 0), e.Int(line + 2, 1))) {
    e.TraceMissingPicture(line);
    return nullptr;
  }
  picture->m_PosX = e.Int(line + 1, 0);
  picture->m_PosY = e.Int(line + 1, 1);
  picture->m_NumX = e.Int(line + 3, 0);
  picture->m_NumY = e.Int(line + 3, 1);
  picture->SetBright(bright);
  return picture;
}

ButtonCells ReadButtonCells(const CLayoutEntry& e, int line) {
  ButtonCells cells;
  cells.division = e.Point(line);
  for (int look = 0; look < 5; ++look) cells.looks[look] = e.Point(line + 1 + look);
  return cells;
}

// The looks go to Load as column and row pairs in layout order, so the order of the lines in the
// file decides which look is which.
bool LoadButton(CGameScript_ButtonSpriteTask& button, int mode, const std::string& file, const ButtonCells& cells) {
  const POINT* c = cells.looks;
  return button.Load(mode, file, true, cells.division.x, cells.division.y, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x,
                     c[2].y, c[3].x, c[3].y, c[4].x, c[4].y);
}

namespace {

constexpr int kTransition = 1;
constexpr int kTransitionFrames = 20;
constexpr int kButtonLines = 13;
constexpr int kHintLine = 8;

}  // namespace

// A null frame is accepted so that the layout keys can be built for their grammar alone; there is
// then no texture pool and Build makes nothing.
CMenuScreenKit::CMenuScreenKit(CGameFrameWithScript* frame, Options options)
    : m_pFrame(frame), m_Options(options), m_Hints(frame ? &frame->m_TexturePool : nullptr) {}

CMenuScreenKit::~CMenuScreenKit() { Release(); }

void CMenuScreenKit::Build() {
  if (m_pFrame == nullptr) return;
  GameBase::CTexturePool* pool = &m_pFrame->m_TexturePool;
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(pool, m_pFrame->m_ConfigData.m_ScreenWidth,
                                                               m_pFrame->m_ConfigData.m_ScreenHeight);
  for (auto& button : m_pButtons) button = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
}

// May run twice, since the destructor calls it after a screen has done so; the resets and the
// clear then find nothing left to drop.
void CMenuScreenKit::Release() {
  m_pMessageBox.reset();
  m_Pictures.clear();
  for (auto& button : m_pButtons) button.reset();
  m_Hints.Release();
}

std::vector<int> CMenuScreenKit::ButtonLines() { return LayoutLines(kButtonLines); }

// The callback holds `this`, so the kit must live until the keys have been read. Each entry adds
// one more picture, and DrawPictures draws them in the order they were added.
LayoutKey CMenuScreenKit::PictureKey(const std::string& name) {
  return {name, LayoutLines(4), [this](const CLayoutEntry& e) {
            if (m_pFrame == nullptr) return;
            if (auto picture = LoadLayoutPicture(&m_pFrame->m_TexturePool, e, 0, 255))
              m_Pictures.push_back(std::move(picture));
          }};
}

LayoutKey CMenuScreenKit::ButtonKey(const std::string& name, int index, int mode) {
  return {name, ButtonLines(), [this, index, mode](const CLayoutEntry& e) {
            CGameScript_ButtonSpriteTask* button = GetButton(index);
            // Null before Build has run, or for an index outside 0..99; the entry is then dropped
            // together with its hint.
            if (button == nullptr) return;
            if (LoadButton(*button, mode, e.Text(0), ReadButtonCells(e, 2))) {
              button->SetPosition(e.Int(1, 0), e.Int(1, 1));
              button->SetBright(255);
            } else {
              e.TraceMissingPicture(0);
            }
            // Runs whether or not the sheet loaded, so a missing button picture does not cost the
            // entry its hint. The hint slot is the button's index.
            SetUpHint(index, e, kHintLine);
          }};
}

// Both forms of a key carry the same line list, so an entry takes up the same lines whether it is
// loaded or only checked.
void CMenuScreenKit::AddButtonKeys(CMenuScreenKit* kit, std::span<const MenuButtonRow> rows,
                                   std::vector<LayoutKey>& keys) {
  for (const MenuButtonRow& row : rows)
    keys.push_back(kit != nullptr ? kit->ButtonKey(row.key, row.index, row.mode)
                                  : LayoutKey{row.key, ButtonLines(), nullptr});
}

void CMenuScreenKit::AddPageTabKeys(CMenuScreenKit* kit, std::vector<LayoutKey>& keys) {
  struct Tabs {
    const char* prefix;
    int first;
    int mode;
  };
  static constexpr Tabs kTabs[] = {{"#button_category_page", kFirstCategoryTab, 3},
                                   {"#button_sub_page", kFirstSubPageTab, 0}};
  for (const Tabs& tabs : kTabs)
    for (int j = 0; j < kPageTabCount; ++j) {
      // The row points into this buffer, so it is good for this pass of the loop only. With j = 0
      // the first prefix gives "#button_category_page01" for button 10, and with j = 9 it gives
      // "#button_category_page10" for button 19.
      char key[48];
      std::snprintf(key, sizeof key, "%s%02d", tabs.prefix, j + 1);
      const MenuButtonRow row{key, tabs.first + j, tabs.mode};
      AddButtonKeys(kit, {&row, 1}, keys);
    }
}

// The callback captures the pool and a view of the pictures, not the pictures themselves, so the
// caller's array must stay in place until the keys have been read.
LayoutKey CMenuScreenKit::PagePictureKey(CMenuScreenKit* kit,
                                         std::span<std::unique_ptr<CGameScript_DivideSpriteTask>, 100> pictures) {
  if (kit == nullptr || kit->m_pFrame == nullptr) return {"#page_show_object", LayoutLines(5), nullptr};
  return {"#page_show_object", LayoutLines(5), [pool = &kit->m_pFrame->m_TexturePool, pictures](const CLayoutEntry& e) {
            const int category = e.Int(0, 0), sub = e.Int(0, 1);
            if (category < 0 || category > 9 || sub < 0 || sub > 9) {
              DebugTrace("%s line %d: page %d, %d is outside 0..9; ignored", e.GetFile().c_str(), e.LineNumber(0),
                         category, sub);
              return;
            }
            // Category 2, sub page 5 goes to slot 25. A later entry for the same page replaces the
            // earlier picture, and one that fails to load leaves the slot null.
            pictures[static_cast<std::size_t>(category * 10 + sub)] = LoadLayoutPicture(pool, e, 1, 0);
          }};
}

// Names the picture as missing only when the file can be the cause: an empty name asks for no
// hint, and a kind outside 0..5 has already been traced by CMenuHints.
void CMenuScreenKit::SetUpHint(int slot, const CLayoutEntry& e, int line) {
  const std::string& file = e.Text(line);
  const int kind = e.Int(line + 4, 0);
  if (!m_Hints.SetUp(slot, file, e.Int(line + 1, 0), e.Int(line + 1, 1), kind) && !file.empty() && kind >= 0 &&
      kind < CMenuHints::kKindCount)
    e.TraceMissingPicture(line);
}

CGameScript_ButtonSpriteTask* CMenuScreenKit::GetButton(int index) const {
  return index >= 0 && index < kButtonCount ? m_pButtons[index].get() : nullptr;
}

bool CMenuScreenKit::IsInputOpen() const { return m_pFrame != nullptr && !m_pFrame->IsTransition() && !m_bExiting; }

// Moving counts as well, so a box still on its way in or out keeps the buttons beneath it from
// taking a click.
bool CMenuScreenKit::IsBoxHolding() const { return m_pMessageBox && (m_pMessageBox->IsShow() || m_pMessageBox->IsMove()); }

// Zeroed first, so without a frame or a mouse the caller gets (0, 0) and not whatever its
// variables held.
void CMenuScreenKit::GetPointer(int* x, int* y) const {
  *x = 0;
  *y = 0;
  if (m_pFrame != nullptr && m_pFrame->m_pMouse != nullptr) m_pFrame->m_pMouse->GetPos(x, y);
}

bool CMenuScreenKit::IsDecideTrigger() const {
  return m_pFrame != nullptr && m_pFrame->m_pVirtualKey != nullptr && m_pFrame->m_pVirtualKey->IsTrigger(Base::kKeyDecide);
}

bool CMenuScreenKit::IsDecideHeld() const {
  return m_pFrame != nullptr && m_pFrame->m_pVirtualKey != nullptr && m_pFrame->m_pVirtualKey->IsPush(Base::kKeyDecide);
}

bool CMenuScreenKit::IsCancelTrigger() const {
  return m_pFrame != nullptr && m_pFrame->m_pVirtualKey != nullptr && m_pFrame->m_pVirtualKey->IsTrigger(Base::kKeyCancel);
}

void CMenuScreenKit::UpdateBox(bool inputOpen) {
  if (!m_pMessageBox) return;
  if (inputOpen) {
    int x = 0, y = 0;
    GetPointer(&x, &y);
    m_pMessageBox->UpdateInput(IsDecideTrigger(), x, y);
  } else {
    // Closed frames also pass input, as no click and a far pointer, so the box does not go on
    // working with the pointer of the last open frame. Its Update runs either way, which keeps its
    // motion going.
    m_pMessageBox->UpdateInput(false, GameBase::kPointerFarAway, GameBase::kPointerFarAway);
  }
  m_pMessageBox->Update();
}

// Must run once a frame, as each call is one of the fade's 60 steps. The exiting flag is not
// cleared at the end, so input stays shut until the program has closed.
void CMenuScreenKit::UpdateExit() {
  if (!m_bExiting) return;
  m_ExitFade.Next();
  if (m_ExitFade.IsEnd())
    if (Base::IAppBase* app = m_pFrame->GetApp()) app->ForceClose();
}

void CMenuScreenKit::UpdatePictures() {
  for (auto& picture : m_Pictures) picture->Update();
  m_Hints.Update();
}

bool CMenuScreenKit::UpdateCancelKey() {
  if (!IsCancelTrigger() || !IsInputOpen()) return false;
  // Tested before the sound, so a press while the box is moving is ignored silently.
  if (m_pMessageBox && m_pMessageBox->IsMove()) return false;
  m_pFrame->PlaySystemSound3();
  if (m_pMessageBox && m_pMessageBox->IsShow()) {
    m_pMessageBox->Hide();
    // The button that asked is still down from its click, so it is raised along with the box, just
    // as a no does it.
    _ReleaseAskers();
    return true;
  }
  return m_pFrame->ReturnFromScreen(kTransition, kTransitionFrames);
}

// Both ends are inclusive; the default pair -1, -1 matches no button, as indexes start at 0.
bool CMenuScreenKit::_IsSilent(int index) const {
  return index >= m_Options.silentFirst && index <= m_Options.silentLast;
}

// Build must have run: the loop uses all 100 buttons without a null test. The flag for being over
// a control starts false on each pass, and the results of a click are read later by RunNavigation.
void CMenuScreenKit::UpdateButtons(bool inputOpen) {
  m_bOverControl = false;
  const bool open = inputOpen && IsInputOpen() && !IsBoxHolding();
  const bool clicked = open && IsDecideTrigger();
  POINT pointer{};
  GetPointer(&pointer.x, &pointer.y);
  bool blocked = false;
  for (int i = 0; i < kButtonCount; ++i) {
    CGameScript_ButtonSpriteTask& button = *m_pButtons[i];
    // A lower index wins where buttons overlap.
    if (open && !blocked) {
      button.UpdateInput(clicked, pointer.x, pointer.y);
    } else {
      // A button that may not take input still gets a call, with the pointer at (-1, -1), so that
      // it does not keep the pointer it saw last.
      button.UpdateInput(false, kBlocked, kBlocked);
    }
    // Tested after the button has had its input, so the first button hit gets the pointer and the
    // later ones are blocked. The test uses the real pointer even while input is closed, which
    // keeps a hint out while the question box is up.
    if (button.GetButton() != nullptr && Base::IsPointInRect(button.GetHitRect(), pointer)) {
      blocked = true;
      // A checked radio button is no control to point at.
      const bool radio = button.GetMode() == 0 || button.GetMode() == 3;
      if (!(radio && button.IsCheck())) m_bOverControl = true;
    }
    button.Update();
    if (button.IsMouseEnter()) {
      if (!_IsSilent(i)) m_pFrame->PlaySystemSound1();
      // Silent buttons still show their hints; only their sounds are left out.
      m_Hints.Show(i, m_Options.hintsFromStartOnly);
    }
    if (button.IsCheckOnNow() && !_IsSilent(i)) m_pFrame->PlaySystemSound2();
  }
}

// Belongs after UpdateButtons and after any MarkOverControl, because the button pass clears the
// flag and would wipe out an earlier mark.
void CMenuScreenKit::UpdateHintsLeave() {
  if (!m_bOverControl) m_Hints.HideAll();
}

// Raises both buttons without looking at which of them asked.
void CMenuScreenKit::_ReleaseAskers() {
  for (int index : {kButtonGotoTitle, kButtonGotoExit})
    if (CGameScript_ButtonSpriteTask* button = GetButton(index)) button->PushUp();
}

// Button 0 is yes and button 1 is no. A yes does not hide the box, so the box goes on holding
// input while the exit fade or the jump runs; a no hides it and raises the asking button.
void CMenuScreenKit::UpdateBoxAnswers() {
  CGameScript_MessageBoxTask* box = m_pMessageBox.get();
  if (box == nullptr) return;
  if (box->IsButtonEnter(0) || box->IsButtonEnter(1)) m_pFrame->PlaySystemSound1();
  if (box->IsButtonPush(0)) {
    m_pFrame->PlaySystemSound2();
    if (box->GetCurrentKind() == CGameScript_MessageBoxTask::kKindExit) {
      StartExit();
    } else if (box->GetCurrentKind() == CGameScript_MessageBoxTask::kKindGotoTitle) {
      m_pFrame->JumpClearTitleScene();
    }
  }
  if (box->IsButtonPush(1)) {
    m_pFrame->PlaySystemSound2();
    box->Hide();
    _ReleaseAskers();
  }
}

// With confirmations off, or without a box, the jump is made at once. Otherwise this only opens
// the question, and a later UpdateBoxAnswers makes the jump.
void CMenuScreenKit::AskTitle() {
  if (m_pMessageBox && m_pFrame->m_ConfigData.m_Config[GameLibrary::kConfigConfirm] != 0) {
    m_pMessageBox->Open(CGameScript_MessageBoxTask::kKindGotoTitle);
    m_pMessageBox->Show();
    // A box that cannot show has been named; the system's box asks instead.
    if (!m_pMessageBox->IsShow()) {
      if (CGameScript_MessageBoxTask::AskPlainly(CGameScript_MessageBoxTask::kKindGotoTitle)) {
        m_pFrame->JumpClearTitleScene();
      }
      // The plain question was answered on the spot, so no later UpdateBoxAnswers will raise the
      // button; it is raised here for either answer.
      _ReleaseAskers();
    }
    return;
  }
  m_pFrame->JumpClearTitleScene();
}

// Takes the same path as AskTitle, except that a yes leads to StartExit.
void CMenuScreenKit::AskExit() {
  if (m_pMessageBox && m_pFrame->m_ConfigData.m_Config[GameLibrary::kConfigConfirm] != 0) {
    m_pMessageBox->Open(CGameScript_MessageBoxTask::kKindExit);
    m_pMessageBox->Show();
    if (!m_pMessageBox->IsShow()) {
      if (CGameScript_MessageBoxTask::AskPlainly(CGameScript_MessageBoxTask::kKindExit)) StartExit();
      _ReleaseAskers();
    }
    return;
  }
  StartExit();
}

// Only begins the closing; UpdateExit carries it to its end. At 60 updates a second the 60 steps
// last as long as the 1000 millisecond sound fade.
void CMenuScreenKit::StartExit() {
  m_ExitFade.Set(0, 255, kExitFadeSteps);
  m_bExiting = true;
  // The managers for normal play and for replay are separate, and either may be null.
  for (bool replay : {false, true})
    if (GameLibrary::CTalkManager* talk = m_pFrame->GetTalkManager(replay)) talk->FadeOutAllSound(kSoundFadeMilliseconds);
}

void CMenuScreenKit::DrawPictures() {
  for (auto& picture : m_Pictures) picture->Draw();
}

void CMenuScreenKit::DrawButtons() {
  for (auto& button : m_pButtons)
    if (button) button->Draw();
}

// The setting stops only the drawing. The motions go on in UpdatePictures, so a hint switched back
// on appears at the point it has reached.
void CMenuScreenKit::DrawHints() {
  if (m_pFrame->m_ConfigData.m_Config[GameLibrary::kConfigShowHelp] != 0) m_Hints.Draw();
}

void CMenuScreenKit::DrawBox() {
  if (m_pMessageBox) m_pMessageBox->Draw();
}

void CMenuScreenKit::DrawExitFade() {
  if (!m_bExiting || m_pFrame->m_pDrawFrame == nullptr) return;
  Base::Graphics::CD3DDevice* device = m_pFrame->m_pDrawFrame->GetDevice();
  if (device == nullptr) return;
  // The counter becomes the alpha of a black fill: 128 gives 0x80000000, half covered, and 255
  // gives 0xFF000000, solid black.
  const D3DCOLOR color = static_cast<D3DCOLOR>(m_ExitFade.GetValue() & 0xFF) << 24;
  Base::Graphics::DrawFillRect(device, color, 0.0f, 0.0f, static_cast<float>(m_pFrame->m_ConfigData.m_ScreenWidth),
                               static_cast<float>(m_pFrame->m_ConfigData.m_ScreenHeight));
}

void WalkTask(GameBase::ITask& task, TaskWalk walk) {
  switch (walk) {
    case TaskWalk::kRestore:
      task.Restore();
      break;
    case TaskWalk::kSuspend:
      task.Suspend();
      break;
    case TaskWalk::kResume:
      task.Resume();
      break;
  }
}

// The hints are not walked through WalkTask and need a switch of their own, so a new TaskWalk
// value needs a case in both places.
void CMenuScreenKit::Walk(TaskWalk walk) {
  if (m_pMessageBox) WalkTask(*m_pMessageBox, walk);
  for (auto& picture : m_Pictures) WalkTask(*picture, walk);
  for (auto& button : m_pButtons)
    if (button) WalkTask(*button, walk);
  switch (walk) {
    case TaskWalk::kRestore:
      m_Hints.Restore();
      break;
    case TaskWalk::kSuspend:
      m_Hints.Suspend();
      break;
    case TaskWalk::kResume:
      m_Hints.Resume();
      break;
  }
}

// Reads the clicks of the current frame, so it follows UpdateButtons. With return button 8,
// indexes 0..5 jump to their scenes, 6 and 7 ask, and 8 goes back to the caller; buttons above it
// are not looked at.
void CMenuScreenKit::RunNavigation(int returnButton) {
  for (int index = 0; index <= returnButton; ++index) {
    CGameScript_ButtonSpriteTask* button = GetButton(index);
    if (button == nullptr || !button->IsCheckOnNow()) continue;
    switch (index) {
      case kButtonGotoTitle:
        AskTitle();
        break;
      case kButtonGotoExit:
        AskExit();
        break;
      default:
        if (index == returnButton)
          m_pFrame->ReturnFromScreen(kTransition, kTransitionFrames);
        else
          m_pFrame->JumpScene(MenuNavigationScene(index), kTransition, kTransitionFrames);
        break;
    }
  }
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
