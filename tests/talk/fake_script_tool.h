// The tool's side of the script-tool block, on a block name of its own so
// that parallel test runs never share one; an attached link can be installed
// as the process's link while it lives.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/app_initializer.h"
#include "base/little_endian.h"
#include "platform/win32/shared_memory.h"
#include "talk/script_tool_helper.h"

namespace talk_test {

inline std::string UniqueToolMappingName() {
  static std::atomic<int> counter{0};
  return "vesk_test_script_tool_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

class FakeScriptTool {
 public:
  FakeScriptTool() : name_(UniqueToolMappingName()) {
    if (block_.Create(name_, VeskGameSDK4th::GameLibrary::CScriptToolInterface::kBlockSize))
      view_ = static_cast<unsigned char*>(block_.Map());
  }
  ~FakeScriptTool() {
    block_.Close();
    platform::SharedMemory::Remove(name_);
  }
  FakeScriptTool(const FakeScriptTool&) = delete;
  FakeScriptTool& operator=(const FakeScriptTool&) = delete;

  const std::string& Name() const { return name_; }
  bool Ok() const { return view_ != nullptr; }
  unsigned char Byte(std::size_t offset) const { return view_[offset]; }
  std::int32_t Line() const {
    return static_cast<std::int32_t>(VeskGameSDK4th::Base::ReadLE32(
        view_ + VeskGameSDK4th::GameLibrary::CScriptToolInterface::kLineOffset));
  }
  // The name field as bytes up to its terminator (all 260 without one).
  std::string ScriptName() const {
    const char* p = reinterpret_cast<const char*>(
        view_ + VeskGameSDK4th::GameLibrary::CScriptToolInterface::kScriptNameOffset);
    return std::string(p, strnlen(p, VeskGameSDK4th::GameLibrary::CScriptToolInterface::kScriptNameSize));
  }
  // Writes the field as the tool does; `terminate` false fills all of it.
  void WriteScriptName(const std::string& name, bool terminate = true) {
    unsigned char* p = view_ + VeskGameSDK4th::GameLibrary::CScriptToolInterface::kScriptNameOffset;
    std::memcpy(p, name.data(), name.size());
    if (terminate) p[name.size()] = 0;
  }

 private:
  std::string name_;
  platform::SharedMemory block_;
  unsigned char* view_ = nullptr;
};

// An initializer whose command line is the given one (program first).
class CommandLine {
 public:
  explicit CommandLine(const std::string& text) {
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine(text);
    init_ = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
  }
  ~CommandLine() {
    init_.reset();
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("");
  }

 private:
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> init_;
};

// A link on a fake tool's block, installed as the process's link while it
// lives, so that commands never touch the real block.
class InstalledScriptTool {
 public:
  InstalledScriptTool() : helper_(tool_.Name()) {
    VeskGameSDK4th::GameLibrary::CScriptToolHelper::SetInstanceForTest(&helper_);
  }
  ~InstalledScriptTool() { VeskGameSDK4th::GameLibrary::CScriptToolHelper::SetInstanceForTest(nullptr); }
  InstalledScriptTool(const InstalledScriptTool&) = delete;
  InstalledScriptTool& operator=(const InstalledScriptTool&) = delete;

  // Attaches when the command line says so.
  bool Attach() {
    helper_.Attach();
    return helper_.IsAttached();
  }
  const FakeScriptTool& Tool() const { return tool_; }

 private:
  FakeScriptTool tool_;
  VeskGameSDK4th::GameLibrary::CScriptToolHelper helper_;
};

}  // namespace talk_test
