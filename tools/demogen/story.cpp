// The main game's story: the confirmation window, backgrounds and rule
// pictures, the message window, the choices.
#include "demogen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

void WritePictures() {
  // The confirmation window, laid out by the program on a 1280-wide design:
  // the question's panel at x 392, the answers at x 306 and 650 (y 312), the
  // decorations at x 351 and 695 (y 228). The sizes put each decoration's
  // middle on its answer's and the panel's middle halfway between the
  // answers (x 563).
  // Questions, one panel per question kind's column.
  WriteGameFile("obj\\a003_000.bmp",
                BmpBytes(LabelledGrid(342, 80,
                                      {{"KEEP THIS SIZE?", "SAVE HERE?", "LOAD THIS?", "OVERWRITE?", "QUIT GAME?",
                                        "BACK TO TITLE?", "BACK TO CHOICE?"}},
                                      {0x203050}, 0xF0F0F0)));
  // The answers' decoration (also behind the choices), a medallion cut in
  // two halves that slide together behind the answer: both cells are drawn
  // at the same place, so each holds its own half of the 80-wide medallion
  // and leaves the other half clear. The answer (84 rows down) crosses it,
  // the diamond shows above.
  {
    constexpr int kWidth = 80, kHeight = 150;
    Picture medallion(kWidth, kHeight, 0x304868);
    medallion.Frame(0, 0, kWidth, kHeight, 3, 0xC0D0F0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int d = std::abs(x * 2 - (kWidth - 1)) / 2 + std::abs(y - 42);
        if (d <= 30) medallion.pixels[static_cast<std::size_t>(y * kWidth + x)] = d > 24 ? 0xC0D0F0 : 0x5878A8;
      }
    Picture halves(2 * kWidth, kHeight, 0);
    std::vector<std::uint8_t> alpha(halves.pixels.size(), 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int cell = x < kWidth / 2 ? 0 : 1;
        const std::size_t at = static_cast<std::size_t>(y * halves.width + cell * kWidth + x);
        halves.pixels[at] = medallion.pixels[static_cast<std::size_t>(y * kWidth + x)];
        alpha[at] = 255;
      }
    WriteTranslucent("obj\\a003_001.bmp", halves, alpha);
  }
  // Yes and no in five looks: normal, pointer over, checked, checked over, disabled.
  WriteGameFile("obj\\a003_002.bmp",
                BmpBytes(LabelledGrid(170, 44, std::vector<std::vector<std::string>>(5, {"YES", "NO"}),
                                      {0x304060, 0x5070B0, 0x806020, 0xA08040, 0x505050}, 0xFFFFFF)));

  // Pictures the talk engine shows are made for a 1280-pixel-wide screen
  // and scaled to the real one; backgrounds are 960 high so that 4:3
  // screens are covered too.
  Picture bg(1280, 960, 0);
  for (int y = 0; y < bg.height; ++y) {
    const std::uint32_t b = static_cast<std::uint32_t>(80 + y * 120 / bg.height);
    bg.Fill(0, y, bg.width, y + 1, (40u << 16) | (60u << 8) | b);
  }
  DrawLabel(bg, "DEMO BACKGROUND", 0, 60, 1280, 220, 12, 0xF0F0C0);
  WriteGameFile("bg\\demo_bg.bmp", BmpBytes(bg));

  Picture chara(400, 560, 0xD08060);
  chara.Frame(0, 0, 400, 560, 8, 0x602010);
  DrawLabel(chara, "GUIDE", 0, 220, 400, 340, 10, 0xFFFFFF);
  WriteGameFile("cg\\demo_chara.bmp", BmpBytes(chara));

  // The rule picture: dark pixels change first, left to right.
  Picture rule(800, 600, 0);
  for (int x = 0; x < rule.width; ++x) {
    const std::uint32_t g = static_cast<std::uint32_t>(x * 255 / (rule.width - 1));
    rule.Fill(x, 0, x + 1, rule.height, (g << 16) | (g << 8) | g);
  }
  WriteGameFile("rule\\demo_rule.bmp", BmpBytes(rule));
  // The story's rule, one per screen width: the name as given for 1280,
  // "_b" after its fifteenth byte for 1024, "_c" for 800. Dark pixels change
  // first, from the centre outwards.
  const struct {
    const char* name;
    int width, height;
  } rules[] = {{"rule\\demo_rule1.bmp", 1280, 720}, {"rule\\demo_rule1_b.bmp", 1024, 576},
               {"rule\\demo_rule1_c.bmp", 800, 600}};
  for (const auto& r : rules) {
    Picture ring(r.width, r.height, 0);
    const double cx = r.width / 2.0, cy = r.height / 2.0, reach = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach;
        const auto g = static_cast<std::uint32_t>(std::min(255.0, d * 255.0));
        ring.pixels[static_cast<std::size_t>(y * r.width + x)] = (g << 16) | (g << 8) | g;
      }
    WriteGameFile(r.name, BmpBytes(ring));
  }

  // The story's second background, revealed through that rule.
  Picture bg2(1280, 960, 0);
  for (int y = 0; y < bg2.height; ++y) {
    const std::uint32_t r = static_cast<std::uint32_t>(120 + y * 100 / bg2.height);
    bg2.Fill(0, y, bg2.width, y + 1, (r << 16) | (70u << 8) | 50u);
  }
  DrawLabel(bg2, "SECOND BACKGROUND", 0, 60, 1280, 220, 11, 0xFFF0D0);
  WriteGameFile("bg\\demo_bg2.bmp", BmpBytes(bg2));

  // The message window (laid out in cfg\\init.ini): the window, the button
  // plate, eight buttons of three looks (one column each, in the order of
  // cfg\\msg_button.txt), the wait mark's four cells and the corner square.
  Picture window(1240, 170, 0x182028);
  window.Frame(0, 0, 1240, 170, 4, 0x90A0C0);
  WriteGameFile("sys\\msg_win.bmp", BmpBytes(window));
  // Buttons 96 wide, 100 apart: the labels are drawn twice their font's
  // size, readable on an 800-wide screen.
  WriteGameFile("sys\\msg_plate.bmp", BmpBytes(LabelledGrid(840, 44, {{""}}, {0x28384C}, 0x6070A0)));
  const std::vector<std::string> buttons = {"SAVE", "LOAD", "AUTO", "SKIP", "HIDE", "CONFIG", "TITLE", "EXIT"};
  WriteGameFile("sys\\msg_button.bmp", BmpBytes(LabelledGrid(96, 32, std::vector<std::vector<std::string>>(3, buttons),
                                                             {0x304060, 0x5070B0, 0x806020}, 0xFFFFFF, true)));
  Picture mark(96, 24, 0x182028);
  for (int c = 0; c < 4; ++c) mark.Fill(c * 24 + 6, 6 + c, c * 24 + 18, 18 - c % 2, 0xF0E080);
  WriteGameFile("sys\\msg_mark.bmp", BmpBytes(mark));
  WriteGameFile("sys\\msg_square.bmp", BmpBytes(LabelledGrid(160, 64, {{"VESK DEMO"}}, {0x203040}, 0xE0E0E0)));

  // The choices: a plate and two choice buttons of three looks stacked.
  WriteGameFile("sys\\select_plate.bmp", BmpBytes(LabelledGrid(400, 200, {{""}}, {0x202830}, 0x8090A0)));
  WriteGameFile("sys\\select_a.bmp",
                BmpBytes(LabelledGrid(320, 48, std::vector<std::vector<std::string>>(3, {"FIRST CHOICE"}),
                                      {0x304060, 0x5070B0, 0x806020}, 0xFFFFFF)));
  WriteGameFile("sys\\select_b.bmp",
                BmpBytes(LabelledGrid(320, 48, std::vector<std::vector<std::string>>(3, {"SECOND CHOICE"}),
                                      {0x304060, 0x5070B0, 0x806020}, 0xFFFFFF)));
}

// The choice scene: the plate over the choices and the sheet of the demo's
// choice (three choices in five looks, each cell labelled).
void WriteChoicePictures() {
  namespace pal = demo_palette;
  WriteGameFile("obj\\a003_003.bmp", BmpBytes(LabelledPlane(496, 80, "MAKE YOUR CHOICE", pal::kChoicePlate)));
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  std::vector<std::vector<std::string>> labels(5);
  for (int r = 0; r < 5; ++r)
    for (const char* c : {"A", "B", "C"}) labels[static_cast<std::size_t>(r)].push_back(std::string("CHOICE ") + c + looks[r]);
  WriteGameFile("obj\\choice_demo.bmp",
                BmpBytes(PaletteGrid(250, 56, 3, 5, labels, [](int c, int r) { return pal::ChoiceCell(c, r); })));
}

}  // namespace demogen
