/*
 * Builds uncompressed BMP files and alpha companions as byte vectors, without touching the disk.
 * MakeBmp does the main work: it sizes the whole file first, zero-filled, then writes header
 * fields through the little-endian helpers, then the palette, then the rows in reverse order.
 * MakeBmp24 only computes a pixel list and hands it on. The Put helpers grow the vector when a
 * field lies past its end, while the Get helpers throw there.
 */
#include "writers/bmp_writer.h"

namespace vesk_test {

// Rounds up to a multiple of 4: 3 pixels at 24 bits are 9 bytes and become 12, while 4 pixels are
// 12 and stay 12.
int BmpRowBytes(int width, int bit_count) { return ((width * bit_count / 8) + 3) & ~3; }

void PutLE16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2);
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + i);
  return v;
}

std::uint16_t GetLE16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::vector<std::uint8_t> MakeBmp(int width, int height, int bit_count,
                                  const std::vector<std::uint32_t>& pixels,
                                  const std::vector<std::uint32_t>& palette) {
  const int row_bytes = BmpRowBytes(width, bit_count);
  const std::uint32_t palette_bytes = bit_count == 8 ? 1024 : 0;
  // 54 is the 14-byte file header plus the 40-byte info header. A 2 by 2 picture at 24 bits has
  // rows of 8 bytes, so its pixels start at 54 and the file is 70 bytes long.
  const std::uint32_t data_offset = 54 + palette_bytes;
  const std::uint32_t image_size = static_cast<std::uint32_t>(row_bytes * height);
  // The zero fill supplies all that is not written below: row padding, the compression field (0,
  // none) and each palette entry's fourth byte.
  std::vector<std::uint8_t> out(data_offset + image_size, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE32(out, 2, data_offset + image_size);
  PutLE32(out, 10, data_offset);
  PutLE32(out, 14, 40);
  PutLE32(out, 18, static_cast<std::uint32_t>(width));
  // A positive height marks the rows as stored bottom-up, which the row order below must match.
  PutLE32(out, 22, static_cast<std::uint32_t>(height));
  PutLE16(out, 26, 1);
  PutLE16(out, 28, static_cast<std::uint16_t>(bit_count));
  PutLE32(out, 34, image_size);
  if (bit_count == 8) {
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
      out[54 + i * 4 + 0] = static_cast<std::uint8_t>(c);
      out[54 + i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
      out[54 + i * 4 + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  for (int y = 0; y < height; ++y) {
    // Stored row 0 is the picture's bottom row.
    std::uint8_t* row = out.data() + data_offset + static_cast<std::size_t>(height - 1 - y) * row_bytes;
    for (int x = 0; x < width; ++x) {
      // Too few pixels throw std::out_of_range here; surplus ones are ignored.
      const std::uint32_t p = pixels.at(static_cast<std::size_t>(y) * width + x);
      if (bit_count == 8) {
        row[x] = static_cast<std::uint8_t>(p);
      } else {
        const int bpp = bit_count / 8;
        // Lowest byte first, so 0x112233 is stored as 33 22 11, the blue, green, red order of BMP.
        // At 24 bits the top byte is dropped.
        for (int i = 0; i < bpp; ++i) row[x * bpp + i] = static_cast<std::uint8_t>(p >> (8 * i));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::function<std::uint32_t(int x, int y)>& color) {
  std::vector<std::uint32_t> pixels;
  // A negative size counts as 0, since the cast to size_t would turn it into a huge request.
  pixels.reserve(static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(height > 0 ? height : 0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(color(x, y) & 0xFFFFFFu);
  return MakeBmp(width, height, 24, pixels);
}

std::vector<std::uint8_t> MakeAlp(const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> out;
  out.reserve(argb.size());
  for (std::uint32_t p : argb) out.push_back(static_cast<std::uint8_t>(p >> 24));
  return out;
}

// Only the last dot counts: "a.b.bmp" gives "a.b.alp". A name without a dot is kept whole, as
// rfind then returns npos, and gets ".alp" added.
std::string AlpName(const std::string& bmpName) { return bmpName.substr(0, bmpName.rfind('.')) + ".alp"; }

}  // namespace vesk_test
