#include "app/my_app_base.h"

#include <memory>

#include "base/app_initializer.h"
#include "base/app_manager.h"
#include "base/initializer_script.h"
#include "platform/win32/message_box.h"
#include "screens/app.h"
#include "screens/start_up/change_window_type.h"
#include "talk/config_slots.h"

using namespace VeskGameSDK4th::Base;

void CMyAppBase::Execute() {
  // On the heap: the game's records take hundreds of KiB, too much for the
  // application thread's stack.
  // The talk manager waits for the start-up screen's first frame.
  auto app = std::make_unique<CApp>(true);
  app->Start();
}

SIZE CMyAppBase::ClientSizeFor(int use_window_type, int window_type, int setting_width, int setting_height) {
  if (use_window_type == 0) return SIZE{800, 600};
  switch (window_type) {
    case 0:
      // A missing size would make a window without a client area.
      if (setting_width <= 0 || setting_height <= 0) return SIZE{800, 600};
      return SIZE{setting_width, setting_height};
    case 1: return SIZE{1024, 576};
    case 2: return SIZE{800, 450};
    case 10: return SIZE{1280, 960};
    case 11: return SIZE{1024, 768};
    default: return SIZE{800, 600};
  }
}

void CMyAppBase::OnCreateWindowInfo(CWindowInfo& info) {
  using namespace VeskGameSDK4th::GameLibrary;
  int use_window_type = 0, window_type = -1, display_mode = 0;
  bool start_up_screen = false;
  {
    CChangeWindowType type;
    use_window_type = type.GetConfig(kConfigStartWithLogo);
    window_type = type.GetConfig(kConfigScreenMode);
    display_mode = type.GetConfig(kConfigDisplayMode);
    start_up_screen = use_window_type == 0 || type.m_ConfigData.m_GlobalValue[kGlobalStartUpDone] == 0;
  }
  // The start-up screen opens at 800 x 600 whatever was saved: made so at
  // once, the window is not made at the saved size and rebuilt.
  SIZE size = ClientSizeFor(start_up_screen ? 0 : use_window_type, window_type, CInitializerScript::GetInt("WindowWidth"),
                            CInitializerScript::GetInt("WindowHeight"));
  info.m_Width = size.cx;
  info.m_Height = size.cy;
  info.m_Title = CInitializerScript::GetString("WindowTitle");
  // A window that stays as made shows at once, while the game builds its
  // device and first screen. One that goes full screen (a saved full-screen
  // mode) is shown once the game has switched, so it never shows windowed.
  info.m_ShowLater = !start_up_screen && display_mode != 0;
  if (CAppInitializer* init = CAppInitializer::GetInstance()) info.m_WndClass.hInstance = init->GetInstanceHandle();
  HICON icon = LoadIconA(info.m_WndClass.hInstance, "ID_ICON");
  info.m_WndClass.hIcon = icon;
  info.m_WndClass.hIconSm = icon;
}

bool CMyAppBase::QueryClose() {
  // "終了確認" / "ゲームを終了します。\nよろしいですか？" in the engine's code page.
  return MessageBoxA(CAppManager::GetHWnd(),
                     "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"
                     "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48",
                     "\x8f\x49\x97\xb9\x8a\x6d\x94\x46", MB_YESNO | MB_ICONINFORMATION) == IDYES;
}
