// The compressed block of archive entries and saved files: the input is a
// block as stored (scrambled head, zlib stream, stored length).
#include <cstring>

#include "base/file/zip.h"
#include "fuzz_target.h"

namespace {

using namespace VeskGameSDK4th::Base::File;

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return;
  vesk_fuzz::Bytes block(data, data + size);  // Uncompress unscrambles in place
  CZip zip;
  zip.SetCompressed(block.data(), static_cast<std::uint32_t>(block.size()));
  if (!zip.Uncompress()) return;
  // What came out must go back in and out unchanged.
  vesk_fuzz::Bytes plain(zip.GetUncompressed(), zip.GetUncompressed() + zip.GetUncompressedSize());
  vesk_fuzz::Bytes again;
  if (!CompressBlock(plain.data(), static_cast<std::uint32_t>(plain.size()), &again)) __builtin_trap();
  CZip back;
  back.SetCompressed(again.data(), static_cast<std::uint32_t>(again.size()));
  if (!back.Uncompress() || back.GetUncompressedSize() != plain.size() ||
      (!plain.empty() && std::memcmp(back.GetUncompressed(), plain.data(), plain.size()) != 0))
    __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  const std::string texts[] = {"", "a", "hello, world\n", std::string(5000, 'x'),
                               "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"};
  for (const std::string& t : texts) {
    vesk_fuzz::Bytes block;
    CompressBlock(t.data(), static_cast<std::uint32_t>(t.size()), &block);
    seeds.push_back(block);
  }
  seeds.push_back(vesk_fuzz::Bytes{1, 2, 3});
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(zip_block, Run, Seeds)
