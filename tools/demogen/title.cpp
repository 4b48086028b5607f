// The logo and the title.
#include "demogen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// A square disc with a mark at its rim, so that its turn shows.
Picture Disc(int side, std::uint32_t colour, const std::string& text) {
  Picture p(side, side, colour);
  // The border grows with the disc: 16 pixels for a side of 640, 12 for 480. Integer division
  // makes it 0 for a side below 40.
  p.Frame(0, 0, side, side, side / 40, 0x808080);
  // For a side of 640 the mark covers x 288 to 352 and y 40 to 160, between the border and the
  // label, which starts at row 213. It stands on the upper side only, so a half turn looks
  // different.
  p.Fill(side / 2 - side / 20, side / 16, side / 2 + side / 20, side / 4, demo_palette::kDiscMark);
  // The letter size follows the side, 8 for 640 and 12 for 960, and stays at least 2 for small
  // discs.
  DrawLabel(p, text, 0, side / 3, side, side * 2 / 3, std::max(2, side / 80), 0xC0C0C0);
  return p;
}

void WriteTitlePictures() {
  namespace pal = demo_palette;
  // The order of these suffixes is the row order of both menu sheets.
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  WriteGameFile("obj\\a002_000.bmp", BmpBytes(LabelledPlane(1280, 720, "LOGO BACKGROUND", pal::kLogoBackground)));
  WriteGameFile("obj\\a002_001.bmp", BmpBytes(LabelledPlane(1280, 12, "", pal::kFrameStrip)));
  WriteGameFile("obj\\b000_000.bmp",
                BmpBytes(PaletteGrid(244, 126, 2, 1, {{"UPPER HALF", "LOWER HALF"}}, [](int c, int) {
                  return c == 0 ? pal::kLogoUpperHalf : pal::kLogoLowerHalf;
                })));
  WriteGameFile("obj\\b000_001.bmp", BmpBytes(LabelledPlane(286, 60, "PIECE", pal::kLogoPiece)));
  WriteGameFile("obj\\c000_000.bmp", BmpBytes(LabelledPlane(1050, 140, "SECOND LOGO", pal::kSecondLogo1)));
  WriteGameFile("obj\\c000_001.bmp", BmpBytes(LabelledPlane(910, 420, "SECOND PICTURE", pal::kSecondLogo2)));
  WriteGameFile("obj\\m000_000.bmp", BmpBytes(LabelledPlane(1280, 240, "BAND", pal::kBand)));

  WriteGameFile("obj\\d000_000.bmp", BmpBytes(LabelledPlane(1280, 720, "TITLE BACKGROUND", pal::kTitleBackground)));
  WriteGameFile("obj\\d000_001.bmp", BmpBytes(LabelledPlane(612, 110, "VESK DEMO", pal::kTitleTopOverlay)));
  WriteGameFile("obj\\d000_002.bmp", BmpBytes(LabelledPlane(334, 50, "FRONT", pal::kTitleFrontOverlay)));
  WriteGameFile("obj\\d000_003.bmp", BmpBytes(LabelledPlane(578, 150, "PRESS A KEY", pal::kTitleLogo)));
  const std::vector<std::string> mainNames = {"START", "LOAD", "EXTRA", "CONFIG", "WEB", "EXIT"};
  const std::vector<std::string> subNames = {"NEW GAME", "AFTER TITLE", "GALLERY", "REPLAY", "SOUND"};
  // Builds five rows with one column per name, so row 1, column 2 of the sub menu reads "GALLERY
  // OVER". The column counts given to PaletteGrid, 6 and 5, must match the lengths of the two name
  // lists.
  auto sheet = [&](const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> labels(5);
    for (int r = 0; r < 5; ++r)
      for (const std::string& n : names) labels[static_cast<std::size_t>(r)].push_back(n + looks[r]);
    return labels;
  };
  WriteGameFile("obj\\d000_004.bmp",
                BmpBytes(PaletteGrid(200, 40, 6, 5, sheet(mainNames), [](int c, int r) { return pal::MainMenuCell(c, r); })));
  WriteGameFile("obj\\d000_005.bmp",
                BmpBytes(PaletteGrid(200, 40, 5, 5, sheet(subNames), [](int c, int r) { return pal::SubMenuCell(c, r); })));
  // The explanations have no looks, so the result is a single row, in the same column order as the
  // menu's names.
  auto explanations = [](const std::vector<std::string>& names) {
    std::vector<std::string> row;
    for (const std::string& n : names) row.push_back("ABOUT " + n);
    return std::vector<std::vector<std::string>>{row};
  };
  WriteGameFile("obj\\d000_006.bmp", BmpBytes(PaletteGrid(120, 40, 6, 1, explanations(mainNames),
                                                          [](int c, int) { return pal::MainExplanation(c); })));
  WriteGameFile("obj\\d000_007.bmp", BmpBytes(PaletteGrid(120, 40, 5, 1, explanations(subNames),
                                                          [](int c, int) { return pal::SubExplanation(c); })));
  // The index picks side, colour and file name together, while the label counts from one: d001_000
  // is 640 wide and reads "DISC 1".
  const int discSides[3] = {640, 960, 480};
  for (int i = 0; i < 3; ++i)
    WriteGameFile("obj\\d001_00" + std::to_string(i) + ".bmp",
                  BmpBytes(Disc(discSides[i], pal::kDiscs[i], "DISC " + std::to_string(i + 1))));
}

}  // namespace demogen
