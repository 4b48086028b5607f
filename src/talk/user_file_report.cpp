#include "talk/user_file_report.h"

#include <mutex>
#include <set>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/path_util.h"

namespace VeskGameSDK4th::GameLibrary {

void ReportDamagedUserFile(const std::string& what, const std::string& path, const std::string& consequence) {
  // A screen reads its slots again at every visit: a file is named once.
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(Base::File::GetGameFolder() + "|" + Base::File::TraceName(path)).second) return;
  }
  MakerTrace("vesk: warning: the %s %s is damaged; %s", what.c_str(), UserFileInWords(path).c_str(),
             consequence.c_str());
}

std::string UserFileInWords(const std::string& path) {
  return Base::UserFileName(path) + (Base::IsInUserFolder(path) ? " in the user folder" : "");
}

}  // namespace VeskGameSDK4th::GameLibrary
