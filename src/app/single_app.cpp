#include "app/single_app.h"

#include "base/app_initializer.h"
#include "base/file/data_path.h"
#include "base/string_util.h"
#include "platform/win32/sync.h"

using namespace VeskGameSDK4th::Base;

CSingleApp::~CSingleApp() { Close(); }

void CSingleApp::Close() {
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = nullptr;
}

std::string CSingleApp::MutexNameOf(const std::string& path) {
  std::string name = path.substr(0, MAX_PATH);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;  // the second byte of a pair is never a separator or a letter
      continue;
    }
    if (name[i] == '\\') name[i] = '/';
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }
  return name;
}

void CSingleApp::_Create() {
  Close();
  // The program's path is that of the game folder's program: two copies of
  // one game folder share it, other games do not.
  std::string program = CAppInitializer::GetCommandLineArg(0);
  std::size_t slash = program.find_last_of("\\/");
  if (slash != std::string::npos) program = program.substr(slash + 1);
  std::string name = MutexNameOf(File::NativeToSjis(File::GetGameFolder()) + "\\" + program);
  m_hMutex = CreateMutexA(nullptr, TRUE, name.c_str());
  // Without a lock file (no folder of the user's to hold it) the game plays
  // unguarded rather than not at all.
  m_FirstInstance = m_hMutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}
