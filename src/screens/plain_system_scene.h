// A system screen without its own page yet: the shared pictures with the
// screen's emblem, the menu bar with the screen's own item checked, and the
// question for title and exit. The bar leads to the other system screens
// and back; a right click goes back too.
#pragma once

#include <memory>

#include "screens/change_window.h"
#include "screens/confirmation_window.h"
#include "screens/game_task.h"
#include "screens/menu_bar.h"
#include "screens/system_screen_parts.h"

class CPlainSystemScene : public IGameTask, public IChangeWindow {
 public:
  // The menu bar item of the screen (save 0 to configuration 5), which is
  // also its emblem cell.
  explicit CPlainSystemScene(int item) : m_Item(item) {}
  ~CPlainSystemScene() override;
  CPlainSystemScene(const CPlainSystemScene&) = delete;
  CPlainSystemScene& operator=(const CPlainSystemScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override { _Load(); }

  int GetItem() const { return m_Item; }
  CMenuBar& GetMenuBar() { return m_MenuBar; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

 private:
  void _Load();

  int m_Item;
  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
};
