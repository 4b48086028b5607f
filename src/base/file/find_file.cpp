#include "base/file/find_file.h"

#include "base/file/data_path.h"

namespace VeskGameSDK4th::Base::File {

bool CFindFile::Exists(const std::string& path) {
  std::string native;
  return ResolveExistingName(path, &native);
}

bool CFindFile::FileExists(const std::string& path) {
  std::string native;
  bool isFolder = false;
  return ResolveExistingName(path, &native, &isFolder) && !isFolder;
}

bool CFindFile::FolderExists(const std::string& path) {
  std::string native;
  bool isFolder = false;
  return ResolveExistingName(path, &native, &isFolder) && isFolder;
}

}  // namespace VeskGameSDK4th::Base::File
