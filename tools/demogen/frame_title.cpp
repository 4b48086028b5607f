// The script frame's title menu.
#include "demogen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The script frame's title menu (demo/scene/title.txt): an 800 x 600
// background, four cells that the script steps through, one button column
// per menu entry with five looks, five particle pictures, the music loop and
// the click.
void WriteScriptTitleMenu() {
  namespace pal = demo_palette;
  Picture bg(800, 600, pal::kScriptTitleBackground);
  bg.Frame(0, 0, 800, 600, 4, 0x80A0B0);
  DrawLabel(bg, "SCRIPT TITLE", 20, 20, 640, 100, 6, 0xFFFFFF);
  WriteGameFile("scene\\title_bg.bmp", BmpBytes(bg));
  WriteGameFile("scene\\title_cells.bmp", BmpBytes(PaletteGrid(120, 80, 4, 1, {{"1", "2", "3", "4"}}, [](int c, int) {
                  return pal::kScriptTitleCells[c];
                })));
  const std::vector<std::string> names = {"START", "CONFIG", "SAVE", "LOAD", "CG", "PLAY", "MUSIC"};
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  std::vector<std::vector<std::string>> labels(5);
  for (int r = 0; r < 5; ++r)
    for (const std::string& n : names) labels[static_cast<std::size_t>(r)].push_back(n + looks[r]);
  WriteGameFile("scene\\title_buttons.bmp",
                BmpBytes(PaletteGrid(160, 40, pal::kScriptTitleButtons, 5, labels,
                                     [](int c, int r) { return pal::ScriptTitleButton(c, r); })));
  for (int k = 0; k < 5; ++k) {
    const int side = 16 - 2 * k;
    WriteGameFile("scene\\particle" + std::to_string(k) + ".bmp", BmpBytes(Picture(side, side, pal::kScriptTitleParticles[k])));
  }
  const struct {
    const char* name;
    double frequency, seconds;
  } tones[] = {{"bgm\\title.ogg", 220.0, 2.0}, {"se\\click.ogg", 1320.0, 0.08}};
  for (const auto& t : tones) {
    const Bytes bytes = OggTone(t.frequency, t.seconds);
    if (bytes.empty()) {
      std::fprintf(stderr, "demogen: cannot encode %s\n", t.name);
      g_Failed = true;
      continue;
    }
    WriteGameFile(t.name, bytes);
  }
}

}  // namespace demogen
