// A talk script written in its text form, compiled into a test's game folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talk/talk_script_compiler.h"
#include "writers/talk_script_writer.h"
#include "writers/temp_folder.h"

namespace vesk_test {

// `name` is the game's own ('\' between folders); a source that does not
// compile fails the test.
inline void WriteCompiledTalkScript(const TempFolder& folder, const std::string& name, const std::string& source) {
  std::vector<VeskGameSDK4th::GameLibrary::TALK_COMMAND> commands;
  std::string error;
  ASSERT_TRUE(VeskGameSDK4th::GameLibrary::CompileTalkScript(source, &commands, &error)) << error;
  std::string path = name;
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  ASSERT_TRUE(folder.WriteBytes(path, VeskGameSDK4th::GameLibrary::WriteTalkScript(commands))) << path;
}

}  // namespace vesk_test
