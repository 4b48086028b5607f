// The script frame's save and load screen.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The script frame's save and load screen (cfg\\DataScene.ini, 800 x 600,
// 4 x 3 slots of 176 x 136): the backgrounds labelled "SAVE" and "LOAD", the
// slot plate labelled "SLOT" and the slot frame (a border with a clear
// middle, over the thumbnail) in five looks, the glyph sheet of the slot
// number, date and time, the phase pictures, the sub-page buttons "1" to "10"
// and the page titles.
void WriteScriptDataScreenPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", " +", " ON", " ON+", " OFF"};
  const struct {
    const char* name;
    const char* label;
    std::uint32_t colour;
  } backgrounds[] = {{"sys\\data_bg_save.bmp", "SAVE", pal::kScriptDataSaveBackground},
                     {"sys\\data_bg_load.bmp", "LOAD", pal::kScriptDataLoadBackground}};
  for (const auto& b : backgrounds) {
    Picture bg(800, 600, b.colour);
    bg.Frame(0, 0, 800, 600, 4, 0x80A080);
    bg.Fill(0, 48, 800, 50, 0x80A080);
    DrawLabel(bg, b.label, 700, 500, 790, 550, 3, 0xFFFFFF);
    WriteGameFile(b.name, BmpBytes(bg));
  }
  constexpr int kW = 176, kH = 136, kBorder = 8;
  std::vector<std::vector<std::string>> plates;
  for (const char* look : looks) plates.push_back({std::string("SLOT") + look});
  WriteGameFile("sys\\data_plate.bmp",
                BmpBytes(PaletteGrid(kW, kH, 1, 5, plates, [](int, int r) { return pal::ScriptDataPlate(r); })));
  Picture frames(kW, kH * 5, 0);
  std::vector<std::uint8_t> alpha(frames.pixels.size(), 0);
  for (int r = 0; r < 5; ++r) {
    frames.Frame(0, kH * r, kW, kH * (r + 1), kBorder, pal::ScriptDataFrame(r));
    for (int y = kH * r; y < kH * (r + 1); ++y)
      for (int x = 0; x < kW; ++x)
        if (frames.pixels[static_cast<std::size_t>(y * kW + x)] != 0) alpha[static_cast<std::size_t>(y * kW + x)] = 255;
  }
  WriteTranslucent("sys\\data_frame.bmp", frames, alpha);

  // Each glyph in its own colour, so that a test reads which is drawn where.
  const std::string glyphs = "0123456789/:.";
  Picture sheet(14 * pal::kScriptDataGlyphs, 20, 0);
  for (int g = 0; g < pal::kScriptDataGlyphs; ++g) {
    sheet.Fill(14 * g, 0, 14 * (g + 1), 20, pal::ScriptDataGlyph(g));
    DrawLabel(sheet, std::string(1, glyphs[static_cast<std::size_t>(g)]), 14 * g, 0, 14 * (g + 1), 20, 2, 0xFFFFFF);
  }
  WriteGameFile("sys\\data_digits.bmp", BmpBytes(sheet));
  WriteGameFile("sys\\data_phase.bmp", BmpBytes(PaletteGrid(120, 32, 1, 2, {{"PHASE 0"}, {"PHASE 1"}},
                                                                [](int, int r) { return pal::kScriptDataPhase[r]; })));
  std::vector<std::vector<std::string>> pages(5);
  for (int r = 0; r < 5; ++r)
    for (int j = 0; j < 10; ++j) pages[static_cast<std::size_t>(r)].push_back(std::to_string(j + 1));
  WriteGameFile("sys\\data_pages.bmp",
                BmpBytes(PaletteGrid(40, 28, 10, 5, pages, [](int c, int r) { return pal::ScriptDataPage(c, r); })));
  std::vector<std::vector<std::string>> titles;
  for (int j = 0; j < 10; ++j) titles.push_back({"PAGE " + std::to_string(j + 1)});
  WriteGameFile("sys\\data_page_titles.bmp",
                BmpBytes(LabelledGrid(120, 24, titles, {pal::kScriptDataPageTitle}, 0xF0E0C0, true)));
  for (const char* hint : {"page", "return"}) {
    const std::string text = std::string("HINT: ") + (hint[0] == 'p' ? "PAGE" : "RETURN");
    WriteGameFile(std::string("sys\\hint_") + hint + ".bmp",
                  BmpBytes(LabelledGrid(400, 22, {{text}}, {pal::kFrameHint}, 0xF0F0C0)));
  }
}

}  // namespace demogen
