/*
 * Creates, loads, recreates and frees surfaces held in plain memory, and supplies the layout and
 * image loading that derived surfaces share. Creation starts by releasing the old contents, fixes
 * the layout, allocates the pixels and registers the surface last. Loading goes through the
 * virtual Create, Lock and GetBits, so the same code fills a derived class's own pixels. A failed
 * creation or load ends in Release and leaves the surface empty.
 */
#include "graphics/dib.h"

#include <cstdlib>
#include <cstring>

#include "base/debug_trace.h"
#include "graphics/image_file.h"
#include "graphics/surface_manager.h"
#include "pixel/convert_rows.h"
#include "pixel/pixel_format.h"
#include "platform/gdi/device_context.h"

namespace VeskGameSDK4th::Base::Graphics {

// By now a derived destructor has run. A class that takes its pixels from elsewhere must have
// reset m_pBits, or the block would be passed to free here.
CDIB::~CDIB() { CDIB::Release(); }

void CDIB::_ResetFields() {
  m_pBits = nullptr;
  m_pAlpha = nullptr;
  m_Width = m_Height = 0;
  m_Format = D3DFMT_UNKNOWN;
  m_bDisplayFormat = false;
  m_Pitch = m_AlphaPitch = 0;
  m_bColorKey = false;
  m_FileName.clear();
}

// Also runs on surfaces that are empty or not registered, since Create and _LoadImage begin with
// it. Freeing null does nothing, and the reset makes a second call harmless.
void CDIB::Release() {
  CSurfaceManager::GetInstance().Unregister(this);
  std::free(m_pBits);
  std::free(m_pAlpha);
  _ResetFields();
}

D3DFORMAT CDIB::ResolveDisplayFormat(D3DFORMAT format) {
  if (format != kPixelFormatDisplay) return format;
  HDC screen = ::GetDC(nullptr);
  const int bits = ::GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  switch (bits) {
    case 15:
    case 16: return D3DFMT_R5G6B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    // Left unresolved, the format has no pixel size and _SetLayout refuses it.
    default: return format;
  }
}

// Writes the fields only after every check has passed. It keeps both the resolved format and
// whether the display format was asked for, which Recreate needs.
bool CDIB::_SetLayout(int width, int height, bool colorKey, D3DFORMAT format) {
  const bool display = format == kPixelFormatDisplay;
  const D3DFORMAT resolved = ResolveDisplayFormat(format);
  const int bytes = PixelFormatBytes(resolved);
  if (bytes == 0) {
    DebugTrace("CDIB::Create() 扱えないピクセルフォーマットです (%u)", static_cast<unsigned>(resolved));
    return false;
  }
  // Rounds the row up to a multiple of 4 bytes: 5 pixels of 3 bytes take 15 and give a pitch of
  // 16. The wider type is used because width times bytes can exceed an int.
  const long long pitch = (static_cast<long long>(width) * bytes + 3) / 4 * 4;
  if (width <= 0 || height <= 0 || pitch * height > 0x7FFFFFFFLL) {
    DebugTrace("CDIB::Create() サイズが不正です (%d x %d)", width, height);
    return false;
  }
  m_Width = width;
  m_Height = height;
  m_Format = resolved;
  m_bDisplayFormat = display;
  m_bColorKey = colorKey;
  m_Pitch = static_cast<int>(pitch);
  return true;
}

bool CDIB::_AllocateAlpha(int width, int height) {
  // One byte per pixel without row padding, unlike the colour rows.
  m_AlphaPitch = width;
  m_pAlpha = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(width) * height, 1));
  if (!m_pAlpha) {
    DebugTrace("CDIB::Create() アルファプレーンのメモリを確保できません");
    m_AlphaPitch = 0;
    return false;
  }
  return true;
}

bool CDIB::Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int) {
  Release();
  if (!_SetLayout(width, height, colorKey, format)) {
    Release();
    return false;
  }
  m_pBits = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(m_Pitch) * m_Height, 1));
  if (!m_pBits) {
    DebugTrace("CDIB::Create() メモリを確保できません");
    Release();
    return false;
  }
  if (alphaPlane && !_AllocateAlpha(width, height)) {
    Release();
    return false;
  }
  // Registered only once everything is allocated, so a failed creation never enters the manager's
  // list.
  CSurfaceManager::GetInstance().Register(this);
  return true;
}

// The path must not refer to m_FileName, because the Release at the start clears that string.
bool CDIB::_LoadImage(const std::string& path, bool colorKey, D3DFORMAT format, int extra) {
  Release();
  CImageFile image;
  if (!image.Load(path)) {
    Release();
    return false;
  }
  const SIZE size = image.GetSize();
  // Created without an alpha plane; one is added below only if the image brings its own.
  if (!Create(size.cx, size.cy, false, colorKey, format, extra)) {
    Release();
    return false;
  }
  // Set after Create, whose Release would clear it. A later failure clears it again.
  m_FileName = path;
  D3DFORMAT imageFormat;
  switch (image.GetBitCount()) {
    case 15: imageFormat = D3DFMT_X1R5G5B5; break;
    case 16: imageFormat = D3DFMT_R5G6B5; break;
    case 24: imageFormat = D3DFMT_R8G8B8; break;
    case 32: imageFormat = D3DFMT_X8R8G8B8; break;
    default:
      DebugTrace("CDIB::CreateFromFile() 扱えないビット数です (%d)", image.GetBitCount());
      Release();
      return false;
  }
  // Surfaces whose pixels are reached only under a lock need it for the copy.
  if (!Lock()) {
    Release();
    return false;
  }
  void* bits = GetBits();
  // The result is held until after Unlock, so the surface is not left locked when the conversion
  // fails.
  const bool converted = bits && image.GetBits() &&
                         DispatchConvertRows(bits, GetPitch(), m_Format, image.GetBits(), image.GetPitch(),
                                             imageFormat, size.cx, size.cy);
  Unlock();
  if (!converted) {
    Release();
    return false;
  }
  if (const BYTE* alpha = image.GetAlphaBits()) {
    const int alphaPitch = image.GetAlphaPitch();
    // A plane whose rows are shorter than the image is wide cannot cover every pixel.
    if (alphaPitch < size.cx) {
      Release();
      return false;
    }
    // Keeps the image's own pitch, which may be larger than the width, so the plane can be copied
    // in one block.
    m_AlphaPitch = alphaPitch;
    m_pAlpha = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(alphaPitch) * size.cy));
    if (!m_pAlpha) {
      DebugTrace("CDIB::CreateFromFile() アルファプレーンのメモリを確保できません");
      Release();
      return false;
    }
    std::memcpy(m_pAlpha, alpha, static_cast<std::size_t>(alphaPitch) * size.cy);
  }
  return true;
}

bool CDIB::CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) {
  return _LoadImage(path, colorKey, format, extra);
}

// Reads the settings first, as creation resets them. A surface loaded from a file is loaded again;
// one without a file name comes back with zeroed pixels.
bool CDIB::Recreate() {
  if (!IsCreated()) return false;
  const bool colorKey = IsColorKeyEnabled();
  const bool alphaPlane = HasAlphaPlane();
  // Passing the display format on lets it resolve afresh: a surface made at 16 bits as R5G6B5
  // becomes X8R8G8B8 once the desktop runs at 32.
  const D3DFORMAT format = m_bDisplayFormat ? kPixelFormatDisplay : GetFormat();
  if (m_FileName.empty()) {
    const SIZE size = GetSize();
    return Create(size.cx, size.cy, alphaPlane, colorKey, format, 0);
  }
  const std::string fileName = m_FileName;  // the creation releases it
  return CreateFromFile(fileName, colorKey, format, 0);
}

}  // namespace VeskGameSDK4th::Base::Graphics
