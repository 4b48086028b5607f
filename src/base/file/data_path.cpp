/*
 * Turns engine names into disk paths and finds the files they stand for. MakeDataPath splits a
 * name into two parallel lists, one per encoding, and notes how many leading parts are the game
 * folder. ResolveExisting tries the exact spelling and then, only inside that folder, matches part
 * by part through cached listings; ResolveForWrite and CreateFolderTree build on it. The game
 * folder and the listing cache are shared by the whole process, each behind its own mutex. A
 * DataPath keeps the folder parts it was built with, so SetGameFolder belongs before the first
 * path is made.
 */
#include "base/file/data_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::File {
namespace {

// Names on disk are UTF-8, whose multi-byte characters use only bytes >= 0x80,
// so a plain ASCII fold is right here (not the Shift-JIS one).
std::string FoldCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Splits at single-byte '\' and '/', keeping Shift-JIS pairs whole.
std::vector<std::string> SplitSjis(const std::string& name) {
  std::vector<std::string> parts;
  std::string cur;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The second byte of a pair can be 0x5C, the code of '\': the bytes 83 5C are one katakana
    // letter, which a plain search would cut in two. A lead byte at the very end is kept as a
    // single byte.
    if (platform::IsShiftJisLead(c) && i + 1 < name.size()) {
      cur += name[i];
      cur += name[i + 1];
      ++i;
    } else if (c == '\\' || c == '/') {
      parts.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      cur.clear();
    } else {
      cur += name[i];
    }
  }
  parts.push_back(std::move(cur));
  return parts;
}

// Works on the text alone: "/a/./b//../c" gives "a" and "c", and a ".." at the root is ignored.
std::vector<std::string> SplitNative(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// The mutex guards the other fields. The two lists have the same length, and native is nativeParts
// joined again, or "/" when there are none.
struct GameFolder {
  std::mutex mutex;
  bool set = false;
  std::string native;                   // "/a/b"
  std::vector<std::string> nativeParts;
  std::vector<std::string> sjisParts;
};

GameFolder& Game() {
  static GameFolder* game = new GameFolder;  // outlives every exit-time user
  return *game;
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

// The caller must hold g.mutex; locking it here again would be undefined, as std::mutex is not
// recursive. When realpath fails, for instance because the folder does not exist, the absolute
// text is used instead.
void SetGameFolderLocked(GameFolder& g, const std::string& nativeFolder) {
  std::string abs = nativeFolder;
  if (abs.empty() || abs[0] != '/') abs = CurrentFolder() + "/" + abs;
  char buf[PATH_MAX];
  // The real path makes the prefix test of later names exact.
  if (realpath(abs.c_str(), buf) != nullptr) abs = buf;
  g.nativeParts = SplitNative(abs);
  g.sjisParts.clear();
  for (const auto& p : g.nativeParts) g.sjisParts.push_back(NativeToSjis(p));
  g.native.clear();
  for (const auto& p : g.nativeParts) g.native += "/" + p;
  if (g.native.empty()) g.native = "/";
  g.set = true;
}

// Copies both lists under the lock, so callers can go on without it. The first use fixes the
// current folder as the game folder, and a later change of the current folder has no effect.
void GameParts(std::vector<std::string>* native, std::vector<std::string>* sjis) {
  GameFolder& g = Game();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.set) SetGameFolderLocked(g, CurrentFolder());
  *native = g.nativeParts;
  *sjis = g.sjisParts;
}

// Cached listings of folders below the game folder, keyed by disk path.
struct Listing {
  // Device, inode and change time tell which state of the folder was read; a difference in one of
  // them makes FindInFolder read it again. The loaded time is the clock at the end of the reading.
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec loaded{};
  std::unordered_map<std::string, std::string> byFolded;  // folded -> spelling on disk
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct ListingCache {
  std::mutex mutex;
  std::unordered_map<std::string, Listing> folders;
};

ListingCache& Cache() {
  static ListingCache* cache = new ListingCache;
  return *cache;
}

// The stat must be taken before the folder is read: a change during the reading then leaves a
// different time on disk, and the next lookup reads again. When the folder cannot be opened, *out
// is left as it was.
bool LoadListing(const std::string& folder, const struct stat& st, Listing* out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  closedir(dir);
  // Sorted, so that of two spellings that fold alike the same one always wins.
  std::sort(names.begin(), names.end());
  out->byFolded.clear();
  // emplace keeps the first spelling of a folded name. Of "README" and "Readme", the first sorts
  // lower and wins.
  for (auto& n : names) out->byFolded.emplace(FoldCase(n), n);
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->mtime = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &out->loaded);
  return true;
}

// The spelling on disk of `part` inside `folder`, matched without regard to
// ASCII case.
bool FindInFolder(const std::string& folder, const std::string& part, std::string* actual) {
  // A stat on each call checks the cached listing, so an unchanged folder usually costs no new
  // reading.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string folded = FoldCase(part);
  ListingCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.folders.find(folder);
  bool fresh = false;
  if (it == cache.folders.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
      !SameTime(it->second.mtime, st.st_mtim)) {
    // The cache is emptied whole once it holds more than 4096 folders. That invalidates the
    // iterator, which insert_or_assign replaces below.
    if (cache.folders.size() > 4096) cache.folders.clear();
    Listing listing;
    if (!LoadListing(folder, st, &listing)) return false;
    it = cache.folders.insert_or_assign(folder, std::move(listing)).first;
    fresh = true;
  }
  auto hit = it->second.byFolded.find(folded);
  if (hit == it->second.byFolded.end() && !fresh) {
    // A change made within the timestamp granularity of the folder's last
    // change leaves its time as it was: a listing taken that close to it may
    // miss a new entry, so look again before answering no.
    const timespec& loaded = it->second.loaded;
    // With a folder changed at second 100, a listing read at 101 is read again on a miss, while
    // one read at 102 is believed. Each new reading moves the loaded time on, so the repeats soon
    // stop.
    if (loaded.tv_sec <= st.st_mtim.tv_sec + 1) {
      if (!LoadListing(folder, st, &it->second)) return false;
      hit = it->second.byFolded.find(folded);
    }
  }
  if (hit == it->second.byFolded.end()) return false;
  *actual = hit->second;
  return true;
}

}  // namespace

void SetGameFolder(const std::string& nativeFolder) {
  GameFolder& g = Game();
  std::lock_guard<std::mutex> lock(g.mutex);
  SetGameFolderLocked(g, nativeFolder);
}

std::string GetGameFolder() {
  GameFolder& g = Game();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.set) SetGameFolderLocked(g, CurrentFolder());
  return g.native;
}

std::string SjisToNative(const std::string& sjis) {
  std::string out;
  return platform::ShiftJisToUtf8Exact(sjis, &out) ? out : sjis;
}

std::string NativeToSjis(const std::string& native) {
  std::string out;
  return platform::Utf8ToShiftJisExact(native, &out) ? out : native;
}

// A count beyond the last part is cut to the parts there are, and a count of 0 gives "/".
std::string DataPath::NativePrefix(std::size_t count) const {
  std::string r;
  for (std::size_t i = 0; i < count && i < native.size(); ++i) r += "/" + native[i];
  return r.empty() ? "/" : r;
}

// For the parts a, b, cfg, init.ini and first = 2 this gives "cfg\init.ini"; a first past the end
// gives an empty string.
std::string DataPath::SjisFrom(std::size_t first) const {
  std::string r;
  for (std::size_t i = first; i < sjis.size(); ++i) {
    if (i > first) r += '\\';
    r += sjis[i];
  }
  return r;
}

std::string TraceName(const std::string& name) {
  if (name.empty() || (name[0] != '/' && name[0] != '\\')) return name;
  const DataPath path = MakeDataPath(name);
  return path.NativePrefix(path.native.size());
}

DataPath MakeDataPath(const std::string& name) {
  DataPath path;
  if (name.empty()) return path;
  std::vector<std::string> gameNative, gameSjis;
  GameParts(&gameNative, &gameSjis);
  bool absolute = name[0] == '/' || name[0] == '\\';
  if (!absolute) {
    // Starting from the game folder's parts lets ".." climb out of it.
    path.native = gameNative;
    path.sjis = gameSjis;
  }
  for (auto& part : SplitSjis(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!path.native.empty()) {
        path.native.pop_back();
        path.sjis.pop_back();
      }
      continue;
    }
    // The conversion must come first, as the next line moves the part away.
    path.native.push_back(SjisToNative(part));
    path.sjis.push_back(std::move(part));
  }
  // Tested after every ".." is resolved, byte by byte and with case. With the game folder /a/b,
  // "..\x" becomes /a/x and is outside, while "..\b\x" is inside again. The game folder itself
  // counts as inside.
  if (path.native.size() >= gameNative.size() &&
      std::equal(gameNative.begin(), gameNative.end(), path.native.begin()))
    path.gameDepth = gameNative.size();
  return path;
}

// On false, *native and *isFolder are left as they were.
bool ResolveExisting(const DataPath& path, std::string* native, bool* isFolder) {
  if (path.Empty()) return false;
  std::string exact = path.NativePrefix(path.native.size());
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) {
    *native = exact;
    if (isFolder) *isFolder = S_ISDIR(st.st_mode);
    return true;
  }
  if (!path.InGameFolder()) return false;
  std::string cur = path.NativePrefix(path.gameDepth);
  for (std::size_t i = path.gameDepth; i < path.native.size(); ++i) {
    std::string actual;
    if (!FindInFolder(cur, path.native[i], &actual)) return false;
    // The root is dropped before joining, so that a game folder of "/" does not give "//name".
    cur = (cur == "/" ? "" : cur) + "/" + actual;
  }
  // A listing also names links whose target is gone; stat fails on those, and they count as
  // missing.
  if (stat(cur.c_str(), &st) != 0) return false;
  *native = cur;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

bool ResolveForWrite(const DataPath& path, std::string* native) {
  if (path.Empty()) return false;
  if (ResolveExisting(path, native)) return true;
  DataPath parent = path.Parent();
  std::string folder = "/";
  // A name directly below the root has an empty parent, which ResolveExisting would refuse, so "/"
  // is taken without a lookup. Otherwise the folder's spelling on disk is used: with /g/Save
  // present, "save\new.dat" becomes /g/Save/new.dat.
  if (!parent.Empty()) {
    bool isFolder = false;
    if (!ResolveExisting(parent, &folder, &isFolder) || !isFolder) return false;
  }
  *native = (folder == "/" ? "" : folder) + "/" + path.native.back();
  return true;
}

bool ResolveExistingName(const std::string& name, std::string* native, bool* isFolder) {
  return ResolveExisting(MakeDataPath(name), native, isFolder);
}

bool ResolveNameForWrite(const std::string& name, std::string* native) {
  return ResolveForWrite(MakeDataPath(name), native);
}

DataPath DataPath::Parent() const {
  DataPath parent = *this;
  if (!parent.native.empty()) {
    parent.native.pop_back();
    parent.sjis.pop_back();
  }
  // Once the parent lies above the game folder it is no longer inside: with a depth of 2, the
  // parent of /a/b has one part and becomes kOutside.
  if (parent.gameDepth != kOutside && parent.gameDepth > parent.native.size()) parent.gameDepth = kOutside;
  return parent;
}

bool CreateDataFolderTree(const std::string& name) { return CreateFolderTree(MakeDataPath(name)); }

bool CreateFolderTree(const DataPath& path) {
  if (path.Empty()) return false;
  DataPath partial = path;
  // Goes from the root down, so the folder that must hold step n has been found or made by step
  // n-1. Folders made before a failure stay on disk.
  for (std::size_t n = 1; n <= path.native.size(); ++n) {
    partial.native.assign(path.native.begin(), path.native.begin() + n);
    partial.sjis.assign(path.sjis.begin(), path.sjis.begin() + n);
    // Prefixes shorter than the game folder count as outside and are matched by exact spelling
    // only.
    partial.gameDepth = (path.InGameFolder() && path.gameDepth <= n) ? path.gameDepth : DataPath::kOutside;
    std::string native;
    bool isFolder = false;
    if (ResolveExisting(partial, &native, &isFolder)) {
      if (!isFolder) return false;
      continue;
    }
    if (!ResolveForWrite(partial, &native)) return false;
    // EEXIST is accepted because another thread or process may create the folder between the
    // lookup and mkdir.
    if (mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void FlushFolderCache() {
  ListingCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.folders.clear();
}

}  // namespace VeskGameSDK4th::Base::File
