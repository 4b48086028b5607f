// A stand-in for the process that shows a message box, where no display can
// show one: a shell script in a test's folder, made the box's program while
// it lives. It writes its arguments (each ended by a NUL) to "box.args" and
// its process id to "box.pid", then runs the body (`echo 6 >&3` answers Yes,
// `exec sleep 30` keeps the box open).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "support/wait_for.h"
#include "writers/temp_folder.h"

namespace vesk_test {

class MessageBoxStandIn {
 public:
  MessageBoxStandIn(const TempFolder& folder, const std::string& body) : folder_(folder) {
    folder_.Write("box.sh", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + folder_.File("box.args") + "\"\necho $$ > \"" +
                                folder_.File("box.pid.part") + "\"\nmv \"" + folder_.File("box.pid.part") + "\" \"" +
                                folder_.File("box.pid") + "\"\n" + body + "\n");
    std::filesystem::permissions(folder_.File("box.sh"), std::filesystem::perms::owner_all);
    platform::SetMessageBoxProgram(folder_.File("box.sh"));
  }
  ~MessageBoxStandIn() { platform::SetMessageBoxProgram(""); }
  MessageBoxStandIn(const MessageBoxStandIn&) = delete;
  MessageBoxStandIn& operator=(const MessageBoxStandIn&) = delete;

  // The box's process once it started, else 0.
  pid_t Pid() const {
    pid_t pid = 0;
    std::ifstream(folder_.File("box.pid")) >> pid;
    return pid;
  }
  pid_t WaitForPid() const {
    pid_t pid = 0;
    WaitFor([&] { return (pid = Pid()) != 0; });
    return pid;
  }
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args;
    std::istringstream in(folder_.Read("box.args"));
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
  }

 private:
  const TempFolder& folder_;
};

// Whether a process is gone: reaped, or ended and waiting for its reaper.
inline bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

}  // namespace vesk_test
