// Existence tests for files and folders.
#pragma once

#include <string>

namespace VeskGameSDK4th::Base::File {

class CFindFile {
 public:
  CFindFile() = default;
  virtual ~CFindFile() = default;

  // True when a file or folder of exactly that name exists (names resolve as
  // for CFile; no wildcards: '*' and '?' are ordinary characters).
  static bool Exists(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool FolderExists(const std::string& path);
};

}  // namespace VeskGameSDK4th::Base::File
