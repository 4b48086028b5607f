#include "talk/user_file_report.h"

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/path_util.h"

namespace VeskGameSDK4th::GameLibrary {

void ReportDamagedUserFile(const std::string& what, const std::string& path, const std::string& consequence) {
  // A screen reads its slots again at every visit: a file is named once.
  if (!FirstReportOf("damaged user file\n" + Base::File::TraceName(path))) return;
  MakerTrace("vesk: warning: the %s %s is damaged; %s", what.c_str(), Base::UserFileInWords(path).c_str(),
             consequence.c_str());
}

}  // namespace VeskGameSDK4th::GameLibrary
