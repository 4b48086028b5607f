// Builds BMP pictures and their ".alp" alpha companions in memory. Pixels are
// given top row first, as a viewer sees them; the writer stores them bottom-up
// with padded rows, as the file format wants.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk_test {

// bit_count 8: pixels are palette indices and palette holds 256 colours
// 0x00RRGGBB (missing entries are black). bit_count 24: pixels are 0x00RRGGBB.
// bit_count 32: pixels are 0xAARRGGBB, the top byte stored as the fourth byte.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bit_count,
                                  const std::vector<std::uint32_t>& pixels,
                                  const std::vector<std::uint32_t>& palette = {});

// A 24-bit BMP whose pixel (x, y), y counting from the top, is color(x, y)
// as 0x00RRGGBB: for pictures made from a formula.
std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::function<std::uint32_t(int x, int y)>& color);

// Row bytes of a stored BMP row: padded to a multiple of 4.
int BmpRowBytes(int width, int bit_count);

// Little-endian field access for building malformed variants.
void PutLE16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetLE32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint16_t GetLE16(const std::vector<std::uint8_t>& bytes, std::size_t offset);

// The ".alp" companion of a picture: one alpha byte a pixel (the top byte of
// 0xAARRGGBB), top row first, no padding.
std::vector<std::uint8_t> MakeAlp(const std::vector<std::uint32_t>& argb);
// "cg\a.bmp" -> "cg\a.alp": the name the loader looks for beside a picture.
std::string AlpName(const std::string& bmpName);

}  // namespace vesk_test
