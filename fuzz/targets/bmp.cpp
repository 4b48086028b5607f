// Pictures: a BMP and its ".alp" alpha companion, loaded through CImageFile
// from the game folder. Input: a 2-byte little-endian length A, then the BMP
// file, then A bytes of alpha file (A = 0xFFFF: no alpha file).
#include <algorithm>

#include "fuzz_target.h"
#include "graphics/image_file.h"
#include "writers/bmp_writer.h"

namespace {

using namespace VeskGameSDK4th::Base::Graphics;

// Splits the input into a picture and an optional alpha file, loads the pair through the game
// folder, then reads the buffers and converts the rows. The reads make a buffer shorter than pitch
// times height show up under a memory checker. WithAlpha builds the seeds in the same layout that
// is split here.
void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t alphaField = data[0] | (data[1] << 8);
  const bool hasAlpha = alphaField != 0xFFFF;
  // Clamped to what is left: with 100 bytes and a length of 200, the alpha file gets 98 and the
  // picture none.
  const std::size_t alphaSize = hasAlpha ? std::min(alphaField, size - 2) : 0;
  const std::uint8_t* bmp = data + 2;
  const std::size_t bmpSize = size - 2 - alphaSize;

  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("cg/pic.bmp", bmp, bmpSize);
  // A length of 0 still writes an empty alpha file, a different case from having none.
  if (hasAlpha) folder.Write("cg/pic.alp", bmp + bmpSize, alphaSize);

  CImageFile image;
  if (!image.Load("cg\\PIC.BMP")) return;
  // Every byte the accessors promise must be there.
  const SIZE sz = image.GetSize();
  // Volatile keeps the compiler from dropping the reads.
  volatile BYTE sink = 0;
  const BYTE* bits = image.GetBits();
  const std::size_t pixelBytes = static_cast<std::size_t>(image.GetPitch()) * static_cast<std::size_t>(sz.cy);
  for (std::size_t i = 0; i < pixelBytes; i += 61) sink = sink ^ bits[i];
  // The step of 61 can miss the end: for 100 bytes it reads 0 and 61, so byte 99 is read here.
  if (pixelBytes) sink = sink ^ bits[pixelBytes - 1];
  if (const BYTE* alpha = image.GetAlphaBits()) {
    const std::size_t alphaBytes = static_cast<std::size_t>(image.GetAlphaPitch()) * static_cast<std::size_t>(sz.cy);
    for (std::size_t i = 0; i < alphaBytes; i += 61) sink = sink ^ alpha[i];
    if (alphaBytes) sink = sink ^ alpha[alphaBytes - 1];
  }
  // The surfaces' conversion of the loaded rows.
  if (static_cast<std::size_t>(sz.cx) * static_cast<std::size_t>(sz.cy) <= 1 << 16) {
    // The limit of 65,536 pixels keeps this buffer within 262,144 bytes.
    std::vector<BYTE> surface(static_cast<std::size_t>(sz.cx) * 4 * static_cast<std::size_t>(sz.cy));
    ConvertImageRows(surface.data(), bits, D3DFMT_A8R8G8B8, image.GetBitCount() == 24 ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8,
                     sz.cx * 4, image.GetPitch(), sz.cx, sz.cy);
  }
}

vesk_fuzz::Bytes WithAlpha(const std::vector<std::uint8_t>& bmp, const vesk_fuzz::Bytes* alpha) {
  // Alpha data must be shorter than 0xFFFF bytes, since that length means no file and larger ones
  // lose their high bits.
  const std::size_t a = alpha ? alpha->size() : 0xFFFF;
  vesk_fuzz::Bytes out{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8)};
  out.insert(out.end(), bmp.begin(), bmp.end());
  if (alpha) out.insert(out.end(), alpha->begin(), alpha->end());
  return out;
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  // Six pixels fill 3 by 2, 2 by 3 and 6 by 1 alike.
  const std::vector<std::uint32_t> pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000, 0x00808080};
  const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 4, 5};
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x102030};
  const vesk_fuzz::Bytes alpha = {0, 64, 128, 192, 255, 7};
  seeds.push_back(WithAlpha(vesk_test::MakeBmp(3, 2, 24, pixels), nullptr));
  seeds.push_back(WithAlpha(vesk_test::MakeBmp(3, 2, 24, pixels), &alpha));
  seeds.push_back(WithAlpha(vesk_test::MakeBmp(2, 3, 32, pixels), &alpha));
  seeds.push_back(WithAlpha(vesk_test::MakeBmp(3, 2, 8, indices, palette), nullptr));
  seeds.push_back(WithAlpha(vesk_test::MakeBmp(6, 1, 8, indices, palette), &alpha));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(bmp, Run, Seeds)
