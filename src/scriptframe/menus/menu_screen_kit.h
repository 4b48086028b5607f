// What every menu screen of the frame shares: the pictures and buttons of
// its layout file with their hint pictures, the pass that gives the pointer
// to one button at a time, the cancel key, the question box for the title
// and exit buttons, and the fade to black before the program closes. Each
// screen owns one kit and calls its steps from its own update and draw, in
// the order its effects need.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/counter.h"
#include "scriptframe/game_script_tasks.h"
#include "scriptframe/layout_reader.h"
#include "scriptframe/menus/menu_hints.h"
#include "scriptframe/message_box_task.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CGameFrameWithScript;

// A button a screen's layout names: its key, its index among the kit's
// buttons and its mode.
struct MenuButtonRow {
  const char* key;
  int index;
  int mode;
};

// The navigation column every menu screen has: the six screens, title, exit.
inline constexpr MenuButtonRow kMenuNavigationRows[] = {
    {"#button_gotosave", 0, 3},     {"#button_gotoload", 1, 3},      {"#button_gotocgview", 2, 3},
    {"#button_gotoplayview", 3, 3}, {"#button_gotosoundview", 4, 3}, {"#button_gotoconfig", 5, 3},
    {"#button_gototitle", 6, 3},    {"#button_gotoexit", 7, 3},
};

// The navigation rows followed by a screen's own, in the order its layout
// keys are read.
template <std::size_t N>
constexpr std::array<MenuButtonRow, std::size(kMenuNavigationRows) + N> WithMenuNavigationRows(
    const MenuButtonRow (&own)[N]) {
  std::array<MenuButtonRow, std::size(kMenuNavigationRows) + N> rows{};
  std::size_t i = 0;
  for (const MenuButtonRow& row : kMenuNavigationRows) rows[i++] = row;
  for (const MenuButtonRow& row : own) rows[i++] = row;
  return rows;
}

// A picture entry's four lines from `line` (file, position, grid, cell) as a
// sprite at the brightness; null, traced, when the file does not load.
std::unique_ptr<CGameScript_DivideSpriteTask> LoadLayoutPicture(GameBase::CTexturePool* pool, const CLayoutEntry& e,
                                                                int line, int bright, bool flag = true);

// A button sheet's division and the cells of its five looks, from six point
// lines of a layout entry.
struct ButtonCells {
  POINT division{};
  POINT looks[5]{};
};
ButtonCells ReadButtonCells(const CLayoutEntry& e, int line);
// Loads the button from the sheet with those cells (hits by alpha); false
// when the picture does not load.
bool LoadButton(CGameScript_ButtonSpriteTask& button, int mode, const std::string& file, const ButtonCells& cells);

// The scene navigation button 0..5 leads to.
int MenuNavigationScene(int index);

// The three steps a device reset or a called scene takes every task through.
enum class TaskWalk { kRestore, kSuspend, kResume };
void WalkTask(GameBase::ITask& task, TaskWalk walk);

// What the screens choose differently.
struct MenuScreenOptions {
  // Buttons first..last (inclusive) play no sounds; -1 for none.
  int silentFirst = -1;
  int silentLast = -1;
  // Hover pictures start only from their start pose (never from reversing).
  bool hintsFromStartOnly = false;
};

class CMenuScreenKit {
 public:
  static constexpr int kButtonCount = 100;
  // The navigation buttons every menu screen has, by index.
  static constexpr int kButtonGotoSave = 0;
  static constexpr int kButtonGotoLoad = 1;
  static constexpr int kButtonGotoCgView = 2;
  static constexpr int kButtonGotoPlayView = 3;
  static constexpr int kButtonGotoSoundView = 4;
  static constexpr int kButtonGotoConfig = 5;
  static constexpr int kButtonGotoTitle = 6;
  static constexpr int kButtonGotoExit = 7;
  // The paged screens' ten category tabs and ten sub-page tabs, by index.
  static constexpr int kFirstCategoryTab = 10;
  static constexpr int kFirstSubPageTab = 20;
  static constexpr int kPageTabCount = 10;
  static constexpr int kExitFadeSteps = 60;
  static constexpr int kSoundFadeMilliseconds = 1000;
  // The pointer as a button that may not take input sees it.
  static constexpr int kBlocked = -1;

  using Options = MenuScreenOptions;

  explicit CMenuScreenKit(CGameFrameWithScript* frame, Options options = Options());
  ~CMenuScreenKit();
  CMenuScreenKit(const CMenuScreenKit&) = delete;
  CMenuScreenKit& operator=(const CMenuScreenKit&) = delete;

  // The question box and the 100 empty buttons.
  void Build();
  // Deletes everything the kit made and gives back every texture.
  void Release();

  // Layout keys: a picture entry, and a button entry for an index and mode.
  LayoutKey PictureKey(const std::string& name);
  LayoutKey ButtonKey(const std::string& name, int index, int mode);
  static std::vector<int> ButtonLines();
  // The button keys of a screen's rows: with a kit each loads its button;
  // without one (checking the grammar alone) each only reads its lines.
  static void AddButtonKeys(CMenuScreenKit* kit, std::span<const MenuButtonRow> rows, std::vector<LayoutKey>& keys);
  // The same for the category tabs ("#button_category_page01".., mode 3)
  // and then the sub-page tabs ("#button_sub_page01".., mode 0).
  static void AddPageTabKeys(CMenuScreenKit* kit, std::vector<LayoutKey>& keys);
  // "#page_show_object": category and sub page (each 0..9), then a picture
  // entry loaded dark into pictures[category * 10 + sub]; a page outside
  // 0..9 is traced and ignored. Without a kit the key only reads its lines.
  static LayoutKey PagePictureKey(CMenuScreenKit* kit,
                                  std::span<std::unique_ptr<CGameScript_DivideSpriteTask>, 100> pictures);

  // Input is open while no transition runs and the exit fade does not.
  bool IsInputOpen() const;
  bool IsExiting() const { return m_bExiting; }
  // The box holds the screen's input while it is shown or moving.
  bool IsBoxHolding() const;

  // Update steps, in the order the screens run them.
  // The box's input (gated by the screen, e.g. by its busy flag) and update.
  void UpdateBox(bool inputOpen);
  // Advances the exit fade; the application closes at its end.
  void UpdateExit();
  // Pictures and hint pictures.
  void UpdatePictures();
  // The cancel key: hides the box when it is shown, else returns to the
  // calling scene. True when it hid the box or the return was asked for (a
  // screen reached by a jump stays).
  bool UpdateCancelKey();
  // The pass over buttons 0..99; they take no input unless `inputOpen`
  // (a screen's own busy state) as well.
  void UpdateButtons(bool inputOpen = true);
  // A control outside the buttons (a slider) has the pointer.
  void MarkOverControl() { m_bOverControl = true; }
  bool IsOverControl() const { return m_bOverControl; }
  // Every hint goes back when the pointer was over no control.
  void UpdateHintsLeave();
  // Yes and no of the box.
  void UpdateBoxAnswers();
  // The clicks on navigation buttons 0..returnButton: title and exit ask,
  // the return button goes back to the calling scene, the others jump to
  // their screen.
  void RunNavigation(int returnButton);

  // Effects of the title and exit buttons: ask when confirmations are on.
  void AskTitle();
  void AskExit();
  void StartExit();

  void DrawPictures();
  void DrawButtons();
  // Only while the explanations setting is on.
  void DrawHints();
  void DrawBox();
  void DrawExitFade();

  void Restore() { Walk(TaskWalk::kRestore); }
  void Suspend() { Walk(TaskWalk::kSuspend); }
  void Resume() { Walk(TaskWalk::kResume); }
  void Walk(TaskWalk walk);

  CGameScript_ButtonSpriteTask* GetButton(int index) const;
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }
  CMenuHints& GetHints() { return m_Hints; }
  int GetPictureCount() const { return static_cast<int>(m_Pictures.size()); }
  int GetExitFade() const { return m_ExitFade.GetValue(); }
  void GetPointer(int* x, int* y) const;
  bool IsDecideTrigger() const;
  bool IsDecideHeld() const;
  bool IsCancelTrigger() const;
  // Sets up a hint from the lines of an entry (file, position, two unused
  // lines, kind) starting at `line`.
  void SetUpHint(int slot, const CLayoutEntry& entry, int line);

 private:
  bool _IsSilent(int index) const;
  void _ReleaseAskers();

  CGameFrameWithScript* m_pFrame;
  Options m_Options;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Pictures;
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_pButtons[kButtonCount];
  CMenuHints m_Hints;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  bool m_bExiting = false;
  VeskGameSDK4th::Base::CLinearCounter m_ExitFade;
  bool m_bOverControl = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
