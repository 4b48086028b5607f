/*
 * Talks to the script tool through fixed offsets in a named shared block. Each access takes the
 * same path: Lock maps the view, bytes are read or written through GetView, and Unlock runs
 * whether or not Lock gave a view. A helper raises the alive flag as soon as it is built, attached
 * or not. Attach then decides from the command line whether the Notify calls and GetScriptName
 * touch the block at all, so it has to run before them.
 */
#include "talk/script_tool_helper.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/app_initializer.h"
#include "base/little_endian.h"
#include "base/singleton.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/sync.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {
// Not owned: the test that installs a helper keeps it alive and takes it out again.
std::atomic<CScriptToolHelper*> g_TestInstance{nullptr};
}  // namespace

CScriptToolInterface::CScriptToolInterface(std::string mappingName) : m_RequestedName(std::move(mappingName)) {}

CScriptToolInterface::~CScriptToolInterface() { Close(); }

bool CScriptToolInterface::Create() { return m_Mapping.Create(m_RequestedName, kBlockSize); }

bool CScriptToolInterface::Lock() {
  m_pView = static_cast<unsigned char*>(m_Mapping.Map());
  return m_pView != nullptr;
}

void CScriptToolInterface::Unlock() {
  m_Mapping.Unmap();
  m_pView = nullptr;
}

void CScriptToolInterface::Close() {
  m_Mapping.Close();
  m_pView = nullptr;
}

CScriptToolInterfaceClient::~CScriptToolInterfaceClient() {
  // Done here rather than in the base destructor, because the block must still be open when the
  // flag is cleared.
  if (Lock()) GetView()[kAliveOffset] = 0;
  Unlock();
  Close();
}

CScriptToolHelper* CScriptToolHelper::GetInstance() {
  if (CScriptToolHelper* helper = g_TestInstance.load()) return helper;
  return Base::CSingleton<CScriptToolHelper>::GetInstance();
}

void CScriptToolHelper::SetInstanceForTest(CScriptToolHelper* helper) { g_TestInstance.store(helper); }

CScriptToolHelper::CScriptToolHelper(std::string mappingName) : m_Client(std::move(mappingName)) {
  m_Client.Create();
  if (m_Client.Lock()) m_Client.GetView()[CScriptToolInterface::kAliveOffset] = 1;
  m_Client.Unlock();
}

CScriptToolHelper::~CScriptToolHelper() {
  // This body runs before m_Client is destroyed, so an attached tool finds both ended flags set
  // before the alive flag drops.
  if (m_Attached) {
    if (m_Client.Lock()) {
      m_Client.GetView()[CScriptToolInterface::kEndedOffset] = 1;
      m_Client.GetView()[CScriptToolInterface::kEndedOffset2] = 1;
    }
    m_Client.Unlock();
  }
  // The client's destructor marks the program gone.
}

void CScriptToolHelper::Attach() {
  m_Attached = false;
  m_LinkFailure.clear();
  if (Base::CAppInitializer::GetCommandLineArg(1) != kAttachArgument) return;
  // Set before the lock is tried and kept when it fails; the failure shows only in m_LinkFailure.
  m_Attached = true;
  if (m_Client.Lock()) {
    m_Client.GetView()[CScriptToolInterface::kAttachedOffset] = 1;
  } else {
    m_LinkFailure = _LinkFailureReason();
  }
  m_Client.Unlock();
}

// Finds the reason by trying the steps again in order: a block name, a path for the lock file,
// then opening that file. The first step that fails gives the text.
std::string CScriptToolHelper::_LinkFailureReason() const {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string noRuntime = runtime == nullptr || *runtime == '\0' ? "XDG_RUNTIME_DIR is not set, and " : "";
  if (m_Client.GetName().empty()) return "its shared block cannot be made";
  const std::string name = m_Client.GetName() + Base::File::CFileMapping::kMutexSuffix;
  const std::string lock = platform::NamedMutexPath(name.c_str());
  if (lock.empty()) return noRuntime + "there is no user folder for its lock";
  // Opening creates the lock file if it is absent. The descriptor is only a probe and is closed at
  // once; if it opens, what remains is that the lock cannot be taken.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return noRuntime + "its lock " + lock + " cannot be made (" + std::strerror(errno) + ")";
  ::close(fd);
  return "its lock " + lock + " cannot be taken";
}

void CScriptToolHelper::NotifyScriptToolPlayScript(const std::string& fileName) {
  if (!m_Attached) return;
  if (m_Client.Lock()) {
    // The field holds 259 bytes and the terminator; a longer name is cut
    // before a character, never inside a two-byte one.
    const std::size_t limit = CScriptToolInterface::kScriptNameSize - 1;
    // With 258 bytes copied, a two-byte character would need 260 and is left out, while a single
    // byte still fits as the 259th. A lone lead byte at the end of the name is dropped too.
    std::size_t n = 0;
    while (n < fileName.size() && fileName[n] != '\0') {
      const std::size_t width = platform::IsShiftJisLead(static_cast<unsigned char>(fileName[n])) ? 2 : 1;
      if (n + width > limit || n + width > fileName.size()) break;
      n += width;
    }
    unsigned char* field = m_Client.GetView() + CScriptToolInterface::kScriptNameOffset;
    std::memcpy(field, fileName.data(), n);
    // n is at most 259, so the terminator stays inside the 260-byte field and clear of the line
    // number at offset 264.
    field[n] = 0;
  }
  m_Client.Unlock();
}

void CScriptToolHelper::NotifyScriptToolLine(std::int32_t id) {
  if (!m_Attached) return;
  if (m_Client.Lock())
    Base::WriteLE32(m_Client.GetView() + CScriptToolInterface::kLineOffset, static_cast<std::uint32_t>(id));
  m_Client.Unlock();
}

std::string CScriptToolHelper::GetScriptName() {
  if (!m_Attached) return std::string();
  std::string name;
  if (m_Client.Lock()) {
    // The tool's text is read within its field even without a terminator.
    const char* field = reinterpret_cast<const char*>(m_Client.GetView() + CScriptToolInterface::kScriptNameOffset);
    // The text is copied while the block is still mapped; field points nowhere valid after Unlock.
    name.assign(field, strnlen(field, CScriptToolInterface::kScriptNameSize));
  }
  m_Client.Unlock();
  return name;
}

std::string CScriptToolHelper::GetCommandLineScript(int n) {
  // Without this test, -1 would wrap round to argument 1, the attach word itself, and -2 to
  // argument 0.
  if (n < 0) return std::string();
  return Base::CAppInitializer::GetCommandLineArg(static_cast<std::uint32_t>(n) + 2);
}

// The first script is argument 2, so it exists from a count of 3 on.
bool CScriptToolHelper::HasCommandLineScript() { return Base::CAppInitializer::GetCommandLineArgCount() > 2; }

void NotifyScriptToolPlayScript(const std::string& fileName) {
  CScriptToolHelper::GetInstance()->NotifyScriptToolPlayScript(fileName);
}

void NotifyScriptToolLine(std::int32_t id) { CScriptToolHelper::GetInstance()->NotifyScriptToolLine(id); }

}  // namespace VeskGameSDK4th::GameLibrary
