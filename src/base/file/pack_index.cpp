/*
 * Reads the index of a .pak archive and unpacks single entries from it. Get answers from a
 * process-wide cache as long as the file on disk looks unchanged, and otherwise calls Read, whose
 * _Parse fills m_Entries and the name table m_ByName. Find folds a name the same way _Parse folded
 * the stored ones, and the entry it returns goes to ReadEntry, which opens the archive anew and
 * inflates the block. The cache is shared under a mutex, while the reason for a failure is kept
 * per thread.
 */
#include "base/file/pack_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "base/debug_trace.h"
#include "base/file/zip.h"
#include "base/little_endian.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::File {
namespace {

// Reads exactly n bytes at an offset; false on a short read.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::uint64_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint64_t done = 0;
  while (done < n) {
    std::uint64_t want = n - done;
    if (want > (1u << 30)) want = 1u << 30;
    // pread takes its own offset and leaves the descriptor's position alone, so calls need no
    // order among them.
    ssize_t got = pread(fd, out + done, static_cast<std::size_t>(want), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before n bytes were read.
    if (got <= 0) return false;
    done += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Owns a descriptor for one scope, so every early return closes it. A failed open leaves it
// negative, which callers must test through get().
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The kind belongs to the key because one path can be asked for as either kind, with a different
// answer for each.
struct CacheKey {
  std::string path;
  CPackIndex::Kind kind;
  bool operator<(const CacheKey& o) const { return kind != o.kind ? kind < o.kind : path < o.path; }
};

// The identity, size and modification time of the file as it was when its index was read, kept to
// notice a replaced or rewritten archive.
struct CacheValue {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  std::shared_ptr<const CPackIndex> index;  // null: no archive of that kind
};

struct IndexCache {
  std::mutex mutex;
  std::map<CacheKey, CacheValue> entries;
};

// Never destroyed, so code running while the process shuts down still finds a usable mutex and
// map.
IndexCache& Cache() {
  static IndexCache* cache = new IndexCache;
  return *cache;
}

// Device and inode catch a file swapped in under the same path; size and time catch one changed in
// place.
bool SameFile(const CacheValue& v, const struct stat& st) {
  return v.dev == st.st_dev && v.ino == st.st_ino && v.size == st.st_size && v.mtime.tv_sec == st.st_mtim.tv_sec &&
         v.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

thread_local std::string t_Problem;

}  // namespace

// The reference is to the calling thread's own text, which the next Read or ReadEntry on that
// thread clears.
const std::string& LastPackProblem() { return t_Problem; }

// Sums the name's bytes as signed values, up to a NUL. "ab" gives 97 + 98 = 195, while a byte 0x83
// adds -125. The stored offset and length are XORed with this sum, so a different signedness would
// garble entries with Shift-JIS names.
std::int32_t PackNameKey(const std::string& name) {
  std::uint32_t sum = 0;  // unsigned, so that wrap-around is defined
  for (char c : name) {
    if (c == '\0') break;
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return static_cast<std::int32_t>(sum);
}

// Folds a name for lookup: ASCII letters go to lower case and '/' becomes '\', so "Data/A.TXT"
// gives "data\a.txt". A name that mixes both separators gives an empty string, which matches no
// entry.
std::string PackLookupName(const std::string& name) {
  std::string r;
  r.reserve(name.size());
  bool back = false, slash = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Both bytes of a pair are copied untouched, since the second may have the value of a
    // backslash or a capital letter.
    if (platform::IsShiftJisLead(c) && i + 1 < name.size()) {
      r += name[i];
      r += name[++i];
    } else if (c == '\\') {
      back = true;
      r += '\\';
    } else if (c == '/') {
      slash = true;
      r += '\\';
    } else {
      r += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : name[i];
    }
  }
  if (back && slash) return std::string();
  return r;
}

// Spells the extension as the decimal values of its bytes: "a.txt" becomes "a116120116.pak", and
// "readme" becomes "readme.pak". Bytes from 0x80 up are signed and add a minus sign.
std::string SingleFilePackName(const std::string& fileName) {
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return fileName + ".pak";
  std::string r = fileName.substr(0, dot);
  for (std::size_t i = dot + 1; i < fileName.size(); ++i)
    r += std::to_string(static_cast<int>(static_cast<signed char>(fileName[i])));
  return r + ".pak";
}

// The result points into this index, so the caller must keep the index alive while using it.
const PackEntry* CPackIndex::Find(const std::string& name) const {
  std::string key = PackLookupName(name);
  if (key.empty()) return nullptr;
  auto it = m_ByName.find(key);
  return it == m_ByName.end() ? nullptr : &m_Entries[it->second];
}

// Fills the entries from an open archive. A false return means the archive is unusable. A folder
// index that turns bad partway still returns true and keeps the entries read before the damage.
bool CPackIndex::_Parse(int fd, std::uint64_t fileSize) {
  const char* where = m_Kind == Kind::Folder ? "CZipArchiveFile::_Load()" : "CZipSingleFile::_Load()";
  std::uint8_t header[14];
  if (fileSize < sizeof header || !ReadAt(fd, 0, header, sizeof header)) {
    DebugTrace("%s アーカイブのヘッダーが短すぎます。[%s]", where, m_Path.c_str());
t_Problem = "its header is cut short";
    return false;
  }
  const char* want = m_Kind == Kind::Folder ? kFolderPackMagic : kSinglePackMagic;
  if (std::memcmp(header, want, kPackMagicSize) != 0) {
    const char* other = m_Kind == Kind::Folder ? kSinglePackMagic : kFolderPackMagic;
    t_Problem = "it is a .pak archive of the other kind (a single file's, or a folder's)";
    // An archive of the other kind is simply not this one.
    if (std::memcmp(header, other, kPackMagicSize) != 0)
      DebugTrace("%s アーカイブの識別子が違います。[%s]", where, m_Path.c_str());
t_Problem = "it is no .pak archive (its identifier is wrong)";
    return false;
  }
  // For a folder archive this is the length of the whole index in bytes; for a single-file one,
  // the length of its name field.
  const std::uint32_t n = ReadLE32(header + kPackMagicSize);

  if (m_Kind == Kind::Single) {
    // n is the length of the one name field, then offset and length.
    if (n > kPackMaxName || sizeof header + static_cast<std::uint64_t>(n) + 8 > fileSize) {
      DebugTrace("%s 名前の長さが不正です。[%s][%u]", where, m_Path.c_str(), n);
t_Problem = "its name field is damaged";
      return false;
    }
    std::vector<std::uint8_t> field(n + 8);
    if (!ReadAt(fd, sizeof header, field.data(), field.size())) return false;
    // Without a terminator inside the field, the name would run on into the offset and length
    // behind it.
    const void* nul = std::memchr(field.data(), 0, n);
    if (nul == nullptr) {
      DebugTrace("%s 名前が終端されていません。[%s]", where, m_Path.c_str());
t_Problem = "its name field is damaged";
      return false;
    }
    PackEntry e;
    e.name.assign(reinterpret_cast<const char*>(field.data()), static_cast<const std::uint8_t*>(nul) - field.data());
    // The key comes from the name as cut at its terminator, so the name must be taken out before
    // offset and length can be decoded.
    const auto key = static_cast<std::uint32_t>(PackNameKey(e.name));
    e.offset = ReadLE32(field.data() + n) ^ key;
    e.length = ReadLE32(field.data() + n + 4) ^ key;
    std::string lookup = PackLookupName(e.name);
    if (!lookup.empty()) m_ByName.emplace(std::move(lookup), 0);
    m_Entries.push_back(std::move(e));
    return true;
  }

  // Checked before the buffer is sized, so a damaged length cannot ask for more memory than the
  // file has bytes.
  if (sizeof header + static_cast<std::uint64_t>(n) > fileSize) {
    DebugTrace("%s 索引の長さがファイルを超えています。[%s][%u]", where, m_Path.c_str(), n);
t_Problem = "its index runs past the end of the file (is it cut short?)";
    return false;
  }
  std::vector<std::uint8_t> index;
  try {
    index.resize(n);
  } catch (const std::bad_alloc&) {
    DebugTrace("%s メモリ割り当てに失敗！[%s][index_size:%ubyte]", where, m_Path.c_str(), n);
t_Problem = "there is not enough memory for its index";
    return false;
  }
  if (!ReadAt(fd, sizeof header, index.data(), n)) return false;
  std::uint64_t pos = 0;
  while (pos + 4 <= n) {
    const std::uint32_t len = ReadLE32(index.data() + pos);
    // A zero length ends the list early; whatever follows it in the index is ignored.
    if (len == 0) break;
    if (len > kPackMaxName) {
      DebugTrace("%s 索引の名前の長さが不正です。[%s][%u]", where, m_Path.c_str(), len);
t_Problem = "its index is damaged after entry " + std::to_string(m_Entries.size());
      break;
    }
    // A record is 4 bytes of length, the name field, then 8 bytes of offset and length. With len
    // 10 it takes 22 bytes, so at pos 0 an index of 20 bytes is refused.
    if (pos + 4 + len + 8 > n) {
      DebugTrace("%s 索引のエントリが索引の外へはみ出しています。[%s]", where, m_Path.c_str());
t_Problem = "its index is damaged after entry " + std::to_string(m_Entries.size());
      break;
    }
    const std::uint8_t* name = index.data() + pos + 4;
    const void* nul = std::memchr(name, 0, len);
    if (nul == nullptr) {
      DebugTrace("%s 索引の名前が終端されていません。[%s]", where, m_Path.c_str());
t_Problem = "its index is damaged after entry " + std::to_string(m_Entries.size());
      break;
    }
    PackEntry e;
    e.name.assign(reinterpret_cast<const char*>(name), static_cast<const std::uint8_t*>(nul) - name);
    const auto key = static_cast<std::uint32_t>(PackNameKey(e.name));
    e.offset = ReadLE32(name + len) ^ key;
    e.length = ReadLE32(name + len + 4) ^ key;
    // The first of equal names wins, as a walk from the start would find it.
    std::string lookup = PackLookupName(e.name);
    // Stores the position the entry is about to take, so this must come before the push_back. An
    // entry whose name folds to nothing is still listed but cannot be found by name.
    if (!lookup.empty()) m_ByName.emplace(std::move(lookup), m_Entries.size());
    m_Entries.push_back(std::move(e));
    pos += 12 + static_cast<std::uint64_t>(len);
  }
  return true;
}

std::shared_ptr<const CPackIndex> CPackIndex::Read(const std::string& nativePath, Kind kind) {
  t_Problem.clear();
  Fd fd(nativePath);
  struct stat st;
  // A folder can be opened for reading too, so the type is checked as well.
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    t_Problem = "it cannot be opened";
    return nullptr;
  }
  auto index = std::make_shared<CPackIndex>();
  index->m_Kind = kind;
  index->m_Path = nativePath;
  // Kept for ReadEntry, which checks each entry against it; parsing does not test where entries
  // point.
  index->m_FileSize = static_cast<std::uint64_t>(st.st_size);
  if (!index->_Parse(fd.get(), index->m_FileSize)) return nullptr;
  return index;
}

// Returns the shared index of the archive, or null when the path is no regular file or does not
// parse as that kind. The null from a failed parse is cached as well, so such a file is not read
// again until it changes.
std::shared_ptr<const CPackIndex> CPackIndex::Get(const std::string& nativePath, Kind kind) {
  struct stat st;
  if (stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  IndexCache& cache = Cache();
  CacheKey key{nativePath, kind};
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(key);
    if (it != cache.entries.end() && SameFile(it->second, st)) return it->second.index;
  }
  // Parsed outside the lock; two threads may both read a new archive once.
  std::shared_ptr<const CPackIndex> index = Read(nativePath, kind);
  std::lock_guard<std::mutex> lock(cache.mutex);
  // A plain cap on growth: the whole cache is dropped, not its oldest part. Indexes already handed
  // out live on through their shared pointers.
  if (cache.entries.size() > 1024) cache.entries.clear();
  // The file state was taken before reading, so if the archive changes during the read, the next
  // Get sees a difference and reads it again.
  cache.entries.insert_or_assign(std::move(key), CacheValue{st.st_dev, st.st_ino, st.st_size, st.st_mtim, index});
  return index;
}

void CPackIndex::FlushCache() {
  IndexCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.clear();
}

// Clears the output first and fills it only after unpacking succeeds, so every failure leaves it
// empty.
bool CPackIndex::ReadEntry(const PackEntry& entry, std::vector<std::uint8_t>* data) const {
  data->clear();
  t_Problem.clear();
  // Added in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and pass
  // the test.
  if (static_cast<std::uint64_t>(entry.offset) + entry.length > m_FileSize) {
    DebugTrace("CPackIndex::ReadEntry() エントリがアーカイブの外を指しています。[%s][%s][offset:%u][size:%u]",
               m_Path.c_str(), entry.name.c_str(), entry.offset, entry.length);
t_Problem = "its entry " + entry.name + " lies past the end of the file (is it cut short?)";
    return false;
  }
  // The index holds no descriptor, so a cached archive does not stay open between reads.
  Fd fd(m_Path);
  if (fd.get() < 0) return false;
  std::vector<std::uint8_t> block;
  try {
    block.resize(entry.length);
  } catch (const std::bad_alloc&) {
    DebugTrace("%s メモリ割り当てに失敗！[%s][src_size:%ubyte]",
               m_Kind == Kind::Folder ? "CZipArchiveFile::_Load()" : "CZipSingleFile::_Load()", m_Path.c_str(),
               entry.length);
    return false;
  }
  if (!ReadAt(fd.get(), entry.offset, block.data(), entry.length)) {
    DebugTrace("CPackIndex::ReadEntry() エントリを読み込めません。[%s][%s]", m_Path.c_str(), entry.name.c_str());
t_Problem = "its entry " + entry.name + " cannot be read";
    return false;
  }
  CZip zip;
  zip.SetCompressed(block.data(), entry.length);
  if (!zip.Uncompress()) {
    DebugTrace("CPackIndex::ReadEntry() エントリを展開できません。[%s][%s]", m_Path.c_str(), entry.name.c_str());
t_Problem = "its entry " + entry.name + " does not unpack (damaged)";
    return false;
  }
  *data = zip.TakeUncompressed();
  return true;
}

}  // namespace VeskGameSDK4th::Base::File
