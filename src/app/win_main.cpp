#include "app/win_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/my_app_base.h"
#include "app/settings_keys.h"
#include "app/single_app.h"
#include "base/app_initializer.h"
#include "base/cpuid.h"
#include "base/debug_trace.h"
#include "base/debug_window.h"
#include "base/file/archive.h"
#include "base/file/data_path.h"
#include "base/initializer_script.h"
#include "base/mutex.h"
#include "base/path_util.h"
#include "base/script_reader.h"
#include "base/system_report.h"
#include "base/thread_manager.h"
#include "graphics/font.h"
#include "pixel/blend_table.h"
#include "platform/gdi/font.h"
#include "platform/win32/display_modes.h"
#include "platform/win32/message_box.h"
#include "platform/win32/native_path.h"
#include "platform/win32/session.h"
#include "screens/screen_files.h"
#include "screens/story/game_main_scene.h"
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

// The user folder holds the settings, the saves and the log: when it cannot
// be made or written, the player is told once where and why, and the game
// goes on without keeping them.
void CheckUserFolder() {
  const std::string folder = GetUserDataDirectory();
  std::string native;
  if (!platform::EnginePathToNative(folder, &native)) native = File::SjisToNative(folder);
  std::string reason;
  std::string probe;
  if (!File::CreateDataFolderTree(folder)) {
    // The engine's walk says only no; the library's says why.
    std::error_code ec;
    std::filesystem::create_directories(native, ec);
    reason = ec ? ec.message() : "it could not be created";
  } else if (!File::ResolveNameForWrite(folder + "\\.vesk-write-check", &probe)) {
    reason = "it could not be opened";
  } else {
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      reason = std::strerror(errno);
    } else {
      ::close(fd);
      ::unlink(probe.c_str());
    }
  }
  if (reason.empty()) return;
  // Said here once: each save that fails there later goes to the log only.
  File::NoteUnwritableFolder(folder);
  std::fprintf(stderr,
               "vesk: cannot write the user folder %s (%s); settings, saves and the log will not be kept "
               "(set XDG_DATA_HOME to a writable folder)\n",
               native.c_str(), reason.c_str());
}

// A second start ends at once; without a word the player would wonder why
// nothing opened.
void SayAlreadyRunning() {
  const std::string folder = File::GetGameFolder();
  std::fprintf(stderr, "vesk: the game in %s is already running\n", folder.c_str());
  DebugTrace("WinMain() %s is already running", folder.c_str());
}

// A game folder without its settings file still plays (every setting has a
// default), but a maker who pointed at the wrong folder must hear of it.
void WarnWithoutSettings() {
  std::string native;
  if (File::ResolveExistingName("cfg\\init.ini", &native)) return;
  const std::string folder = File::GetGameFolder();
  std::fprintf(stderr, "vesk: warning: %s has no cfg/init.ini; playing with default settings\n", folder.c_str());
  DebugTrace("WinMain() %s に cfg\\init.ini がありません。既定の設定で続けます", folder.c_str());
}

// Settings the program would take silently in another sense than meant: a
// file that is no settings file at all, and a user folder name that cannot
// be used as written. One warning each, naming what is used instead.
// True when the file is a settings file worth checking key by key.
bool WarnAboutSettings() {
  CScriptReader reader;
  if (!reader.Open("cfg\\init.ini")) return false;
  bool known = false;
  bool userFolderSet = false;
  std::string userFolderValue;
  bool userFolderBlank = false;
  std::string fields[3];
  while (reader.ReadLine(fields, 3)) {
    if (fields[0] == "AppName" || fields[0] == "WindowTitle" || fields[0] == "UserDataDirectory") known = true;
    if (fields[0] == "UserDataDirectory" && !userFolderSet) {
      userFolderSet = true;
      userFolderValue = fields[1];
      userFolderBlank = !fields[2].empty();
      if (userFolderBlank) userFolderValue += " " + fields[2];
    }
  }
  if (!known)
    MakerTrace("vesk: warning: cfg/init.ini sets none of AppName, WindowTitle and UserDataDirectory (is it a "
               "settings file?); playing with default settings");
  if (!userFolderSet) return known;
  const std::string used = GetUserDataDirectoryName();
  std::string native;
  if (!platform::EnginePathToNative(GetUserDataDirectory(), &native)) native = File::SjisToNative(GetUserDataDirectory());
  std::string problem;
  if (userFolderValue.empty()) problem = "has no value";
  else if (userFolderBlank) problem = "\"" + userFolderValue + "\" holds a blank";
  else if (used != userFolderValue) problem = "\"" + userFolderValue + "\" is not a single folder name";
  if (!problem.empty())
    MakerTrace("vesk: warning: cfg/init.ini: UserDataDirectory %s (it takes one folder name: no blanks, no \\ / :, "
               "not . or ..); the user folder is %s",
               problem.c_str(), native.c_str());
  return known;
}

// Started by the script tool, the program plays the scripts it names even
// when the tool's block cannot be reached; without the block and without
// scripts on the command line there is nothing it could play.
bool CheckScriptToolLink() {
  using VeskGameSDK4th::GameLibrary::CScriptToolHelper;
  const CScriptToolHelper* tool = CScriptToolHelper::GetInstance();
  if (!tool->IsAttached() || tool->GetLinkFailure().empty()) return true;
  if (CScriptToolHelper::HasCommandLineScripts()) {
    MakerTrace("vesk: warning: script tool: the tool's block cannot be reached (%s); playing the scripts named after "
               "SCRIPT_TOOL_EXECUTE without it",
               tool->GetLinkFailure().c_str());
    return true;
  }
  MakerTrace("vesk: script tool: the tool's block cannot be reached (%s), and no script is named after "
             "SCRIPT_TOOL_EXECUTE: nothing to play (name the scripts, e.g. SCRIPT_TOOL_EXECUTE scr\\a.txt)",
             tool->GetLinkFailure().c_str());
  return false;
}

// A folder without a story that loads would open a black window and close
// it as if all went well.
bool CheckPlayableStory() {
  std::string first;
  if (CGameMainScene::HasPlayableStory(&first)) return true;
  const std::string folder = File::GetGameFolder();
  std::fprintf(stderr, "vesk: %s has nothing to play: no story script could be loaded (the first is %s)\n",
               folder.c_str(), first.c_str());
  DebugTrace("WinMain() %s has nothing to play: no story script could be loaded (the first is %s)", folder.c_str(),
             first.c_str());
  return false;
}

// Text in a face whose font is not installed is drawn in another or not at
// all: the player hears of it at start, on stderr and in the log.
void HearFontWarnings() {
  platform::gdi::SetFontWarningSink([](const char* line) {
    std::fprintf(stderr, "%s\n", line);
    DebugTrace("%s", line);
  });
}

void CheckFonts() {
  for (int kind = 0; kind < 4; ++kind) {
    Graphics::CFont font;
    font.SetFaceKind(kind);
    platform::gdi::ResolveFaceFile(font.m_FaceName);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE prev_instance, LPSTR command_line, int show_command) {
  std::string no_display;
  if (!platform::CanOpenDisplay(&no_display)) {
    std::fprintf(stderr, "%s\n", platform::NoDisplayMessage().c_str());
    return 1;
  }
  // The system report, written as the device is made, wants the processor's
  // clock: measured meanwhile, the window does not wait for it.
  Auxiliary::CCPUID::StartClockMeasurement();
  CAppInitializer initializer(instance, prev_instance, command_line, show_command);
  // The pixel engine's product table, before any surface exists.
  VeskGameSDK4th::Base::Graphics::InitBlendTables();
  // The program's folder is the current folder from here on.
  if (::chdir(File::GetGameFolder().c_str()) != 0) DebugTrace("WinMain() ゲームフォルダに移動できません");

  VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->Attach();
  if (!CheckScriptToolLink()) return 1;

  CSingleApp single;
  single._Create();
  if (!single.IsFirstInstance()) {
    SayAlreadyRunning();
    CThreadManager::GetInstance()->StopAll();
    return 0;
  }

  CDirectSoundConfig::GetInstance()->m_GlobalFocus = true;
  InstallAppFrameSound();

  CMutex app_mutex;
  if (app_mutex.Create(CInitializerScript::GetString("AppName").c_str()) == 2) {
    SayAlreadyRunning();
    return 0;
  }

  if (platform::GetDesktopBitsPerPixel() == 24) {
    RefuseDesktopDepth();
    return 0;
  }

  CheckUserFolder();
  Auxiliary::CDebugWindow::GetInstance().StartLog();
  WarnWithoutSettings();
  const bool settingsFile = WarnAboutSettings();
  if (!CheckPlayableStory()) return 1;
  if (settingsFile) VeskGameSDK4th::App::WarnAboutSettingKeys();
  // The script tool plays through the script frame, which has no fixed files.
  if (!VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->IsAttached()) screen::ReportMissingFixedFiles();
  // Reading the font configuration takes a while: it runs beside the
  // window's start, and whoever wants a face first waits for the answer.
  HearFontWarnings();
  std::jthread fontCheck(CheckFonts);
  if (CInitializerScript::GetInt("DebugMode") != 0) Auxiliary::CDebugWindow::GetInstance().Show();

  {
    CMyAppBase app;
    app.Run();
    CThreadManager::GetInstance()->WaitAll();
  }
  // The system report may still wait for the processor's clock.
  Auxiliary::FinishSystemReport();
  // A lost display ends the game without the player's say: not a success.
  return platform::DisplayLost() ? 1 : 0;
}
