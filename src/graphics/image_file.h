// Picture files: BMP (8, 24 or 32 bits, uncompressed, bottom-up) with an
// optional ".alp" alpha companion (width x height bytes, top row first).
#pragma once

#include <memory>
#include <string>

#include "pixel/surface.h"
#include "platform/d3d8/d3d8_pixel_memory.h"
#include "platform/d3d8/d3d8_types.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

// Why the last picture load on this thread failed, in words for the game's
// maker ("it is a 16-bit BMP (8, 24 and 32-bit BMPs load)"); empty after one
// that worked.
const std::string& LastImageRefusal();

class IImageFile {
 public:
  virtual bool Load(const std::string& path) = 0;
  virtual void Release() = 0;
  // First stored row: the picture's bottom row.
  virtual BYTE* GetBits() = 0;
  // Alpha plane in picture order (row 0 = top), or null.
  virtual BYTE* GetAlphaBits() = 0;
  virtual int GetBitCount() = 0;
  virtual SIZE GetSize() = 0;
  virtual int GetPitch() = 0;
  virtual int GetAlphaPitch() = 0;
  // Source y counts from the top of the picture; width and height 0 mean all.
  virtual bool Draw(HDC dc, int x, int y, int source_x, int source_y, int width, int height) = 0;
  virtual bool IsLoaded() = 0;
  virtual std::string GetFileName() = 0;
  virtual ~IImageFile() = default;
};

// The holder: picks a reader by the file's extension ("bmp" only).
class CImageFile : public IImageFile {
 public:
  CImageFile() = default;
  ~CImageFile() override;
  CImageFile(const CImageFile&) = delete;
  CImageFile& operator=(const CImageFile&) = delete;

  bool Load(const std::string& path) override;
  void Release() override;
  BYTE* GetBits() override;
  BYTE* GetAlphaBits() override;
  int GetBitCount() override;
  SIZE GetSize() override;
  int GetPitch() override;
  int GetAlphaPitch() override;
  bool Draw(HDC dc, int x, int y, int source_x, int source_y, int width, int height) override;
  bool IsLoaded() override;
  std::string GetFileName() override;

 private:
  std::unique_ptr<IImageFile> m_pReader;
};

#pragma pack(push, 1)
struct BmpFileHeader {
  WORD type;
  DWORD size;
  WORD reserved1;
  WORD reserved2;
  DWORD offBits;
};
struct BmpInfoHeader {
  DWORD size;
  LONG width;
  LONG height;
  WORD planes;
  WORD bitCount;
  DWORD compression;
  DWORD sizeImage;
  LONG xPelsPerMeter;
  LONG yPelsPerMeter;
  DWORD clrUsed;
  DWORD clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14 && sizeof(BmpInfoHeader) == 40);

class CImageFileBMP : public IImageFile {
 public:
  // Largest side accepted from a file; the pictures of a game are far smaller.
  static constexpr int kMaxSide = 32768;

  CImageFileBMP() = default;
  ~CImageFileBMP() override;
  CImageFileBMP(const CImageFileBMP&) = delete;
  CImageFileBMP& operator=(const CImageFileBMP&) = delete;

  bool Load(const std::string& path) override;
  void Release() override;
  BYTE* GetBits() override { return m_pPixels.data(); }
  BYTE* GetAlphaBits() override { return m_pAlpha.data(); }
  int GetBitCount() override { return m_InfoHeader.bitCount; }
  SIZE GetSize() override { return SIZE{m_InfoHeader.width, m_InfoHeader.height}; }
  int GetPitch() override { return GetRowBytes(m_InfoHeader.bitCount, m_InfoHeader.width); }
  int GetAlphaPitch() override { return m_pAlpha.empty() ? 0 : GetAlphaRowBytes(m_InfoHeader.width); }
  bool Draw(HDC dc, int x, int y, int source_x, int source_y, int width, int height) override;
  bool IsLoaded() override { return !m_pPixels.empty(); }
  std::string GetFileName() override { return m_FileName; }

  static int GetRowBytes(int bit_count, int width);
  static int GetAlphaRowBytes(int width) { return width; }

  const BmpInfoHeader& GetInfoHeader() const { return m_InfoHeader; }

 private:
  void _LoadAlpha(const std::string& path);

  BmpFileHeader m_FileHeader{};
  BmpInfoHeader m_InfoHeader{};
  // Zeroed as they come (no pass of our own): a large picture's buffer is
  // read into fresh memory, where a fill first would only fault it in.
  platform::ZeroedBytes m_pPixels;
  platform::ZeroedBytes m_pAlpha;
  std::string m_FileName;
};

// The alpha companion's name: same folder and base name, extension "alp",
// backslashes throughout ("a/b.bmp" -> "a\b.alp").
std::string GetAlphaFileName(const std::string& path);

// Bytes of a 24-bit BMP of the given size as SaveSurfaceBitmap writes it.
int GetBmp24FileSize(int width, int height);

// The whole image (bottom-up rows, as a reader holds them) converted into a
// top-down surface buffer of the destination format.
bool ConvertImageRows(void* destination, const void* source, D3DFORMAT destination_format,
                      D3DFORMAT source_format, int destination_pitch, int source_pitch, int width, int height);

// Writes the surface as a 24-bit BMP (pixel data at offset 54, bottom row
// first, rows padded with zeros). Alpha is not saved. On any failure the
// partial file is removed and the answer is false.
bool SaveSurfaceBitmap(ISurface* surface, const std::string& path);

}  // namespace VeskGameSDK4th::Base::Graphics
