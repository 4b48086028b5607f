// The application initializer: one per process, built first on the process's
// first thread. It owns the settings store and the argument list, and while it
// exists the static accessors below reach them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/function_callback.h"
#include "base/initializer_script.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class CAppInitializer {
 public:
  // Reads the settings, splits the process command line (see
  // SetProcessCommandLine) and publishes itself.
  CAppInitializer(HINSTANCE instance, HINSTANCE prevInstance, const char* cmdLine, int showCmd);
  virtual ~CAppInitializer();
  CAppInitializer(const CAppInitializer&) = delete;
  CAppInitializer& operator=(const CAppInitializer&) = delete;

  // The initializer of the process, null before it is built and after it is
  // destroyed.
  static CAppInitializer* GetInstance();

  // One-shot work of start-up (run at the end of the constructor) and of
  // shutdown (run by the destructor), in the order added; the list takes
  // ownership; null is ignored. Start-up work added after the constructor
  // has run is never run.
  static void AddInitCallback(function_callback* callback);
  static void AddExitCallback(function_callback* callback);

  // Argument `index` (0 is the program), "" when there is no such argument.
  static std::string GetCommandLineArg(std::uint32_t index);
  // Number of arguments, the program included.
  static std::uint32_t GetCommandLineArgCount();

  // The text the initializer splits: the whole command line, program first,
  // in the engine's code page. Set once by the program entry before the
  // initializer is built.
  static void SetProcessCommandLine(const std::string& text);
  static std::string GetProcessCommandLine();
  // From main's arguments: when argument 1 names a folder, it becomes the game
  // folder and is removed; the rest becomes the process command line (quoted
  // where the split needs it).
  static void PrepareProcessCommandLine(int argc, const char* const* argv);

  // The split: tokens at single spaces (two spaces give an empty argument); a
  // token that starts with a double quote runs to a quote followed by a space
  // or the end, and loses its quotes.
  static std::vector<std::string> SplitCommandLine(const char* text);
  // One text that SplitCommandLine turns back into the arguments.
  static std::string MakeCommandLine(const std::vector<std::string>& args);

  CInitializerScript& GetScript() { return m_Script; }
  const std::vector<std::string>& GetArgs() const { return m_Args; }
  HINSTANCE GetInstanceHandle() const { return m_Instance; }
  int GetShowCmd() const { return m_ShowCmd; }

 protected:
  void _SplitCommandLine();

  HINSTANCE m_Instance;
  HINSTANCE m_PrevInstance;
  std::string m_CmdLine;
  int m_ShowCmd;
  CInitializerScript m_Script;
  std::vector<std::string> m_Args;
};

}  // namespace VeskGameSDK4th::Base
