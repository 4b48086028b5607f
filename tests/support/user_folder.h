// A temporary game folder that also holds the user folder ($XDG_DATA_HOME
// points inside it while it lives), so tests that save settings or slots
// never meet each other's files.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "support/temp_game_folder.h"

namespace vesk_test {

class UserFolder : public TempGameFolder {
 public:
  UserFolder() {
    if (const char* old = getenv("XDG_DATA_HOME")) old_ = old;
    home_ = Path() + "/home";
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }
  ~UserFolder() {
    if (old_) {
      setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
 private:
  std::string home_;
  std::optional<std::string> old_;
};

}  // namespace vesk_test
