// The start-up screen and the screen-size previews.
#include "demogen.h"

#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// Draws the start-up screen and the screen-size previews and writes each picture as a bitmap under
// obj. The button sheets hold one column per item and five rows of looks: the label tables are
// filled row by row first, then passed to PaletteGrid with a function that picks the colour by the
// same column and row.
void WriteStartUpPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  // Laid out for the 800 x 600 start-up window, unscaled.
  Picture background(800, 600, pal::kStartUpBackground);
  background.Frame(0, 0, 800, 600, 4, 0x80A090);
  DrawLabel(background, "START-UP SCREEN 800X600", 0, 560, 800, 596, 3, 0xC0D0C0);
  WriteGameFile("obj\\a000_000.bmp", BmpBytes(background));
  WriteGameFile("obj\\a001_000.bmp", BmpBytes(LabelledPlane(606, 80, "CHOOSE A SCREEN SIZE", pal::kStartUpHeading)));
  const std::vector<std::string> sizes = {"1280X720", "1024X576", "800X450", "1280X960", "1024X768", "800X600"};
  std::vector<std::vector<std::string>> sizeLabels(5), okLabels(5), boxLabels(5);
  // The outer index is the row, so row r takes suffix r of looks: row 1, column 2 of the sizes
  // reads "800X450 OVER". A new size also needs the column count of 6 below raised.
  for (int r = 0; r < 5; ++r) {
    for (const std::string& size : sizes) sizeLabels[static_cast<std::size_t>(r)].push_back(size + looks[r]);
    okLabels[static_cast<std::size_t>(r)].push_back(std::string("OK") + looks[r]);
    boxLabels[static_cast<std::size_t>(r)].push_back(std::string("SHOW AT EVERY START") + looks[r]);
  }
  WriteGameFile("obj\\a001_001.bmp", BmpBytes(PaletteGrid(120, 40, 6, 5, sizeLabels, [](int c, int r) {
                  return pal::StartUpSizeCell(c, r);
                })));
  WriteGameFile("obj\\a001_002.bmp",
                BmpBytes(PaletteGrid(144, 40, 1, 5, okLabels, [](int, int r) { return pal::StartUpOkCell(r); })));
  WriteGameFile("obj\\a001_003.bmp",
                BmpBytes(PaletteGrid(408, 32, 1, 5, boxLabels, [](int, int r) { return pal::StartUpBoxCell(r); })));

  // The previews: desktop and window pictures of one pixel size, the
  // configuration screen's frame, and digits 0 to 9 with the separator.
  WriteGameFile("obj\\a004_002.bmp", BmpBytes(LabelledPlane(320, 200, "DESKTOP", pal::kPreviewDesktop)));
  WriteGameFile("obj\\a004_001.bmp", BmpBytes(LabelledPlane(320, 200, "WINDOW", pal::kPreviewWindow)));
  WriteGameFile("obj\\h001_009.bmp", BmpBytes(LabelledPlane(180, 170, "", pal::kPreviewFrame)));
  // Eleven cells of 12 pixels make the strip 132 wide; cell i starts at i * 12, so the digit 7
  // fills columns 84 to 95.
  Picture digits(11 * 12, 16, pal::kPreviewDigits);
  for (int i = 0; i < 11; ++i) {
    // Cell 10, after the digits, holds the separator.
    const std::string text = i < 10 ? std::string(1, static_cast<char>('0' + i)) : std::string("X");
    DrawLabel(digits, text, i * 12, 0, (i + 1) * 12, 16, 2, 0xFFFFFF);
  }
  WriteGameFile("obj\\a004_000.bmp", BmpBytes(digits));
}

}  // namespace demogen
