// A game folder needs a story script that loads before the program plays it:
// the smallest one, a script without commands. (Header only: users link the
// talk library.)
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "talk/talk_script_writer.h"

namespace vesk_test {

// Leaves a first episode the test wrote itself as it is.
inline void WritePlayableStory(const std::string& gameFolder) {
  if (std::filesystem::exists(gameFolder + "/scr/ep_08_00_00.txt")) return;
  std::filesystem::create_directories(gameFolder + "/scr");
  const auto bytes = VeskGameSDK4th::GameLibrary::WriteTalkScript({});
  std::ofstream(gameFolder + "/scr/ep_08_00_00.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vesk_test
