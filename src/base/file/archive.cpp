/*
 * Turns values into one flat byte buffer and back through the same Serialize calls, the mode
 * deciding the direction. Storing appends to the buffer; loading walks m_Position through it, and
 * a read past the end gives zeros or an empty value instead of stopping. Load fills the buffer
 * from a compressed file and Save compresses it into one. Failed saves share a list of folders
 * already reported, so a folder that cannot be written is announced once and later reasons are
 * kept per thread for the caller to fetch.
 */
#include "base/file/archive.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/normal_file.h"
#include "base/file/whole_file.h"
#include "base/file/zip.h"
#include "base/path_util.h"

namespace VeskGameSDK4th::Base::File {

namespace {

std::mutex g_SaidLock;
std::vector<std::string> g_SaidFolders;  // native, no trailing '/'
// Why this thread's last save failed when that went to the log only.
thread_local std::string g_UnsaidFailure;

// True the first time a save below this folder fails.
bool FirstFailureIn(const DataPath& folder) {
  const std::string native = folder.NativePrefix(folder.native.size());
  std::lock_guard<std::mutex> lock(g_SaidLock);
  // A folder is covered by itself or by a reported folder above it. The '/' test keeps names
  // apart: after "a/b", "a/b/c" is covered but "a/bc" is not.
  for (const std::string& said : g_SaidFolders)
    if (native == said || (native.compare(0, said.size(), said) == 0 && native[said.size()] == '/')) return false;
  g_SaidFolders.push_back(native);
  return true;
}

}  // namespace

std::string TakeUnsaidSaveFailure() {
  std::string why;
  // The swap empties this thread's reason, so each one is handed out once.
  why.swap(g_UnsaidFailure);
  return why;
}

void NoteUnwritableFolder(const std::string& name) {
  const DataPath folder = MakeDataPath(name);
  // Called for its side effect: the folder is entered in the list, so later failed saves below it
  // go to the log only.
  if (!folder.Empty()) FirstFailureIn(folder);
}

CArchive::CArchive(bool storing) {
  Clear();
  SetMode(storing);
}

void CArchive::Clear() {
  // Swapping with a temporary gives the memory back; clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(m_Buffer);
  m_Position = 0;
  m_Storing = true;
  m_Failed = false;
}

void CArchive::SetMode(bool storing) {
  m_Storing = storing;
  // Loading starts at the first byte, so switching over after storing reads back what was just
  // written.
  m_Position = storing ? static_cast<std::int32_t>(m_Buffer.size()) : 0;
}

std::uint32_t CArchive::_BytesLeft() const {
  if (m_Position < 0 || static_cast<std::size_t>(m_Position) >= m_Buffer.size()) return 0;
  return static_cast<std::uint32_t>(m_Buffer.size() - static_cast<std::size_t>(m_Position));
}

bool CArchive::CanHold(std::uint32_t count, std::uint32_t minSize) {
  if (m_Storing) return true;
  // Lets a loader check a count taken from the data before it allocates for it. The product needs
  // 64 bits: 0x40000000 items of 8 bytes would wrap to 0 in 32 and pass.
  if (static_cast<std::uint64_t>(count) * minSize <= _BytesLeft()) return true;
  m_Failed = true;
  return false;
}

IArchive& CArchive::SerializeBytes(void* buffer, std::uint32_t size) {
  if (size == 0) return *this;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (m_Storing) {
    // Goes to the end whatever m_Position says, and does not move it; SetMode sets it anew.
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + size);
    return *this;
  }
  // All or nothing: with 3 bytes left, a 4-byte read gives zeros and consumes none, so a 2-byte
  // read after it still gets data. m_Failed is not set here.
  if (size > _BytesLeft()) {
    std::memset(buffer, 0, size);
    return *this;
  }
  std::memcpy(buffer, m_Buffer.data() + m_Position, size);
  m_Position += static_cast<std::int32_t>(size);
  return *this;
}

// Integers go through explicit little-endian bytes, so the layout does not
// depend on the machine.
template <typename U>
void CArchive::_SerializeUnsigned(U& value) {
  std::uint8_t bytes[sizeof(U)];
  if (m_Storing) {
    // Lowest byte first: a 16-bit 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    SerializeBytes(bytes, sizeof(U));
  } else {
    SerializeBytes(bytes, sizeof(U));
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | (static_cast<U>(bytes[i]) << (8 * i)));
    value = v;
  }
}

namespace {

// Moves a value through its unsigned twin of the same width.
template <typename U, typename T>
void ThroughUnsigned(CArchive& ar, T& value, void (*move)(CArchive&, U&)) {
  // The bits are kept, not the numeric value: an int16 of -2 travels as 0xFFFE. When loading, the
  // old value is not read, so it may be uninitialised.
  U u = ar.IsStoring() ? std::bit_cast<U>(value) : U{};
  move(ar, u);
  if (ar.IsLoading()) value = std::bit_cast<T>(u);
}

}  // namespace

IArchive& CArchive::Serialize(std::uint8_t& value) {
  _SerializeUnsigned(value);
  return *this;
}
IArchive& CArchive::Serialize(std::uint16_t& value) {
  _SerializeUnsigned(value);
  return *this;
}
IArchive& CArchive::Serialize(std::uint32_t& value) {
  _SerializeUnsigned(value);
  return *this;
}
IArchive& CArchive::Serialize(std::uint64_t& value) {
  _SerializeUnsigned(value);
  return *this;
}

// The lambda captures nothing, so it converts to the plain function pointer ThroughUnsigned takes;
// its U& argument selects the unsigned overload above.
#define VESK_THROUGH(T, U)                                                                             \
  IArchive& CArchive::Serialize(T& value) {                                                            \
    ThroughUnsigned<U>(*this, value, [](CArchive& ar, U& u) { ar.Serialize(u); });                     \
    return *this;                                                                                      \
  }
VESK_THROUGH(char, std::uint8_t)
VESK_THROUGH(signed char, std::uint8_t)
VESK_THROUGH(std::int16_t, std::uint16_t)
VESK_THROUGH(std::int32_t, std::uint32_t)
VESK_THROUGH(char32_t, std::uint32_t)
VESK_THROUGH(float, std::uint32_t)
VESK_THROUGH(std::int64_t, std::uint64_t)
VESK_THROUGH(double, std::uint64_t)
#undef VESK_THROUGH

IArchive& CArchive::Serialize(bool& value) {
  std::uint8_t b = value ? 1 : 0;
  Serialize(b);
  if (!m_Storing) value = b != 0;
  return *this;
}

IArchive& CArchive::Serialize(RECT& value) {
  return Serialize(value.left).Serialize(value.top).Serialize(value.right).Serialize(value.bottom);
}

IArchive& CArchive::Serialize(POINT& value) { return Serialize(value.x).Serialize(value.y); }

IArchive& CArchive::Serialize(SIZE& value) { return Serialize(value.cx).Serialize(value.cy); }

IArchive& CArchive::Serialize(std::string& value) {
  if (m_Storing) {
    // Stored as a 4-byte length and the bytes without a terminator: "ab" takes 6 bytes.
    auto n = static_cast<std::uint32_t>(value.size());
    Serialize(n);
    SerializeBytes(value.data(), n);
    return *this;
  }
  std::uint32_t n = 0;
  Serialize(n);
  // A length beyond the data reads as an empty string; only the length field
  // is consumed (the bytes are never allocated). An empty or exhausted buffer
  // has no bytes to point at.
  if (n == 0 || n > _BytesLeft()) {
    value.clear();
    return *this;
  }
  const char* text = reinterpret_cast<const char*>(m_Buffer.data() + m_Position);
  // Cut at the first zero byte, but consume the whole stored length.
  value.assign(text, strnlen(text, n));
  m_Position += static_cast<std::int32_t>(n);
  return *this;
}

IArchive& CArchive::Serialize(ISerialize& record) {
  record.Serialize(*this);
  return *this;
}

IArchive& CArchive::Serialize(IArchive& nested) {
  if (m_Storing) {
    std::vector<std::uint8_t>& bytes = nested.GetBuffer();
    auto n = static_cast<std::uint32_t>(bytes.size());
    Serialize(n);
    SerializeBytes(bytes.data(), n);
    return *this;
  }
  // Clear switches an archive to storing, so the nested one's mode is put back at once, which also
  // covers the early return below. The second SetMode, after the bytes are in, places its position
  // to suit them.
  const bool mode = nested.IsStoring();
  nested.Clear();
  nested.SetMode(mode);
  std::uint32_t n = 0;
  Serialize(n);
  // A length beyond the data leaves the nested archive empty.
  if (n > _BytesLeft()) return *this;
  std::vector<std::uint8_t>& bytes = nested.GetBuffer();
  bytes.assign(m_Buffer.begin() + m_Position, m_Buffer.begin() + m_Position + n);
  m_Position += static_cast<std::int32_t>(n);
  nested.SetMode(mode);
  return *this;
}

void CArchive::CopyFrom(const IArchive& other) {
  Clear();
  m_Buffer = other.GetBuffer();
  SetMode(other.IsStoring());
  // Must follow SetMode, which would overwrite the position.
  m_Position = other.GetPosition();
  m_Failed = other.IsFailed();
}

bool CArchive::Load(const std::string& path) {
  const bool mode = m_Storing;
  Clear();
  CNormalFile file;
  if (file.Load(path) != 1) return false;
  const std::uint32_t size = file.GetSize();
  std::vector<std::uint8_t> block;
  // An empty file counts as a failed load.
  bool ok = size != 0xFFFFFFFFu && size != 0;
  if (ok) {
    // The size comes from the file, so a block too large to allocate becomes a failed load instead
    // of an exception.
    try {
      block.resize(size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) ok = file.Read(block.data(), size, 1) == 1;
  file.Close();
  CZip zip;
  if (ok) {
    zip.SetCompressed(block.data(), size);
    ok = zip.Uncompress();
  }
  if (!ok) {
    DebugTrace("CArchive::Load() ファイルを読み込めません。[%s]", TraceName(path).c_str());
    Clear();
    SetMode(mode);
    return false;
  }
  m_Buffer = zip.TakeUncompressed();
  // Only after the buffer is in place, since a storing archive takes its position from the
  // buffer's size.
  SetMode(mode);
  return true;
}

bool CArchive::Save(const std::string& path) {
  // A save that does not reach the disk is said at once on stderr, not only
  // in a log nobody reads; the old file stays as it was.
  DataPath target = MakeDataPath(path);
  if (target.Empty()) return false;
  DataPath folder = target.Parent();
  if (!folder.Empty()) CreateFolderTree(folder);
  std::string native;
  std::string reason;
  std::vector<std::uint8_t> block;
  // An empty buffer skips compression and is written as an empty file. The size test comes before
  // the cast, which would cut a larger size to 32 bits.
  if (!ResolveForWrite(target, &native)) {
    reason = "its folder cannot be made";
  } else if (!m_Buffer.empty() &&
             (m_Buffer.size() > 0xFFFFFFFFu ||
              !CompressBlock(m_Buffer.data(), static_cast<std::uint32_t>(m_Buffer.size()), &block))) {
    reason = "the data does not compress";
  } else {
    // Cleared first, so that an error left by an earlier call is not given as the reason.
    errno = 0;
    if (WriteWholeFile(native, block)) return true;
    reason = errno != 0 ? std::strerror(errno) : "the write failed";
  }
  const std::string name = TraceName(path);
  // A failure announced on stderr leaves no reason behind; only the log branch below sets one.
  g_UnsaidFailure.clear();
  if (FirstFailureIn(folder)) {
    // A slot's files are written beside themselves under ".new" first: the
    // maker knows the slot's own file.
    std::string shown = path;
    // "slot.dat.new" is shown as "slot.dat"; a path that is just ".new" stays whole.
    if (shown.size() > 4 && shown.compare(shown.size() - 4, 4, ".new") == 0) shown.resize(shown.size() - 4);
    MakerTrace("vesk: cannot save %s: %s", UserFileInWords(shown).c_str(), reason.c_str());
  } else {
    DebugTrace("CArchive::Save() cannot save %s: %s", name.c_str(), reason.c_str());
    g_UnsaidFailure = reason;
  }
  return false;
}

}  // namespace VeskGameSDK4th::Base::File
