// Builds BMP pictures and ".alp" alpha companions in memory for tests, and
// writes them to disk. Pixels are given top row first, as a viewer sees them;
// the writer stores them bottom-up with padded rows, as the file format wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

// bit_count 8: pixels are palette indices and palette holds 256 colours
// 0x00RRGGBB (missing entries are black). bit_count 24: pixels are 0x00RRGGBB.
// bit_count 32: pixels are 0xAARRGGBB, the top byte stored as the fourth byte.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bit_count,
                                  const std::vector<std::uint32_t>& pixels,
                                  const std::vector<std::uint32_t>& palette = {});

// Row bytes of a stored BMP row: padded to a multiple of 4.
int BmpRowBytes(int width, int bit_count);

// Little-endian field access for building malformed variants.
void PutLE16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetLE32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint16_t GetLE16(const std::vector<std::uint8_t>& bytes, std::size_t offset);

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace vesk_test
