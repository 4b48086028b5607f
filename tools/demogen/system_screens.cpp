// The system screens' frame, emblem, menu bar and backgrounds.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

void WriteSystemScreenPictures() {
  namespace pal = demo_palette;
  // The backgrounds cover the 4:3 sizes too; the label sits high, clear of
  // the middle where a test reads the colour.
  const char* backgrounds[15] = {"000", "001", "002", "003", "004", "005", "006", "008",
                                 "009", "017", "018", "020", "022", "023", "025"};
  for (int i = 0; i < 15; ++i) {
    const std::string name = std::string("BG_000_") + backgrounds[i] + "_000";
    Picture bg(1280, 960, pal::kSystemBackgrounds[i]);
    DrawLabel(bg, name, 0, 100, 1280, 220, 8, 0xF0F0F0);
    WriteGameFile("bg\\" + std::string("bg_000_") + backgrounds[i] + "_000.bmp", BmpBytes(bg));
  }
  // Filters: a translucent band down the left side with the filter's name;
  // the rest is clear.
  for (int i = 0; i < 5; ++i) {
    Picture filter(1280, 720, pal::kSystemFilters[i]);
    std::vector<std::uint8_t> alpha(filter.pixels.size(), 0);
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 220; ++x) alpha[static_cast<std::size_t>(y * 1280 + x)] = 96;
    DrawLabel(filter, "FILTER " + std::to_string(i), 0, 300, 220, 420, 4, 0xFFFFFF);
    WriteTranslucent("obj\\d002_00" + std::to_string(i) + ".bmp", filter, alpha);
  }
  // The frame: a border with an open middle.
  {
    Picture frame(1280, 720, pal::kSystemFrame);
    std::vector<std::uint8_t> alpha(frame.pixels.size(), 255);
    for (int y = 12; y < 708; ++y)
      for (int x = 12; x < 1268; ++x) alpha[static_cast<std::size_t>(y * 1280 + x)] = 0;
    WriteTranslucent("obj\\e000_000.bmp", frame, alpha);
  }
  // The emblem stands at (22, 18) above the screens' first panel (y 89)
  // and slot (y 96): 56 units, it stays clear of them also while it turns.
  WriteGameFile("obj\\e000_001.bmp",
                BmpBytes(PaletteGrid(56, 56, 6, 1, {{"SAVE", "LOAD", "CG", "REPLAY", "SOUND", "CONFIG"}},
                                     [](int c, int) { return pal::EmblemCell(c); })));
  // The menu bar: the strip behind the items, the items in five looks and
  // their explanations.
  WriteGameFile("obj\\e001_000.bmp", BmpBytes(LabelledPlane(177, 720, "", pal::kMenuBarBack)));
  const std::vector<std::string> items = {"SAVE", "LOAD", "CG", "REPLAY", "SOUND", "CONFIG", "TITLE", "EXIT", "BACK"};
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  std::vector<std::vector<std::string>> labels(5);
  for (int r = 0; r < 5; ++r)
    for (const std::string& n : items) labels[static_cast<std::size_t>(r)].push_back(n + looks[r]);
  WriteGameFile("obj\\e001_001.bmp",
                BmpBytes(PaletteGrid(150, 56, 9, 5, labels, [](int c, int r) { return pal::MenuBarCell(c, r); })));
  std::vector<std::string> about;
  for (const std::string& n : items) about.push_back("ABOUT " + n);
  WriteGameFile("obj\\e001_002.bmp",
                BmpBytes(PaletteGrid(150, 40, 9, 1, {about}, [](int c, int) { return pal::MenuBarExplanation(c); })));
}

}  // namespace demogen
