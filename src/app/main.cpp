// Process entry: the command line becomes the engine's, then WinMain runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/debug_window.h"
#include "platform/win32/message_box.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"
#include "talk/script_tool_helper.h"

namespace {

constexpr const char* kUsage =
    "usage: vesk [GAME_FOLDER] [SCRIPT_TOOL_EXECUTE SCRIPT...]\n"
    "Plays the game in GAME_FOLDER (the current folder when none is given);\n"
    "SCRIPT_TOOL_EXECUTE plays the listed compiled talk scripts, then ends.\n"
    "Exit status: 0 when the game ends (or is already running), 1 when no display\n"
    "can be opened, the display goes away or the folder has nothing to play,\n"
    "2 when GAME_FOLDER is no folder.\n";

}  // namespace

int main(int argc, char** argv) {
  // A copy started to show one message box does only that; the game's boxes
  // are such copies of this very file, even once it was replaced on disk.
  if (platform::IsMessageBoxProcess(argc, argv)) platform::RunMessageBoxProcess(argc, argv);
  platform::SetMessageBoxProgram("/proc/self/exe");
  platform::InstallTerminationSignals();
  platform::InstallDisplayFaultGuard();
  if (argc >= 2) {
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!first.empty() && first[0] == '-') {
      std::fprintf(stderr, "vesk: unknown option %s\n%s", argv[1], kUsage);
      return 2;
    }
    // The first argument is the game folder unless it starts the script
    // tool's mode in the current folder: a typing error there would otherwise
    // play the current folder as the game.
    struct stat st;
    const bool exists = ::stat(argv[1], &st) == 0;
    const bool folder = exists && S_ISDIR(st.st_mode);
    if (!folder && first != VeskGameSDK4th::GameLibrary::CScriptToolHelper::kAttachArgument) {
      if (exists)
        std::fprintf(stderr, "vesk: %s is a file, not a game folder (give the folder that holds it)\n", argv[1]);
      else
        std::fprintf(stderr, "vesk: %s: no such game folder\n", argv[1]);
      return 2;
    }
  }
  VeskGameSDK4th::Base::CAppInitializer::PrepareProcessCommandLine(argc, argv);
  std::string command_line = VeskGameSDK4th::Base::CAppInitializer::GetProcessCommandLine();
  const int status = WinMain(nullptr, nullptr, command_line.data(), SW_SHOWNORMAL);
  if (platform::DisplayServerGone()) {
    // The display's libraries talk to the dead server in their exit
    // handlers and would wait forever: end here, with the log closed.
    VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance().CloseLog();
    std::fflush(nullptr);
    ::_exit(status);
  }
  return status;
}
