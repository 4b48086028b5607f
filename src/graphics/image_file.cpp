/*
 * Loads uncompressed BMP files into bottom-up rows in memory, draws them through GDI, and writes
 * surfaces out as 24-bit BMPs. CImageFile checks the extension and forwards to a CImageFileBMP,
 * which validates the headers against the real file size before it allocates or reads pixels, then
 * looks for an alpha companion beside the picture. 8-bit pictures are expanded on the way in, so a
 * loaded picture is 24 or 32 bits deep. A failed load leaves the object empty and its reason in a
 * per-thread string.
 */
#include "graphics/image_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/debug_trace.h"
#include "pixel/convert_rows.h"
#include "platform/gdi/text.h"
#include "pixel/copy_blit.h"
#include "base/file/data_path.h"
#include "base/file/file.h"
#include "base/file/whole_file.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Reads with the size known up front, so every offset and count taken from a
// header can be checked against what is really there. Pictures come from
// plain files or archives alike.
class InputFile {
 public:
  bool Open(const std::string& path) {
    if (m_File.Load(path) != 1) return false;
    m_Size = m_File.GetSize();
    return true;
  }
  std::size_t Size() const { return m_Size; }
  // True only when all bytes were read.
  bool ReadAt(std::size_t offset, void* buffer, std::size_t bytes) {
    // The bound is written as a subtraction because offset + bytes could wrap round: with m_Size
    // 100 and offset 90, 10 bytes pass and 11 fail.
    if (!m_File.IsOpen() || offset > m_Size || bytes > m_Size - offset) return false;
    if (bytes == 0) return true;
    if (!m_File.Seek(static_cast<std::int32_t>(offset), 0)) return false;
    return m_File.Read(buffer, static_cast<std::uint32_t>(bytes), 1) == 1;
  }
  void Close() { m_File.Close(); }

 private:
  File::CFile m_File;
  std::size_t m_Size = 0;
};

// Index of the last folder separator, Shift-JIS aware (0x5C can be a trail byte).
std::size_t LastSeparator(const std::string& s) {
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (platform::IsShiftJisLead(c)) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') found = i;
  }
  return found;
}

// Extension without the dot of the file-name part, or "".
std::string Extension(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
  // A plain search is enough, since '.' (0x2E) lies below the range of Shift-JIS trail bytes. A
  // dot before start belongs to a folder: "a.b/c" has no extension.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return std::string();
  return path.substr(dot + 1);
}

// One string per thread, so loads on different threads do not mix their reasons. LastImageRefusal
// returns a reference to it, so a later load on the same thread changes the text.
thread_local std::string t_Refusal;

std::string CompressionName(std::uint32_t compression) {
  switch (compression) {
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "bit fields";
    case 4: return "JPEG";
    case 5: return "PNG";
    default: return "compression " + std::to_string(compression);
  }
}

}  // namespace

const std::string& LastImageRefusal() { return t_Refusal; }

// ---- CImageFile ----

CImageFile::~CImageFile() { Release(); }

bool CImageFile::Load(const std::string& path) {
  Release();
  if (platform::ShiftJisToLowerAscii(Extension(path)) != "bmp") {
    t_Refusal = "its name does not end in .bmp (only BMP pictures load)";
    return false;
  }
  m_pReader = std::make_unique<CImageFileBMP>();
  return m_pReader->Load(path);
}

void CImageFile::Release() {
  if (!m_pReader) return;
  m_pReader->Release();
  m_pReader.reset();
}

BYTE* CImageFile::GetBits() { return m_pReader ? m_pReader->GetBits() : nullptr; }
BYTE* CImageFile::GetAlphaBits() { return m_pReader ? m_pReader->GetAlphaBits() : nullptr; }
int CImageFile::GetBitCount() { return m_pReader ? m_pReader->GetBitCount() : 0; }
SIZE CImageFile::GetSize() { return m_pReader ? m_pReader->GetSize() : SIZE{0, 0}; }
int CImageFile::GetPitch() { return m_pReader ? m_pReader->GetPitch() : 0; }
int CImageFile::GetAlphaPitch() { return m_pReader ? m_pReader->GetAlphaPitch() : 0; }
bool CImageFile::Draw(HDC dc, int x, int y, int source_x, int source_y, int width, int height) {
  return m_pReader ? m_pReader->Draw(dc, x, y, source_x, source_y, width, height) : false;
}
bool CImageFile::IsLoaded() { return m_pReader ? m_pReader->IsLoaded() : false; }
std::string CImageFile::GetFileName() { return m_pReader ? m_pReader->GetFileName() : std::string(); }

// ---- CImageFileBMP ----

CImageFileBMP::~CImageFileBMP() { Release(); }

// Bytes of one stored row, rounded up to a multiple of 4 as BMP requires: a 24-bit row 5 pixels
// wide has 15 bytes and takes 16. An unsupported depth gives 0, which is also the pitch after
// Release.
int CImageFileBMP::GetRowBytes(int bit_count, int width) {
  int bytes;
  switch (bit_count) {
    case 8: bytes = width; break;
    case 24: bytes = width * 3; break;
    case 32: bytes = width * 4; break;
    default: return 0;
  }
  return (bytes + 3) & ~3;
}

void CImageFileBMP::Release() {
  m_pPixels.Reset();
  m_pAlpha.Reset();
  m_FileHeader = BmpFileHeader{};
  m_InfoHeader = BmpInfoHeader{};
  m_FileName.clear();
}

bool CImageFileBMP::Load(const std::string& path) {
  Release();
  t_Refusal.clear();
  InputFile file;
  if (!file.Open(path)) {
    t_Refusal = "it does not open";
    return false;
  }

  // Refusals after the open go through here. Release drops a buffer allocated before a late
  // failure, which would otherwise pass for a loaded picture, as IsLoaded tests only m_pPixels.
  auto refuse = [&](const char* reason, const std::string& words) {
    DebugTrace("CImageFileBMP::Load() %s [%s]", reason, path.c_str());
    t_Refusal = words;
    Release();
    return false;
  };

  BmpFileHeader fh;
  BmpInfoHeader ih;
  if (!file.ReadAt(0, &fh, sizeof fh) || !file.ReadAt(sizeof fh, &ih, sizeof ih))
    return refuse("ヘッダが読めません", "its header is cut short");
  if (fh.type != 0x4D42) return refuse("BMPファイルではありません", "it is not a BMP picture");
  // Longer headers are accepted, but only their first 40 bytes are used; ih.size still decides
  // where the palette and pixels begin. The upper bound keeps a wild size out of the offset sum
  // below.
  if (ih.size < 40 || ih.size > file.Size()) return refuse("情報ヘッダのサイズが不正です", "its BMP header is of an unknown size");
  // A negative height marks a top-down BMP; it is refused because the rest of the code takes the
  // first stored row as the bottom one.
  if (ih.width <= 0 || ih.width > kMaxSide || ih.height <= 0 || ih.height > kMaxSide)
    return refuse("画像サイズが不正です", "its size " + std::to_string(ih.width) + " x " + std::to_string(ih.height) + " is not 1 to 32768 pixels a side");
  if (ih.bitCount != 8 && ih.bitCount != 24 && ih.bitCount != 32)
    return refuse("対応していない色数です", "it is a " + std::to_string(ih.bitCount) + "-bit BMP (8, 24 and 32-bit BMPs load)");
  if (ih.compression != 0) return refuse("圧縮形式には対応していません", "it is compressed (" + CompressionName(ih.compression) + "; only uncompressed BMPs load)");
  // A clrUsed of 0 stands for the full palette, so it passes. A shorter palette would not fill the
  // fixed 1024 bytes read below.
  if (ih.bitCount == 8 && ih.clrUsed != 0 && ih.clrUsed < 256)
    return refuse("パレットが256色ではありません", "its palette has " + std::to_string(ih.clrUsed) + " colours, not 256");

  const std::size_t palette_bytes = ih.bitCount == 8 ? 1024 : 0;
  const std::size_t data_offset = sizeof fh + ih.size + palette_bytes;
  // The pixel data must follow the headers directly, where the rows are read.
  if (fh.offBits != data_offset) return refuse("画素データの位置が不正です", "its pixels do not follow its header directly");
  const std::size_t width = static_cast<std::size_t>(ih.width);
  const std::size_t height = static_cast<std::size_t>(ih.height);
  const std::size_t file_row = static_cast<std::size_t>(GetRowBytes(ih.bitCount, ih.width));
  // Some writers leave out the padding of the last row: accepted, the
  // missing bytes read as zero (the buffers below start zeroed).
  const std::size_t last_row = width * static_cast<std::size_t>(ih.bitCount / 8);
  // A 24-bit picture of 5 x 2 has rows of 16 bytes with 15 used, so 16 + 15 = 31 bytes are enough.
  // The first test keeps the subtraction from wrapping.
  if (data_offset > file.Size() || file_row * (height - 1) + last_row > file.Size() - data_offset)
    return refuse("画素データが足りません", "it is cut short (its pixels are missing)");
  // Bytes after the pixels are ignored, and missing padding in the last row is not asked for,
  // since ReadAt fails when the range passes the end of the file.
  const std::size_t stored = std::min<std::size_t>(file_row * height, file.Size() - data_offset);

  if (ih.bitCount == 8) {
    BYTE palette[1024];
    if (!file.ReadAt(sizeof fh + ih.size, palette, sizeof palette)) return refuse("パレットが読めません", "its palette cannot be read");
    platform::ZeroedBytes indices;
    if (!indices.Assign(file_row * height)) return refuse("メモリが確保できません", "there is not enough memory for it");
    if (!file.ReadAt(data_offset, indices.data(), stored)) return refuse("画素データが読めません", "its pixels cannot be read");
    // From here the header describes the expanded picture, so that GetPitch, GetBitCount and Draw
    // agree with the 24-bit rows in m_pPixels. The file's own row length stays in file_row.
    ih.bitCount = 24;
    const std::size_t pitch = static_cast<std::size_t>(GetRowBytes(24, ih.width));
    if (!m_pPixels.Assign(pitch * height + 1)) return refuse("メモリが確保できません", "there is not enough memory for it");
    for (std::size_t y = 0; y < height; ++y) {
      const BYTE* src = indices.data() + y * file_row;
      BYTE* dst = m_pPixels.data() + y * pitch;
      // Palette entries are 4 bytes, and the first three are already in the blue, green, red order
      // of a 24-bit BMP. An index is one byte, so the highest entry starts at 1020, inside the
      // table.
      for (std::size_t x = 0; x < width; ++x) std::memcpy(dst + 3 * x, palette + 4 * src[x], 3);
    }
  } else {
    if (!m_pPixels.Assign(file_row * height + 1)) return refuse("メモリが確保できません", "there is not enough memory for it");
    if (!file.ReadAt(data_offset, m_pPixels.data(), stored)) return refuse("画素データが読めません", "its pixels cannot be read");
  }
  file.Close();

  // The headers must be stored before _LoadAlpha, which takes the plane's size from m_InfoHeader.
  // Its outcome is not checked: a picture without a usable companion still loads.
  m_FileHeader = fh;
  m_InfoHeader = ih;
  _LoadAlpha(path);
  m_FileName = path;
  return true;
}

void CImageFileBMP::_LoadAlpha(const std::string& path) {
  InputFile file;
  if (!file.Open(GetAlphaFileName(path))) return;
  // Width and height were checked by the load, so the product cannot overflow.
  const std::size_t bytes =
      static_cast<std::size_t>(m_InfoHeader.width) * static_cast<std::size_t>(m_InfoHeader.height);
  if (file.Size() < bytes) return;  // a short alpha file means no alpha
  platform::ZeroedBytes plane;
  // The plane is filled in a local and moved over only when complete, so a failed read leaves
  // m_pAlpha empty. A longer file is accepted and its tail ignored.
  if (!plane.Assign(bytes + 1) || !file.ReadAt(0, plane.data(), bytes)) return;
  m_pAlpha = std::move(plane);
}

bool CImageFileBMP::Draw(HDC dc, int x, int y, int source_x, int source_y, int width, int height) {
  if (m_pPixels.empty()) return false;
  if (width == 0 && height == 0) {
    width = m_InfoHeader.width;
    height = m_InfoHeader.height;
  }
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = 40;
  h.biWidth = m_InfoHeader.width;
  // A positive height tells GDI that the rows are stored bottom-up. Hence the flip in the call:
  // for a picture 100 high, 20 rows from source_y 10 start 100 - 20 - 10 = 70 rows from the
  // bottom.
  h.biHeight = m_InfoHeader.height;
  h.biPlanes = 1;
  h.biBitCount = m_InfoHeader.bitCount;
  h.biCompression = BI_RGB;
  // The source y counts from the picture's top; GDI counts from the bottom row.
  return SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), source_x,
                           m_InfoHeader.height - height - source_y, 0, static_cast<UINT>(m_InfoHeader.height),
                           m_pPixels.data(), &info, DIB_RGB_COLORS) != 0;
}

std::string GetAlphaFileName(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  std::string joined = folder.empty() ? name + ".alp" : folder + "\\" + name + ".alp";
  // Forward slashes become backslashes and doubled backslashes collapse, so
  // the name matches the one the archive index holds.
  std::string out;
  bool after_separator = false;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(joined[i]);
    // Double-byte characters are copied whole, so a trail byte of 0x5C is neither merged nor taken
    // as a separator. For "a//b.bmp" the joined "a/\b.alp" comes out as "a\b.alp".
    if (platform::IsShiftJisLead(c) && i + 1 < joined.size()) {
      out += joined[i];
      out += joined[++i];
      after_separator = false;
      continue;
    }
    const bool separator = c == '/' || c == '\\';
    if (separator && after_separator) continue;
    out += separator ? '\\' : static_cast<char>(c);
    after_separator = separator;
  }
  return out;
}

// Headers of 14 + 40 bytes plus padded rows: 5 x 2 gives 54 + 16 * 2 = 86.
int GetBmp24FileSize(int width, int height) { return 54 + CImageFileBMP::GetRowBytes(24, width) * height; }

bool ConvertImageRows(void* destination, const void* source, D3DFORMAT destination_format,
                      D3DFORMAT source_format, int destination_pitch, int source_pitch, int width, int height) {
  return DispatchConvertRows(destination, destination_pitch, destination_format, source, source_pitch,
                             source_format, width, height);
}

namespace {

// Writes the low byte first whatever the host's byte order: 24 in two bytes becomes 18 00 in hex.
void PutLE(BYTE* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

bool SaveSurfaceBitmap(ISurface* surface, const std::string& path) {
  if (!surface || !surface->IsCreated()) return false;
  const SIZE size = surface->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(CImageFileBMP::GetRowBytes(24, size.cx));
  const std::size_t image_size = row_bytes * static_cast<std::size_t>(size.cy);
  // Keeps header plus pixels within a signed 32-bit count, so the sizes written below fit their
  // fields.
  if (image_size > 0x7FFFFFFFu - 54) return false;

  // Zeroed, so the padding at the end of every row is written as zeros.
  std::vector<BYTE> data(54 + image_size, 0);
  BYTE* h = data.data();
  h[0] = 'B';
  h[1] = 'M';
  // Fields not written here stay zero from the fill, among them the compression at offset 30,
  // where 0 means uncompressed.
  PutLE(h + 2, static_cast<std::uint32_t>(54 + image_size), 4);
  PutLE(h + 10, 54, 4);
  PutLE(h + 14, 40, 4);
  PutLE(h + 18, static_cast<std::uint32_t>(size.cx), 4);
  PutLE(h + 22, static_cast<std::uint32_t>(size.cy), 4);
  PutLE(h + 26, 1, 2);
  PutLE(h + 28, 24, 2);
  PutLE(h + 34, static_cast<std::uint32_t>(image_size), 4);
  {
    // The block ends the locker's life before the file is written. The bits and pitch are asked
    // for only once the lock holds.
    CSurfaceLocker locker(surface);
    if (!locker.IsLocked() || !surface->GetBits()) return false;
    const RECT whole{0, 0, size.cx, size.cy};
    if (!ConvertRowsToBmp24(data.data() + 54, static_cast<int>(row_bytes), size.cx, size.cy, surface->GetBits(),
                            surface->GetPitch(), surface->GetFormat(), size.cx, size.cy, 0, 0, whole, whole))
      return false;
  }

  // Through a temporary file and a rename: a failed write keeps the old picture.
  std::string native;
  if (!File::ResolveNameForWrite(path, &native) || !File::WriteWholeFile(native, data)) {
    DebugTrace("SaveSurfaceBitmap() ファイルの書き込みに失敗しました [%s]", File::TraceName(path).c_str());
    return false;
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
