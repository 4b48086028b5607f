/*
 * Keeps the list of fuzz targets and gives them a temporary game folder on disk, one per process.
 * A run can empty that folder with Reset, which also points the game's file code at it, and then
 * put its input there with Write. The folder itself goes at normal process exit.
 */
#include "fuzz_target.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/file/data_path.h"
#include "base/file/pack_index.h"

namespace vesk_fuzz {

// Built on the first call, so static initialisers in other files can use the list whatever their
// order.
std::vector<Target>& Targets() {
  static std::vector<Target> targets;
  return targets;
}

const Target* FindTarget(const std::string& name) {
  // The result points into the vector, so adding a target later may leave it dangling.
  for (const Target& t : Targets())
    if (name == t.name) return &t;
  return nullptr;
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

namespace {

std::string g_FolderToRemove;

void RemoveFolder() {
  std::error_code ec;
  if (!g_FolderToRemove.empty()) std::filesystem::remove_all(g_FolderToRemove, ec);
}

}  // namespace

GameFolder::GameFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_fuzz_XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string.
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  m_Path = tmpl;
  // An atexit handler takes no arguments, so the path reaches it through this global.
  g_FolderToRemove = m_Path;
  std::atexit(RemoveFolder);
}

GameFolder& GameFolder::Get() {
  static GameFolder* folder = new GameFolder();  // lives until exit, removed by atexit
  return *folder;
}

void GameFolder::Reset() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(m_Path, ec))
    std::filesystem::remove_all(entry.path(), ec);
  VeskGameSDK4th::Base::File::SetGameFolder(m_Path);
  // Cached lookups could otherwise still describe the files just deleted.
  VeskGameSDK4th::Base::File::FlushFolderCache();
  VeskGameSDK4th::Base::File::CPackIndex::FlushCache();
}

void GameFolder::Write(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::filesystem::path p = m_Path + "/" + name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string SourceDir() { return VESK_SOURCE_DIR; }

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // Directory order is unspecified; sorting makes it repeatable. An unreadable folder gives an
  // empty list.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vesk_fuzz
