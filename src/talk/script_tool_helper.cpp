#include "talk/script_tool_helper.h"

#include "base/app_initializer.h"

namespace VeskGameSDK4th::GameLibrary {
namespace {
constexpr std::size_t kAliveOffset = 1;
constexpr std::size_t kAttachedOffset = 268;
constexpr std::size_t kEndedOffset = 269;
constexpr std::size_t kEndedOffset2 = 542;
}  // namespace

CScriptToolHelper* CScriptToolHelper::GetInstance() {
  static CScriptToolHelper instance;
  return &instance;
}

CScriptToolHelper::CScriptToolHelper() {
  m_Mapping.Create(kMappingName, kBlockSize);
  if (unsigned char* block = _Lock()) block[kAliveOffset] = 1;
  _Unlock();
}

CScriptToolHelper::~CScriptToolHelper() {
  if (m_Attached) {
    if (unsigned char* block = _Lock()) {
      block[kEndedOffset] = 1;
      block[kEndedOffset2] = 1;
    }
    _Unlock();
  }
  if (unsigned char* block = _Lock()) block[kAliveOffset] = 0;
  _Unlock();
  m_Mapping.Close();
}

unsigned char* CScriptToolHelper::_Lock() {
  _Unlock();
  if (!m_Mapping.IsOpen()) return nullptr;
  m_Locked = m_Mutex.Enter((std::string(kMappingName) + "MutexName").c_str());
  return static_cast<unsigned char*>(m_Mapping.Map());
}

void CScriptToolHelper::_Unlock() {
  m_Mapping.Unmap();
  if (m_Locked) m_Mutex.Leave();
  m_Locked = false;
}

void CScriptToolHelper::Attach() {
  m_Attached = false;
  if (Base::CAppInitializer::GetCommandLineArg(1) != "SCRIPT_TOOL_EXECUTE") return;
  unsigned char* block = _Lock();
  if (block) {
    block[kAttachedOffset] = 1;
    m_Attached = true;
  }
  _Unlock();
}

}  // namespace VeskGameSDK4th::GameLibrary
