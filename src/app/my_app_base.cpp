#include "app/my_app_base.h"

#include <memory>

#include "base/app_initializer.h"
#include "base/app_manager.h"
#include "base/initializer_script.h"
#include "platform/win32/message_box.h"
#include "screens/app.h"
#include "screens/change_window_type.h"

using namespace VeskGameSDK4th::Base;

void CMyAppBase::Execute() {
  // On the heap: the game's records take hundreds of KiB, too much for the
  // application thread's stack.
  auto app = std::make_unique<CApp>();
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
  int use_window_type = 0, window_type = -1;
  {
    CChangeWindowType type;
    use_window_type = type.GetConfig(VeskGameSDK4th::GameLibrary::kConfigStartWithLogo);
    window_type = type.GetConfig(VeskGameSDK4th::GameLibrary::kConfigScreenMode);
  }
  SIZE size = ClientSizeFor(use_window_type, window_type, CInitializerScript::GetInt("WindowWidth"),
                            CInitializerScript::GetInt("WindowHeight"));
  info.m_Width = size.cx;
  info.m_Height = size.cy;
  info.m_Title = CInitializerScript::GetString("WindowTitle");
  // The game sizes the window and builds its device at start, then shows it.
  info.m_ShowLater = true;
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
