/*
 * Joins the process arguments into one text, splits it again, and runs registered callbacks at
 * both ends of an initializer's life. PrepareProcessCommandLine must come before the constructor,
 * which splits the stored text and not its cmdLine parameter. The object is published before the
 * start-up callbacks and withdrawn after the exit callbacks, so both can read the arguments.
 */
#include "base/app_initializer.h"

#include <sys/stat.h>

#include <mutex>

#include "base/file/data_path.h"
#include "base/thread_manager.h"

namespace VeskGameSDK4th::Base {
namespace {

// Written only while a single thread runs (the initializer's constructor
// and destructor).
CAppInitializer* g_Initializer = nullptr;

// Built on first use, so it works even when called from another file's static constructor.
std::mutex& CommandLineMutex() {
  static std::mutex m;
  return m;
}
std::string& ProcessCommandLine() {
  static std::string text;
  return text;
}

// The start-up and shutdown lists. Registration happens on the first thread
// before any other thread of the program runs.
struct CallbackLists {
  std::vector<function_callback_obj<void>> init;
  std::vector<function_callback_obj<void>> exit;
};

CallbackLists& Callbacks() {
  static CallbackLists lists;
  return lists;
}

// Swapping first means a callback that registers another cannot disturb the vector being walked;
// the newcomer stays in the list and does not run in this pass.
void RunAndClear(std::vector<function_callback_obj<void>>& list) {
  std::vector<function_callback_obj<void>> run;
  run.swap(list);
  for (const auto& callback : run) callback.Invoke();
}

}  // namespace

void CAppInitializer::AddInitCallback(function_callback* callback) {
  if (callback) Callbacks().init.emplace_back(callback);
}

void CAppInitializer::AddExitCallback(function_callback* callback) {
  if (callback) Callbacks().exit.emplace_back(callback);
}

CAppInitializer::CAppInitializer(HINSTANCE instance, HINSTANCE prevInstance, const char* cmdLine, int showCmd)
    : m_Instance(instance), m_PrevInstance(prevInstance), m_CmdLine(cmdLine ? cmdLine : ""), m_ShowCmd(showCmd) {
  _SplitCommandLine();
  g_Initializer = this;
  RunAndClear(Callbacks().init);
}

CAppInitializer::~CAppInitializer() {
  CThreadManager::GetInstance()->StopAll();
  RunAndClear(Callbacks().exit);
  // An initializer built later remains published when this older one goes.
  if (g_Initializer == this) g_Initializer = nullptr;
}

CAppInitializer* CAppInitializer::GetInstance() { return g_Initializer; }

std::string CAppInitializer::GetCommandLineArg(std::uint32_t index) {
  // A missing initializer or argument looks the same as an empty argument; GetCommandLineArgCount
  // tells them apart.
  if (g_Initializer == nullptr || index >= g_Initializer->m_Args.size()) return std::string();
  return g_Initializer->m_Args[index];
}

std::uint32_t CAppInitializer::GetCommandLineArgCount() {
  return g_Initializer ? static_cast<std::uint32_t>(g_Initializer->m_Args.size()) : 0;
}

void CAppInitializer::SetProcessCommandLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  ProcessCommandLine() = text;
}

std::string CAppInitializer::GetProcessCommandLine() {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  return ProcessCommandLine();
}

void CAppInitializer::PrepareProcessCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    if (i == 1) {
      struct stat st;
      // Only the first argument after the program name is tested. A directory becomes the game
      // folder and is dropped, so the later arguments move down by one; a file or a missing path
      // stays an ordinary argument.
      if (stat(argv[1], &st) == 0 && S_ISDIR(st.st_mode)) {
        File::SetGameFolder(argv[1]);
        continue;
      }
    }
    args.push_back(File::NativeToSjis(argv[i]));
  }
  SetProcessCommandLine(MakeCommandLine(args));
}

void CAppInitializer::_SplitCommandLine() { m_Args = SplitCommandLine(GetProcessCommandLine().c_str()); }

// Outside quotes each single space ends a token, so two spaces between a and b give a, an empty
// token and b, while one trailing space adds nothing.
std::vector<std::string> CAppInitializer::SplitCommandLine(const char* text) {
  std::vector<std::string> args;
  if (text == nullptr) return args;
  const std::string s = text;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] == '"') {
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) {  // never closed: the token keeps its opening quote
          args.push_back(s.substr(i));
          i = n;
          break;
        }
        if (s[j] == '"') {
          // A quote closes the token only before a space or at the end of the text. Others are
          // kept: "a"b c" becomes the one token a"b c.
          if (j + 1 >= n || s[j + 1] == ' ') {
            args.push_back(s.substr(i + 1, j - i - 1));
            i = j + 1;
            if (i < n) ++i;  // the one space after the closing quote
            break;
          }
          j += 2;  // the character after a non-closing quote is not examined
          continue;
        }
        ++j;
      }
    } else {
      std::size_t j = s.find(' ', i);
      if (j == std::string::npos) {
        args.push_back(s.substr(i));
        i = n;
      } else {
        args.push_back(s.substr(i, j - i));
        i = j + 1;
      }
    }
  }
  return args;
}

std::string CAppInitializer::MakeCommandLine(const std::vector<std::string>& args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    const std::string& a = args[i];
    // Quotes go around arguments that SplitCommandLine could otherwise drop or misread: an empty
    // one, one with a space, or one that begins with a quote.
    if (a.empty() || a.find(' ') != std::string::npos || a[0] == '"')
      text += '"' + a + '"';
    else
      text += a;
  }
  return text;
}

}  // namespace VeskGameSDK4th::Base
