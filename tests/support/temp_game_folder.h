// A fresh temporary folder made the game folder while it lives; removed with
// everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/pack_index.h"
#include "writers/temp_folder.h"

namespace vesk_test {

class TempGameFolder : public TempFolder {
 public:
  TempGameFolder() {
    if (path().empty()) ADD_FAILURE() << "no temporary folder";
    previous_ = VeskGameSDK4th::Base::File::GetGameFolder();
    VeskGameSDK4th::Base::File::SetGameFolder(path());
  }
  ~TempGameFolder() {
    VeskGameSDK4th::Base::File::SetGameFolder(previous_);
    VeskGameSDK4th::Base::File::FlushFolderCache();
    VeskGameSDK4th::Base::File::CPackIndex::FlushCache();
  }

  // Path of this machine for a '/'-separated name below the folder.
  std::string Native(const std::string& relative) const { return File(relative); }
  const std::string& Path() const { return path(); }

 private:
  std::string previous_;
};

}  // namespace vesk_test
