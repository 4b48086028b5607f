#include "base/file/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/debug_trace.h"
#include "base/little_endian.h"

namespace VeskGameSDK4th::Base::File {
namespace {

// The scramble constants, shared by every writer and reader of blocks. The
// left shift is 0 so that the key stays the same over all 32 bytes; any other
// count would shift it out to zero within 8 bytes.
constexpr unsigned kKeyRightShift = 2;
constexpr unsigned kKeyAddend = 0x6B;
constexpr unsigned kKeyLeftShift = 0;
constexpr std::uint32_t kScrambledBytes = 32;

// deflate cannot expand data by more than this factor (its longest match of
// 258 bytes costs at least two bits), so a larger stored length is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;

}  // namespace

void ScrambleBlock(std::uint8_t* block, std::uint32_t size) {
  std::uint8_t k = static_cast<std::uint8_t>((size >> kKeyRightShift) + kKeyAddend);
  for (std::uint32_t i = 0; i < size && i < kScrambledBytes; ++i) {
    block[i] ^= k;
    k = static_cast<std::uint8_t>(k << kKeyLeftShift);
  }
}

CZip::~CZip() {
  FreeCompressed();
  m_Source = nullptr;
  m_SourceSize = 0;
  Clear();
}

void CZip::SetSource(const void* source, std::uint32_t size) {
  m_Source = source;
  m_SourceSize = size;
}

bool CompressBlock(const void* data, std::uint32_t size, std::vector<std::uint8_t>* block) {
  block->clear();
  uLong bound = compressBound(size);
  try {
    block->resize(static_cast<std::size_t>(bound) + 4);
  } catch (const std::bad_alloc&) {
    DebugTrace("CZip::Compress() メモリ割り当てに失敗！[src_size:%ubyte]", size);
    return false;
  }
  uLongf len = bound;
  static const Bytef kNothing = 0;
  const Bytef* src = size != 0 ? static_cast<const Bytef*>(data) : &kNothing;
  if (compress2(block->data(), &len, src, size, 9) != Z_OK || len + 4 > 0xFFFFFFFFu) {
    std::vector<std::uint8_t>().swap(*block);
    return false;
  }
  WriteLE32(block->data() + len, size);
  block->resize(len + 4);
  ScrambleBlock(block->data(), static_cast<std::uint32_t>(block->size()));
  return true;
}

bool CZip::Compress() {
  FreeCompressed();
  if (m_Source == nullptr || m_SourceSize == 0) return false;
  return CompressBlock(m_Source, m_SourceSize, &m_Compressed);
}

bool CZip::SetCompressed(std::uint8_t* data, std::uint32_t size) {
  Clear();
  m_Input = data;
  m_InputSize = size;
  return true;
}

bool CZip::Uncompress() {
  FreeUncompressed();
  if (m_Input == nullptr || m_InputSize < 4) {
    DebugTrace("CZip::Uncompress() 圧縮データが短すぎます。[%ubyte]", m_InputSize);
    return false;
  }
  ScrambleBlock(m_Input, m_InputSize);
  const std::uint32_t streamSize = m_InputSize - 4;
  const std::uint32_t n = ReadLE32(m_Input + streamSize);
  if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(streamSize) * kMaxInflateRatio) {
    DebugTrace("CZip::Uncompress() 展開後のサイズが不正です。[src_size:%ubyte][dst_size:%ubyte]", streamSize, n);
    return false;
  }
  // The stored length is only an upper bound until the stream has been
  // inflated: the buffer grows with what really comes out, so a block that
  // lies about its length costs no more memory than its data is worth.
  z_stream zs{};
  zs.next_in = m_Input;
  zs.avail_in = streamSize;
  if (inflateInit(&zs) != Z_OK) {
    DebugTrace("CZip::Uncompress() 展開を開始できません。");
    return false;
  }
  // One spare byte beyond the stored length: a stream that fills it is longer
  // than recorded. An empty result still has a buffer.
  const std::size_t limit = static_cast<std::size_t>(n) + 1;
  std::size_t capacity = std::min<std::size_t>(limit, std::max<std::size_t>(std::size_t{streamSize} * 8, 256 * 1024));
  int r = Z_OK;
  try {
    m_Uncompressed.resize(capacity);
    std::size_t produced = 0;
    for (;;) {
      zs.next_out = m_Uncompressed.data() + produced;
      zs.avail_out = static_cast<uInt>(capacity - produced);
      r = inflate(&zs, Z_NO_FLUSH);
      produced = capacity - zs.avail_out;
      if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
      if (zs.avail_out != 0) {
        // No progress possible: the input ended inside the stream.
        r = Z_DATA_ERROR;
        break;
      }
      if (capacity == limit) break;
      capacity = std::min(limit, capacity * 2);
      m_Uncompressed.resize(capacity);
    }
    m_Uncompressed.resize(produced);
  } catch (const std::bad_alloc&) {
    inflateEnd(&zs);
    DebugTrace("CZip::Uncompress() メモリ割り当てに失敗！[dst_size:%ubyte]", n);
    FreeUncompressed();
    return false;
  }
  inflateEnd(&zs);
  if (r != Z_STREAM_END && r != Z_OK) {
    DebugTrace("CZip::Uncompress() 圧縮データが壊れています。[zlib:%d][src_size:%ubyte]", r, streamSize);
    FreeUncompressed();
    return false;
  }
  if (r != Z_STREAM_END || m_Uncompressed.size() != n) {
    DebugTrace("CZip::Uncompress() 展開後のサイズが記録と一致しません。[%zubyte][記録:%ubyte]",
               m_Uncompressed.size(), n);
    FreeUncompressed();
    return false;
  }
  return true;
}

std::vector<std::uint8_t> CZip::TakeUncompressed() {
  std::vector<std::uint8_t> out;
  out.swap(m_Uncompressed);
  return out;
}

void CZip::Clear() {
  FreeUncompressed();
  m_Input = nullptr;
  m_InputSize = 0;
}

void CZip::FreeCompressed() { std::vector<std::uint8_t>().swap(m_Compressed); }

void CZip::FreeUncompressed() { std::vector<std::uint8_t>().swap(m_Uncompressed); }

}  // namespace VeskGameSDK4th::Base::File
