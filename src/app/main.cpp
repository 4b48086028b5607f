// Process entry: the command line becomes the engine's, then WinMain runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/debug_window.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
  platform::InstallTerminationSignals();
  platform::InstallDisplayFaultGuard();
  // A first argument written as a path means a game folder; a typing error
  // there would otherwise run the current folder as the game.
  if (argc >= 2 && std::strchr(argv[1], '/') != nullptr) {
    struct stat st;
    if (::stat(argv[1], &st) != 0 || !S_ISDIR(st.st_mode)) {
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
