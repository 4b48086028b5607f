// The link to the external script tool: a shared block that tells the tool
// the program is alive and whether it runs under the tool.
#pragma once

#include <string>

#include "base/mutex.h"
#include "platform/win32/shared_memory.h"

namespace VeskGameSDK4th::GameLibrary {

class CScriptToolHelper {
 public:
  static constexpr const char* kMappingName = "ScriptToolInterfaceShareMapping";
  static constexpr std::size_t kBlockSize = 544;

  static CScriptToolHelper* GetInstance();

  CScriptToolHelper();
  virtual ~CScriptToolHelper();
  CScriptToolHelper(const CScriptToolHelper&) = delete;
  CScriptToolHelper& operator=(const CScriptToolHelper&) = delete;

  // Argument 1 "SCRIPT_TOOL_EXECUTE": marks the block attached.
  void Attach();
  bool IsAttached() const { return m_Attached; }

 private:
  unsigned char* _Lock();
  void _Unlock();

  platform::SharedMemory m_Mapping;
  VeskGameSDK4th::Base::CMutexSection m_Mutex;
  bool m_Locked = false;
  bool m_Attached = false;
};

}  // namespace VeskGameSDK4th::GameLibrary
