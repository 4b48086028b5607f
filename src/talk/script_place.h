// Where the talk script that runs on this thread stands, so that what a
// command asks for and cannot have (a missing picture, sound or script, a
// message that does not fit) is traced with the script and the command.
#pragma once

#include <cstddef>
#include <string>

namespace VeskGameSDK4th::GameLibrary {

class CScriptPlace {
 public:
  // Marks the command at index (from 0, in file order) of the script as the
  // one running on this thread, until destroyed; places nest.
  CScriptPlace(const std::string& script, std::size_t index, int code);
  ~CScriptPlace();
  CScriptPlace(const CScriptPlace&) = delete;
  CScriptPlace& operator=(const CScriptPlace&) = delete;

  // " (scr\a.txt, command 7: LoadBg)" while a command runs on this thread,
  // else empty. Commands count from 1, as `talkc --dump` lists them.
  static std::string Suffix();

 private:
  std::string m_Text;
  const CScriptPlace* m_Outer;
};

}  // namespace VeskGameSDK4th::GameLibrary
