// The link to the external script tool: a shared block that tells the tool
// the program is alive, which script it plays and which command it runs, and
// from which it reads the script the tool asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file/file_mapping.h"

namespace VeskGameSDK4th::GameLibrary {

// The named block and the named mutex that orders the program's accesses
// against the tool's. The view is only mapped between Lock and Unlock.
class CScriptToolInterface {
 public:
  static constexpr const char* kMappingName = "ScriptToolInterfaceShareMapping";
  static constexpr const char* kMutexSuffix = VeskGameSDK4th::Base::File::CFileMapping::kMutexSuffix;
  static constexpr std::size_t kBlockSize = 544;

  // Offsets in the block.
  static constexpr std::size_t kAliveOffset = 1;
  static constexpr std::size_t kScriptNameOffset = 4;
  static constexpr std::size_t kScriptNameSize = 260;
  static constexpr std::size_t kLineOffset = 264;
  static constexpr std::size_t kAttachedOffset = 268;
  static constexpr std::size_t kEndedOffset = 269;
  static constexpr std::size_t kEndedOffset2 = 542;

  // Tests give a name of their own so that parallel runs do not meet.
  explicit CScriptToolInterface(std::string mappingName = kMappingName);
  virtual ~CScriptToolInterface();
  CScriptToolInterface(const CScriptToolInterface&) = delete;
  CScriptToolInterface& operator=(const CScriptToolInterface&) = delete;

  // Closes any previous block, then creates or opens the named one.
  bool Create();
  // Takes the named mutex and maps the block; true when a view is mapped.
  bool Lock();
  void Unlock();
  void Close();

  // The mapped view while locked, else null.
  unsigned char* GetView() const { return m_pView; }
  // The name of the block created, empty before that.
  const std::string& GetName() const { return m_Mapping.GetName(); }

 private:
  VeskGameSDK4th::Base::File::CFileMapping m_Mapping;
  std::string m_RequestedName;
  unsigned char* m_pView = nullptr;
};

// The program's side: gone from the block when destroyed.
class CScriptToolInterfaceClient : public CScriptToolInterface {
 public:
  using CScriptToolInterface::CScriptToolInterface;
  ~CScriptToolInterfaceClient() override;
};

class CScriptToolHelper {
 public:
  static constexpr const char* kAttachArgument = "SCRIPT_TOOL_EXECUTE";

  // The process's link, built on first use (or the one a test installed).
  static CScriptToolHelper* GetInstance();
  // Replaces the process's link for a test; null gives the built one back.
  static void SetInstanceForTest(CScriptToolHelper* helper);

  explicit CScriptToolHelper(std::string mappingName = CScriptToolInterface::kMappingName);
  virtual ~CScriptToolHelper();
  CScriptToolHelper(const CScriptToolHelper&) = delete;
  CScriptToolHelper& operator=(const CScriptToolHelper&) = delete;

  // Argument 1 "SCRIPT_TOOL_EXECUTE": marks the block attached. The program
  // plays as the tool asks also when the block cannot be reached (its lock
  // has no folder, say): the scripts named on the command line still play.
  void Attach();
  bool IsAttached() const { return m_Attached; }
  // Why the tool's block cannot be reached while attached; "" when it can.
  const std::string& GetLinkFailure() const { return m_LinkFailure; }

  // While attached: the script now playing (at most 259 bytes are kept, never
  // half a character) and the id of the command now running.
  void NotifyScriptToolPlayScript(const std::string& fileName);
  void NotifyScriptToolLine(std::int32_t id);

  // While attached, the script name the tool wrote into the block; else "".
  std::string GetScriptName();
  std::string GetScriptFileName() { return GetScriptName(); }

  // Scripts given on the command line after "SCRIPT_TOOL_EXECUTE": argument
  // n + 2, and whether there is any.
  static std::string GetCommandLineScript(int n);
  static bool HasCommandLineScript();
  static bool HasCommandLineScripts() { return HasCommandLineScript(); }

 private:
  // The reason the block's lock cannot be had.
  std::string _LinkFailureReason() const;

  CScriptToolInterfaceClient m_Client;
  bool m_Attached = false;
  std::string m_LinkFailure;
};

// The process's link, as the talk manager and the command step report to it.
void NotifyScriptToolPlayScript(const std::string& fileName);
void NotifyScriptToolLine(std::int32_t id);

}  // namespace VeskGameSDK4th::GameLibrary
