// Where the talk script that runs on this thread stands, so that what a
// command asks for and cannot have (a missing picture, sound or script, a
// message that does not fit) is traced with the script and the command.
#pragma once

#include <cstddef>
#include <string>

#include "gamebase/texture_pool.h"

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
  // "scr\a.txt, command 7 (LoadBg)" while a command runs, else empty.
  static std::string Where();

 private:
  std::string m_Text;
  std::string m_Where;
  const CScriptPlace* m_Outer;
  // A picture the command cannot load is named with the script and command.
  GameBase::CTexturePool::CRequester m_Requester;
};

// One line on stderr and in the log for the game's maker: "vesk: " and the
// running command's place, then the text ("vesk: scr\a.txt, command 7
// (PlayBGM): cannot play the music bgm\x.ogg: it is missing").
void TalkMakerTrace(const std::string& text);

}  // namespace VeskGameSDK4th::GameLibrary
