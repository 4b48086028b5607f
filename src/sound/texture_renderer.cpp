/*
 * Converts the 24-bit frames of a movie and writes them upside down into a pair of textures.
 * SetMediaType has to come first, as it fixes the picture size and creates the textures;
 * DoRenderSample then swaps their roles, checks the sample and hands its rows to CopyFrame, which
 * picks a converter by texture format. m_Lock guards the size and the frame index, while a
 * texture's own lock is held during the copy.
 */
#include "sound/texture_renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/cpuid.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "sound/texture_renderer_rows.h"

namespace VeskGameSDK4th::Base {
namespace {

const GUID kTextureRendererClsid = {0x71771540u, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

inline std::uint32_t Load32(const BYTE* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(BYTE* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Keeps the top five bits of each colour and sets the alpha bit: B 8, G 16, R 255 become 1, 2 and
// 31, giving 0xFC41.
void RowToA1R5G5B5(const BYTE* src, BYTE* dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 2) {
    const unsigned b = src[0], g = src[1], r = src[2];
    const auto v = static_cast<std::uint16_t>(0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    std::memcpy(dst, &v, 2);
  }
}

using RowFunction = void (*)(const BYTE*, BYTE*, int);

// Chosen once from the processor probe (again when a test forces its flags).
std::atomic<RowFunction> g_RowToA8R8G8B8{nullptr};

// Relaxed order is enough: no other data is published with the pointer, and both converters write
// the same bytes.
void ChooseMovieRows(DWORD flags) {
  g_RowToA8R8G8B8.store(
      (flags & Auxiliary::CCPUID::kFlagSSSE3) ? MovieRows::ToA8R8G8B8Ssse3 : MovieRows::ToA8R8G8B8,
      std::memory_order_relaxed);
}

const bool kMovieRowsChosen = Auxiliary::ChooseKernels(ChooseMovieRows);

RowFunction RowToA8R8G8B8() {
  const RowFunction row = g_RowToA8R8G8B8.load(std::memory_order_relaxed);
  return row != nullptr ? row : MovieRows::ToA8R8G8B8;
}

}  // namespace

namespace MovieRows {

void ToA8R8G8B8(const BYTE* src, BYTE* dst, int width) {
  int x = 0;
  // Four pixels from three source words into four destination words.
  for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
    // s0 holds B0 G0 R0 B1 from its low byte up, so the second pixel takes its blue from s0 and
    // the rest from s1. The alpha OR covers the neighbour's byte left on top.
    const std::uint32_t s0 = Load32(src);
    const std::uint32_t s1 = Load32(src + 4);
    const std::uint32_t s2 = Load32(src + 8);
    Store32(dst, s0 | 0xFF000000u);
    Store32(dst + 4, (s0 >> 24) | (s1 << 8) | 0xFF000000u);
    Store32(dst + 8, (s1 >> 16) | (s2 << 16) | 0xFF000000u);
    Store32(dst + 12, (s2 >> 8) | 0xFF000000u);
  }
  for (; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 0xFF;
  }
}

}  // namespace MovieRows

CTextureRenderer::CTextureRenderer(HRESULT* result) : CBaseVideoRenderer(kTextureRendererClsid, nullptr, nullptr, result) {}

CTextureRenderer::~CTextureRenderer() = default;

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (!(*type->FormatType() == FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!(*type->Type() == MEDIATYPE_Video)) return E_FAIL;
  // SetMediaType does not test the subtype again; its three bytes per pixel rest on this check.
  if (!(*type->Subtype() == MEDIASUBTYPE_RGB24)) return E_FAIL;
  return S_OK;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* type) {
  // A type without its format block (or a picture without width) names no size.
  if (type == nullptr || type->Format() == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  VIDEOINFOHEADER info;
  std::memcpy(&info, type->Format(), sizeof info);
  const long long width = info.bmiHeader.biWidth;
  // Widened first, because the absolute value of the smallest 32-bit height does not fit in 32
  // bits.
  const long long height = std::llabs(static_cast<long long>(info.bmiHeader.biHeight));
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return E_INVALIDARG;
  CCriticalLock lock(&m_Lock);
  m_VideoWidth = static_cast<int>(width);
  m_VideoHeight = static_cast<int>(height);
  // Rows are padded to four bytes: a width of 5 needs 15 bytes and gets a pitch of 16.
  m_SourcePitch = (m_VideoWidth * 3 + 3) & ~3;
  for (Graphics::CD3DTexture& texture : m_Texture) {
    if (!texture.Create(m_VideoWidth, m_VideoHeight, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
      DebugTrace("CTextureRenderer::SetMediaType() テクスチャの作成に失敗しました[%dx%d]", m_VideoWidth,
                 m_VideoHeight);
  }
  return S_OK;
}

Graphics::CD3DTexture* CTextureRenderer::GetTexture() {
  CCriticalLock lock(&m_Lock);
  // The lock covers only the index; the pointer stays valid as long as the renderer lives.
  return &m_Texture[m_FrameIndex];
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  int index;
  int width, height, srcPitch;
  {
    CCriticalLock lock(&m_Lock);
    m_FrameIndex = m_FrameIndex + 1 == 2 ? 0 : m_FrameIndex + 1;
    index = m_FrameIndex;
    width = m_VideoWidth;
    height = m_VideoHeight;
    srcPitch = m_SourcePitch;
  }
  // If the index was 0 before the call, texture 1 with the previous frame goes on show and texture
  // 0 takes the new one, so the picture runs one frame behind.
  Graphics::CD3DTexture& target = m_Texture[index ^ 1];
  BYTE* src = nullptr;
  if (FAILED(sample->GetPointer(&src)) || src == nullptr) return E_FAIL;
  // Never read past the sample, whatever it claims to hold.
  if (static_cast<long long>(sample->GetSize()) < static_cast<long long>(srcPitch) * height) return E_FAIL;

  CCriticalLock textureLock(&target.GetLock());
  if (!target.Lock()) return E_FAIL;
  const int dstPitch = target.GetPitch();
  const SIZE size = target.GetSize();
  const int rows = std::min<int>(height, size.cy);
  const int cols = std::min<int>(width, size.cx);
  // Source row 0 is the bottom line of the picture, so the copy starts at the texture's last row
  // and works upwards.
  BYTE* lastRow = static_cast<BYTE*>(target.GetBits()) + static_cast<std::ptrdiff_t>(size.cy - 1) * dstPitch;
  CopyFrame(src, srcPitch, lastRow, dstPitch, cols, rows, target.GetFormat());
  target.Unlock();
  return S_OK;
}

bool CTextureRenderer::CopyFrame(const BYTE* src, int srcPitch, BYTE* dstLastRow, int dstPitch, int width,
                                 int height, D3DFORMAT format) {
  RowFunction row = nullptr;
  if (format == D3DFMT_A8R8G8B8) row = RowToA8R8G8B8();
  if (format == D3DFMT_A1R5G5B5) row = RowToA1R5G5B5;
  if (row == nullptr) return false;
  for (int y = 0; y < height; ++y)
    row(src + static_cast<std::ptrdiff_t>(y) * srcPitch, dstLastRow - static_cast<std::ptrdiff_t>(y) * dstPitch, width);
  return true;
}

}  // namespace VeskGameSDK4th::Base
