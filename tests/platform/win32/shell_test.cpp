/*
 * Checks which requests ShellExecuteA hands to the desktop's opener, and how folder paths and
 * names are converted between native UTF-8 with slashes and Shift-JIS with backslashes.
 * LaunchRecorder replaces the process launcher, so the ShellExecute tests start nothing and can
 * inspect the argument list. EnvVar changes the environment for one scope, which lets the data
 * folder be computed from known values.
 */
#include "platform/win32/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/native_path.h"

namespace {

// Records what would be started instead of starting it.
class LaunchRecorder {
 public:
  explicit LaunchRecorder(bool starts = true) {
    // The closure holds this object's address, so the recorder must stay where it was built and
    // must remove the launcher when it is destroyed.
    platform::SetProcessLauncher([this, starts](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return starts;
    });
  }
  ~LaunchRecorder() { platform::SetProcessLauncher(nullptr); }
  std::vector<std::vector<std::string>> launched;
};

// The HINSTANCE is really a number: above 32 means success, anything else is an error code.
std::uintptr_t Code(HINSTANCE h) { return reinterpret_cast<std::uintptr_t>(h); }

TEST(ShellExecute, WebAddressesGoToTheOpenerAsOneArgument) {
  LaunchRecorder recorder;
  // The shell's special characters must arrive unchanged inside a single argument, with no shell
  // to interpret them.
  const char* address = "https://example.com/a?b=1&c=$(id);x|y";
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, address, nullptr, nullptr, 1)), 32u);
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "HTTP://example.com", "", "", 1)), 32u);
  ASSERT_EQ(recorder.launched.size(), 2u);
  EXPECT_EQ(recorder.launched[0], (std::vector<std::string>{"xdg-open", address}));
  EXPECT_EQ(recorder.launched[1], (std::vector<std::string>{"xdg-open", "HTTP://example.com"}));
}

TEST(ShellExecute, RefusesEverythingElseWithoutStartingAnything) {
  LaunchRecorder recorder;
  // The last three addresses are acceptable in themselves, so the verb or the parameters alone
  // cause the refusal.
  const struct {
    const char* verb;
    const char* file;
    const char* parameters;
  } cases[] = {
      {nullptr, "file:///etc/passwd", nullptr},
      {nullptr, "/usr/bin/xterm", nullptr},
      {nullptr, "javascript:alert(1)", nullptr},
      {nullptr, "http://", nullptr},
      {nullptr, "http://a b", nullptr},
      {nullptr, "http://a\nb", nullptr},
      {nullptr, "-http://a", nullptr},
      {nullptr, "", nullptr},
      {nullptr, nullptr, nullptr},
      {"edit", "http://example.com", nullptr},
      {"runas", "http://example.com", nullptr},
      {nullptr, "http://example.com", "--new-window"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, nullptr, 1)),
              static_cast<std::uintptr_t>(SE_ERR_NOASSOC))
        << (c.file ? c.file : "(null)");
  EXPECT_TRUE(recorder.launched.empty());
}

TEST(ShellExecute, AnOpenerThatCannotStartIsAFailure) {
  LaunchRecorder recorder(false);
  // A failed start has its own code, distinct from the SE_ERR_NOASSOC given for refused requests.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, nullptr, "http://example.com", nullptr, nullptr, 1)),
            static_cast<std::uintptr_t>(SE_ERR_FNF));
}

// Sets or removes an environment variable for one test.
class EnvVar {
 public:
  // Only the pointer to the name is kept, so it must outlive the object, as a literal does. The
  // old value is copied before setenv can invalidate what getenv returned.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    // An empty optional means the variable was unset, which is not the same as set to an empty
    // string.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string AppData() {
  // The filler would show up in the result if the call succeeded without writing a path.
  char path[MAX_PATH] = "junk";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return "(failed)";
  return path;
}

TEST(AppDataFolder, FollowsTheDataHomeInTheEnginesForm) {
  {
    EnvVar xdg("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(AppData(), "\\data\\home");
  }
  {
    // A relative data home is passed over in favour of HOME plus ".local/share".
    EnvVar xdg("XDG_DATA_HOME", "relative/is/ignored");
    EnvVar home("HOME", "/home/player");
    EXPECT_EQ(AppData(), "\\home\\player\\.local\\share");
  }
  {
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    // The character's second Shift-JIS byte is 0x5C, the same as a backslash, and a real separator
    // follows it.
    EnvVar home("HOME", "/home/\xE8\xA1\xA8");  // "表" in UTF-8
    EXPECT_EQ(AppData(), "\\home\\\x95\x5C\\.local\\share");
  }
  {
    // 301 characters do not fit in MAX_PATH (260), so the call fails rather than cutting the path
    // short.
    EnvVar xdg("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str());
    EXPECT_EQ(AppData(), "(failed)");
  }
  char path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
}

TEST(NativePath, SeparatorsAndEncodingAtTheEdge) {
  std::string native, engine;
  // The 0x5C inside the two-byte character must survive while the backslashes around it become
  // slashes.
  ASSERT_TRUE(platform::EnginePathToNative("save\\\x95\x5C\\a.sav", &native));
  EXPECT_EQ(native, "save/\xE8\xA1\xA8/a.sav");
  ASSERT_TRUE(platform::NativePathToEngine(native, &engine));
  EXPECT_EQ(engine, "save\\\x95\x5C\\a.sav");
  EXPECT_FALSE(platform::EnginePathToNative("bad\x85\x20", &native));  // not Shift-JIS
}

}  // namespace
