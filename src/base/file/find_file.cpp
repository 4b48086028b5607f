/*
 * Lists the entries of one folder whose names match a wildcard pattern, and answers whether an
 * exact path exists. FindFirst splits off the last part of the path as the pattern, resolves the
 * rest to a real folder, and collects and sorts the matches; they stay in m_Found until Close or
 * the next search. The static queries touch no search state and leave the name lookup to
 * ResolveExistingName.
 */
#include "base/file/find_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/file/data_path.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::File {

namespace {

// Both sides already folded to lower-case ASCII. '*' and '?' never occur as
// the second byte of a Shift-JIS character, so bytes can be compared as
// they stand; '?' stands for one character, that is both bytes of a pair.
bool Matches(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n) {
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      // Tries every tail of the name, the empty one included, against the rest of the pattern. For
      // "*.txt" and "a.txt", k = 0 fails on 'a' and k = 1 matches. Stepping by whole characters
      // keeps a tail from starting inside a two-byte pair.
      for (std::size_t k = n; k <= name.size();) {
        if (Matches(pattern, p + 1, name, k)) return true;
        if (k == name.size()) break;
        k += platform::IsShiftJisLead(static_cast<unsigned char>(name[k])) && k + 1 < name.size() ? 2 : 1;
      }
      return false;
    }
    if (n >= name.size()) return false;
    const std::size_t width =
        platform::IsShiftJisLead(static_cast<unsigned char>(name[n])) && n + 1 < name.size() ? 2 : 1;
    if (c == '?') {
      n += width;
      ++p;
      continue;
    }
    // If the pattern has one byte left against a two-byte character, compare sees unequal lengths
    // and reports a mismatch, so p never passes the end.
    if (pattern.compare(p, width, name, n, width) != 0) return false;
    p += width;
    n += width;
  }
  return n == name.size();
}

}  // namespace

bool CFindFile::FindFirst(const std::string& path, FIND_DATA* findData) {
  Close();
  const DataPath full = MakeDataPath(path);
  if (full.Empty()) return false;
  const std::string pattern = platform::ShiftJisToLowerAscii(full.sjis.back());
  std::string folder;
  bool isFolder = false;
  if (!ResolveExisting(full.Parent(), &folder, &isFolder) || !isFolder) return false;
  // With an error code the iterator does not throw when the folder cannot be opened; the loop is
  // then empty and the search ends as not found.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = NativeToSjis(entry.path().filename().string());
    if (!Matches(pattern, 0, platform::ShiftJisToLowerAscii(name), 0)) continue;
    std::error_code kindError;
    m_Found.push_back(FIND_DATA{name, entry.is_directory(kindError)});
  }
  if (m_Found.empty()) return false;
  // Directory order is unspecified, so sorting fixes which match comes first. The order is by byte
  // and heeds case: "B" comes before "a".
  std::sort(m_Found.begin(), m_Found.end(),
            [](const FIND_DATA& a, const FIND_DATA& b) { return a.fileName < b.fileName; });
  m_Open = true;
  if (findData) *findData = m_Found.front();
  return true;
}

void CFindFile::Close() {
  m_Found.clear();
  m_Open = false;
}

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
