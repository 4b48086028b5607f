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

namespace vesk_test {

class TempGameFolder {
 public:
  TempGameFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_test_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
    previous_ = VeskGameSDK4th::Base::File::GetGameFolder();
    VeskGameSDK4th::Base::File::SetGameFolder(path_);
  }
  ~TempGameFolder() {
    VeskGameSDK4th::Base::File::SetGameFolder(previous_);
    VeskGameSDK4th::Base::File::FlushFolderCache();
    VeskGameSDK4th::Base::File::CPackIndex::FlushCache();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempGameFolder(const TempGameFolder&) = delete;
  TempGameFolder& operator=(const TempGameFolder&) = delete;

  // Path of this machine for a '/'-separated name below the folder.
  std::string Native(const std::string& relative) const { return path_ + "/" + relative; }
  const std::string& Path() const { return path_; }

  // Writes a file (folders created as needed).
  void Write(const std::string& relative, const std::string& bytes) const {
    WriteBytes(relative, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  void WriteBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    std::filesystem::path p = Native(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Read(const std::string& relative) const {
    auto b = ReadBytes(relative);
    return std::string(b.begin(), b.end());
  }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace vesk_test
