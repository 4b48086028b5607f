/*
 * Gives a test its own folder, made in the constructor and deleted with its contents in the
 * destructor. The file methods turn names into paths below it and pass them to the whole-file
 * helpers.
 */
#include "writers/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "writers/read_file.h"

namespace vesk_test {

TempFolder::TempFolder() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "vesk_test_XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::File(const std::string& name) const { return path_ + "/" + name; }

bool TempFolder::Write(const std::string& name, const std::string& bytes) const {
  return WriteBytes(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool TempFolder::WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  const std::filesystem::path path = File(name);
  std::error_code ec;
  // Errors here are not checked: if the folder is missing, the write below fails and returns
  // false.
  std::filesystem::create_directories(path.parent_path(), ec);
  // A new file, never written through a link that a placed game folder may share.
  std::filesystem::remove(path, ec);
  return vesk_test::WriteBytes(path.string(), bytes);
}

std::vector<std::uint8_t> TempFolder::ReadBytes(const std::string& name) const {
  return vesk_test::ReadBytes(File(name));
}

std::string TempFolder::Read(const std::string& name) const {
  std::string out;
  ReadFile(File(name), &out);
  return out;
}

}  // namespace vesk_test
