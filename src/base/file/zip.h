// The compressed block in which every archive entry and every saved file is
// stored: a zlib stream (level 9), then the uncompressed length as 4 bytes
// little-endian, with the first at most 32 bytes of the whole scrambled.
#pragma once

#include <cstdint>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// XORs the first min(size, 32) bytes of a block of `size` bytes with the key
// sequence; applying it twice restores the block.
void ScrambleBlock(std::uint8_t* block, std::uint32_t size);

// Packs any number of bytes (none included) into a complete scrambled block.
bool CompressBlock(const void* data, std::uint32_t size, std::vector<std::uint8_t>* block);

class CZip {
 public:
  CZip() = default;
  virtual ~CZip();
  CZip(const CZip&) = delete;
  CZip& operator=(const CZip&) = delete;

  // Source of the next Compress (not owned; must outlive the call).
  void SetSource(const void* source, std::uint32_t size);
  // Packs the source into a complete scrambled block. Fails for an empty
  // source.
  bool Compress();
  const std::uint8_t* GetCompressed() const { return m_Compressed.data(); }
  std::uint32_t GetCompressedSize() const { return static_cast<std::uint32_t>(m_Compressed.size()); }

  // Input of the next Uncompress (not owned; it is unscrambled in place).
  bool SetCompressed(std::uint8_t* data, std::uint32_t size);
  // Inflates the input. Fails, with nothing kept, for a block that is too
  // short, whose stream is damaged, or whose stored length does not match
  // what the stream holds.
  bool Uncompress();
  const std::uint8_t* GetUncompressed() const { return m_Uncompressed.data(); }
  std::uint32_t GetUncompressedSize() const { return static_cast<std::uint32_t>(m_Uncompressed.size()); }
  // Hands the inflated bytes over to the caller.
  std::vector<std::uint8_t> TakeUncompressed();

  void Clear();  // forgets the input and frees the inflated output
  void FreeCompressed();
  void FreeUncompressed();

 private:
  const void* m_Source = nullptr;
  std::uint8_t* m_Input = nullptr;
  std::uint32_t m_SourceSize = 0;
  std::uint32_t m_InputSize = 0;
  std::vector<std::uint8_t> m_Compressed;
  std::vector<std::uint8_t> m_Uncompressed;
};

}  // namespace VeskGameSDK4th::Base::File
