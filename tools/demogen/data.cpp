// The save and load screen.
#include "demogen.h"

#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The save and load screen: the page tabs labelled 1 to 10 in five looks,
// the slot frame and the name button in five looks, the digits (each in its
// own colour, so a test reads which digit is drawn where) and the marker of
// the last written slot.
void WriteDataScreenPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", "+", "ON", "ON+", "OFF"};
  std::vector<std::vector<std::string>> tabs(5);
  for (int r = 0; r < 5; ++r)
    for (int t = 0; t < 10; ++t) tabs[static_cast<std::size_t>(r)].push_back(std::to_string(t + 1));
  WriteGameFile("obj\\e001_003.bmp",
                BmpBytes(PaletteGrid(58, 48, 10, 5, tabs, [](int c, int r) { return pal::DataTabCell(c, r); })));
  {
    Picture frames(450, 116 * 5, 0);
    for (int r = 0; r < 5; ++r) {
      frames.Fill(0, 116 * r, 450, 116 * (r + 1), pal::DataSlotFrame(r));
      frames.Frame(0, 116 * r, 450, 116 * (r + 1), 3, 0xE0E0E0);
      DrawLabel(frames, looks[r], 4, 116 * r + 80, 28, 116 * r + 112, 1, 0xFFFFFF);
    }
    WriteGameFile("obj\\e002_000.bmp", BmpBytes(frames));
  }
  std::vector<std::vector<std::string>> names;
  for (int r = 0; r < 5; ++r) names.push_back({std::string("NAME") + (r == 4 ? " -" : "")});
  WriteGameFile("obj\\e002_001.bmp",
                BmpBytes(PaletteGrid(64, 36, 1, 5, names, [](int, int r) { return pal::DataNameButton(r); })));
  {
    Picture digits(14 * 10, 20, 0);
    for (int d = 0; d < 10; ++d) {
      digits.Fill(14 * d, 0, 14 * (d + 1), 20, pal::DataDigit(d));
      DrawLabel(digits, std::to_string(d), 14 * d, 0, 14 * (d + 1), 20, 2, 0xFFFFFF);
    }
    WriteGameFile("obj\\e002_002.bmp", BmpBytes(digits));
  }
  WriteGameFile("obj\\e003_000.bmp", BmpBytes(LabelledPlane(44, 24, "NEW", pal::kDataMarker)));
}

}  // namespace demogen
