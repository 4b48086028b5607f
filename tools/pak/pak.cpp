// pak: makes, lists and unpacks ".pak" archives.
//   pak create [--force] ARCHIVE FOLDER
//                                 a "VESKPACK4A" archive of everything below FOLDER
//                                 (an existing ARCHIVE is replaced only with --force)
//   pak create-single [--force] FILE
//                                 the "VESKPACK4S" archive of FILE, beside it
//   pak list ARCHIVE              entry names with stored and unpacked sizes
//   pak extract [--force] ARCHIVE FOLDER
//                                 every entry into FOLDER
// Without --force no existing file is written over.
// Listing and unpacking read through the engine's own archive readers, so a
// damaged archive shows here as the game would see it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debug_window.h"
#include "base/file/data_path.h"
#include "base/file/pack_index.h"
#include "base/file/whole_file.h"
#include "platform/win32/shift_jis.h"
#include "writers/pack_writer.h"
#include "writers/read_file.h"

namespace fs = std::filesystem;
using namespace VeskGameSDK4th::Base::File;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pak create [--force] ARCHIVE FOLDER\n"
               "       pak create-single [--force] FILE\n"
               "       pak list ARCHIVE\n"
               "       pak extract [--force] ARCHIVE FOLDER\n"
               "Without --force no existing file is replaced.\n");
  return 2;
}

// True when path lies at or below folder (both made absolute, "." and ".."
// and symbolic links of existing parts resolved).
bool IsInside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(fs::absolute(folder), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

int Create(const std::string& archive, const std::string& folder, bool force) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "pak: %s is not a folder\n", folder.c_str());
    return 1;
  }
  // The archive would pack itself, or be written over a file being packed.
  if (IsInside(archive, folder)) {
    std::fprintf(stderr, "pak: the archive %s must not be inside the folder %s\n", archive.c_str(),
                 folder.c_str());
    return 1;
  }
  if (fs::exists(fs::symlink_status(archive, ec)) && !force) {
    std::fprintf(stderr, "pak: %s already exists (use --force to replace it)\n", archive.c_str());
    return 1;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // The same file by another name (a hard or symbolic link in the folder).
    if (fs::equivalent(it->path(), archive, ec)) {
      std::fprintf(stderr, "pak: the archive %s is the file %s in the folder\n", archive.c_str(),
                   it->path().c_str());
      return 1;
    }
    ec.clear();
    files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "pak: cannot list %s\n", folder.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  CFolderPackWriter writer;
  for (const fs::path& file : files) {
    std::string name;
    for (const auto& part : fs::relative(file, folder)) {
      if (!name.empty()) name += '\\';
      name += NativeToSjis(part.string());
    }
    std::vector<std::uint8_t> bytes;
    if (!vesk_test::ReadFile(file.string(), &bytes) || bytes.size() > 0xFFFFFFFFu ||
        !writer.Add(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
      std::fprintf(stderr, "pak: cannot add %s\n", file.c_str());
      return 1;
    }
  }
  std::vector<std::uint8_t> out;
  if (!writer.Build(&out) || !WriteWholeFile(fs::absolute(archive).string(), out)) {
    std::fprintf(stderr, "pak: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

int CreateSingle(const std::string& file, bool force) {
  fs::path path = fs::absolute(file);
  std::vector<std::uint8_t> bytes;
  if (!fs::is_regular_file(path) || !vesk_test::ReadFile(path.string(), &bytes) || bytes.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "pak: cannot read %s\n", file.c_str());
    return 1;
  }
  const std::string name = NativeToSjis(path.filename().string());
  std::vector<std::uint8_t> out;
  fs::path archive = path.parent_path() / SjisToNative(SingleFilePackName(name));
  if (Exists(archive) && !force) {
    std::fprintf(stderr, "pak: %s already exists (use --force to replace it)\n", archive.c_str());
    return 1;
  }
  if (!BuildSinglePack(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &out) ||
      !WriteWholeFile(archive.string(), out)) {
    std::fprintf(stderr, "pak: cannot write %s\n", archive.c_str());
    return 1;
  }
  std::printf("%s\n", archive.c_str());
  return 0;
}

std::shared_ptr<const CPackIndex> OpenIndex(const std::string& archive) {
  std::string path = fs::absolute(archive).string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(stderr, "pak: %s: %s\n", archive.c_str(),
                 fs::exists(path, ec) ? "not a file" : "no such file");
    return nullptr;
  }
  char magic[kPackMagicSize] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(magic, sizeof magic);
  bool single = in && std::memcmp(magic, kSinglePackMagic, kPackMagicSize) == 0;
  auto index = CPackIndex::Read(path, single ? CPackIndex::Kind::Single : CPackIndex::Kind::Folder);
  if (!index)
    std::fprintf(stderr, "pak: %s is no usable archive: %s\n", archive.c_str(), LastPackProblem().c_str());
  else if (!LastPackProblem().empty())
    std::fprintf(stderr, "pak: %s: %s; the entries after it are left out\n", archive.c_str(),
                 LastPackProblem().c_str());
  return index;
}

int List(const std::string& archive) {
  auto index = OpenIndex(archive);
  if (!index) return 1;
  std::printf("stored\tunpacked\tname\n");
  int failures = 0;
  for (const PackEntry& e : index->GetEntries()) {
    std::vector<std::uint8_t> data;
    if (index->ReadEntry(e, &data)) {
      std::printf("%u\t%zu\t%s\n", e.length, data.size(), SjisToNative(e.name).c_str());
    } else {
      std::printf("%u\t-\t%s\n", e.length, SjisToNative(e.name).c_str());
      std::fprintf(stderr, "pak: %s: %s\n", archive.c_str(), SjisToNative(LastPackProblem()).c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The entry's place below the target folder; refuses names that would leave it.
bool EntryTarget(const std::string& folder, const std::string& name, fs::path* target) {
  fs::path p = folder;
  std::string part;
  bool any = false;
  auto flush = [&]() {
    if (part.empty() || part == "." || part == "..") return false;
    p /= SjisToNative(part);
    part.clear();
    any = true;
    return true;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsShiftJisLead(c) && i + 1 < name.size()) {
      part += name[i];
      part += name[++i];
    } else if (c == '\\' || c == '/') {
      if (!flush()) return false;
    } else {
      part += name[i];
    }
  }
  if (!flush() || !any) return false;
  *target = p;
  return true;
}

int Extract(const std::string& archive, const std::string& folder, bool force) {
  auto index = OpenIndex(archive);
  if (!index) return 1;
  // Refuse before writing anything, so that a refused run changes nothing.
  if (!force) {
    int existing = 0;
    for (const PackEntry& e : index->GetEntries()) {
      fs::path target;
      if (EntryTarget(folder, e.name, &target) && Exists(target)) {
        std::fprintf(stderr, "pak: %s already exists (use --force to replace it)\n", target.c_str());
        ++existing;
      }
    }
    if (existing > 0) return 1;
  }
  int failures = 0;
  for (const PackEntry& e : index->GetEntries()) {
    fs::path target;
    std::vector<std::uint8_t> data;
    if (!EntryTarget(folder, e.name, &target)) {
      std::fprintf(stderr, "pak: skipped unsafe name %s\n", SjisToNative(e.name).c_str());
      ++failures;
      continue;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!index->ReadEntry(e, &data)) {
      std::fprintf(stderr, "pak: cannot extract %s: %s\n", SjisToNative(e.name).c_str(),
                   SjisToNative(LastPackProblem()).c_str());
      ++failures;
    } else if (!WriteWholeFile(fs::absolute(target).string(), data)) {
      std::fprintf(stderr, "pak: cannot extract %s: %s cannot be written\n", SjisToNative(e.name).c_str(),
                   target.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // What is wrong with an archive is said in the tool's own lines; the
  // engine's trace lines stay out of its output.
  VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance().Hide();
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "create" && argc == 4) return Create(argv[2], argv[3], false);
  if (command == "create" && argc == 5 && std::strcmp(argv[2], "--force") == 0) return Create(argv[3], argv[4], true);
  if (command == "create-single" && argc == 3) return CreateSingle(argv[2], false);
  if (command == "create-single" && argc == 4 && std::strcmp(argv[2], "--force") == 0)
    return CreateSingle(argv[3], true);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 4) return Extract(argv[2], argv[3], false);
  if (command == "extract" && argc == 5 && std::strcmp(argv[2], "--force") == 0)
    return Extract(argv[3], argv[4], true);
  return Usage();
}
