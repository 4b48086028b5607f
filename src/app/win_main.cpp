#include "app/win_main.h"

#include <unistd.h>

#include "app/my_app_base.h"
#include "app/single_app.h"
#include "base/app_initializer.h"
#include "base/debug_trace.h"
#include "base/debug_window.h"
#include "base/file/data_path.h"
#include "base/initializer_script.h"
#include "base/mutex.h"
#include "base/thread_manager.h"
#include "pixel/blend_table.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/message_box.h"
#include "sound/direct_sound.h"
#include "talk/script_tool_helper.h"

using namespace VeskGameSDK4th::Base;

namespace {

void RefuseDesktopDepth() {
  // "警告" / the two lines asking for a 16- or 32-bit desktop, in the engine's code page.
  MessageBoxA(nullptr,
              "\x89\xe6\x96\xca\x89\xf0\x91\x9c\x93x24bit\x83J\x83\x89\x81[\x82\xc5\x8bN\x93\xae\x82\xb7\x82\xe9"
              "\x82\xb1\x82\xc6\x82\xaa\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81" "B\n16bit\x83J\x83\x89\x81[\x82"
              "\xa9\x81" "A32bit\x83J\x83\x89\x81[\x82\xc9\x95\xcf\x8dX\x82\xb5\x82\xc4\x81" "A\x8d\xc4\x93x\x95\xcf"
              "\x8dX\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B",
              "\x8c" "x\x8d\x90", MB_OK | MB_ICONERROR);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE prev_instance, LPSTR command_line, int show_command) {
  CAppInitializer initializer(instance, prev_instance, command_line, show_command);
  // The pixel engine's product table, before any surface exists.
  VeskGameSDK4th::Base::Graphics::InitBlendTables();
  // The program's folder is the current folder from here on.
  if (::chdir(File::GetGameFolder().c_str()) != 0) DebugTrace("WinMain() ゲームフォルダに移動できません");

  VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->Attach();

  CSingleApp single;
  single._Create();
  if (!single.IsFirstInstance()) {
    CThreadManager::GetInstance()->StopAll();
    return 0;
  }

  CDirectSoundConfig::GetInstance()->m_GlobalFocus = true;
  InstallAppFrameSound();

  CMutex app_mutex;
  if (app_mutex.Create(CInitializerScript::GetString("AppName").c_str()) != 1) return 0;

  if (platform::GetDesktopBitsPerPixel() == 24) {
    RefuseDesktopDepth();
    return 0;
  }

  Auxiliary::CDebugWindow::GetInstance().StartLog();
  if (CInitializerScript::GetInt("DebugMode") != 0) Auxiliary::CDebugWindow::GetInstance().Show();

  {
    CMyAppBase app;
    app.Run();
    CThreadManager::GetInstance()->WaitAll();
  }
  return 0;
}
