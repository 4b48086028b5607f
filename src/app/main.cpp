// Process entry: the command line becomes the engine's, then WinMain runs.
#include "app/win_main.h"
#include "base/app_initializer.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
  VeskGameSDK4th::Base::CAppInitializer::PrepareProcessCommandLine(argc, argv);
  std::string command_line = VeskGameSDK4th::Base::CAppInitializer::GetProcessCommandLine();
  return WinMain(nullptr, nullptr, command_line.data(), SW_SHOWNORMAL);
}
