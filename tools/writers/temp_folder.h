// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

class TempFolder {
 public:
  // path() is empty when no folder could be made.
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

  // name is '/'-separated below the folder; folders are made as needed.
  bool Write(const std::string& name, const std::string& bytes) const;
  bool WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  // Nothing when the file cannot be read.
  std::vector<std::uint8_t> ReadBytes(const std::string& name) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace vesk_test
