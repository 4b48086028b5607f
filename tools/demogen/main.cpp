// demogen [--force] OUTPUT_FOLDER [DEMO_FOLDER]
// Writes the demo game into OUTPUT_FOLDER: labelled pictures, a rule picture,
// short Ogg Vorbis tones, the text files of the demo folder copied as they
// are and its talk scripts (scr/*.txt) compiled under the same names. A
// folder that already holds files is written into only with --force.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_palette.h"
#include "talk/talk_script_compiler.h"
#include "writers/audio_writer.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/talk_script_writer.h"

#ifndef VESK_DEMO_DIR
#define VESK_DEMO_DIR "demo"
#endif

namespace fs = std::filesystem;
using namespace VeskGameSDK4th::GameLibrary;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path g_Output;
bool g_Failed = false;

// Game names use backslashes; the file layer finds them as folders.
fs::path NativePath(const std::string& gameName) {
  std::string relative = gameName;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return g_Output / relative;
}

void WriteGameFile(const std::string& gameName, const Bytes& bytes) {
  const fs::path path = NativePath(gameName);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "demogen: cannot write %s\n", path.string().c_str());
    g_Failed = true;
  }
}

// ---- Pictures ----------------------------------------------------------------

// 0x00RRGGBB pixels, top row first.
struct Picture {
  Picture(int w, int h, std::uint32_t fill) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
  void Fill(int x0, int y0, int x1, int y1, std::uint32_t color) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) pixels[static_cast<std::size_t>(y * width + x)] = color;
  }
  // A frame of the given thickness inside the rectangle.
  void Frame(int x0, int y0, int x1, int y1, int t, std::uint32_t color) {
    Fill(x0, y0, x1, y0 + t, color);
    Fill(x0, y1 - t, x1, y1, color);
    Fill(x0, y0, x0 + t, y1, color);
    Fill(x1 - t, y0, x1, y1, color);
  }
  int width, height;
  std::vector<std::uint32_t> pixels;
};

// 5 x 7 glyphs, one byte a row, bit 4 the leftmost column.
struct Glyph {
  char c;
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
};

const Glyph* FindGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a blank
}

// Text centred in the rectangle, each font pixel scale x scale.
void DrawLabel(Picture& p, const std::string& text, int x0, int y0, int x1, int y1, int scale, std::uint32_t color) {
  const int advance = 6 * scale;
  const int width = static_cast<int>(text.size()) * advance - scale;
  int x = x0 + (x1 - x0 - width) / 2;
  const int y = y0 + (y1 - y0 - 7 * scale) / 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c))
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (0x10 >> col))
            p.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
    x += advance;
  }
}

// The largest scale at which the text fits the box with a margin.
int FitScale(const std::string& text, int w, int h) {
  const int byWidth = (w * 4 / 5) / std::max(1, static_cast<int>(text.size()) * 6);
  const int byHeight = (h * 3 / 5) / 7;
  return std::max(1, std::min(byWidth, byHeight));
}

// A 24-bit BMP.
Bytes BmpBytes(const Picture& p) { return vesk_test::MakeBmp(p.width, p.height, 24, p.pixels); }

// A grid of labelled cells; colors[row] fills row `row`, frames in `ink`.
// With oneScale every label takes the scale of the longest, so a row of
// buttons reads alike.
Picture LabelledGrid(int cellW, int cellH, const std::vector<std::vector<std::string>>& labels,
                     const std::vector<std::uint32_t>& colors, std::uint32_t ink, bool oneScale = false) {
  const int rows = static_cast<int>(labels.size());
  const int columns = static_cast<int>(labels.front().size());
  int common = 1 << 20;
  for (const auto& row : labels)
    for (const std::string& text : row) common = std::min(common, FitScale(text, cellW, cellH));
  Picture p(cellW * columns, cellH * rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * cellW, y0 = r * cellH;
      p.Fill(x0, y0, x0 + cellW, y0 + cellH, colors[static_cast<std::size_t>(r) % colors.size()]);
      p.Frame(x0 + 2, y0 + 2, x0 + cellW - 2, y0 + cellH - 2, 3, ink);
      const std::string& text = labels[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      DrawLabel(p, text, x0, y0, x0 + cellW, y0 + cellH, oneScale ? common : FitScale(text, cellW, cellH), ink);
    }
  return p;
}

void WriteTranslucent(const std::string& name, const Picture& p, const std::vector<std::uint8_t>& alpha);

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

// ---- The logo and the title ---------------------------------------------------

// A picture of labelled cells, each filled with its own colour; the label sits
// in the lower part of the cell, so its top rows show the fill alone.
template <class Colour>
Picture PaletteGrid(int cellW, int cellH, int columns, int rows, const std::vector<std::vector<std::string>>& labels,
                    Colour colour) {
  Picture p(cellW * columns, cellH * rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * cellW, y0 = r * cellH;
      p.Fill(x0, y0, x0 + cellW, y0 + cellH, colour(c, r));
      p.Frame(x0, y0, x0 + cellW, y0 + cellH, 2, 0xE0E0E0);
      const std::string& text = labels[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const int top = y0 + cellH / 3;
      DrawLabel(p, text, x0 + 4, top, x0 + cellW - 4, y0 + cellH - 2, FitScale(text, cellW - 8, y0 + cellH - 2 - top),
                0xFFFFFF);
    }
  return p;
}

Picture LabelledPlane(int w, int h, const std::string& text, std::uint32_t colour) {
  return PaletteGrid(w, h, 1, 1, {{text}}, [colour](int, int) { return colour; });
}

// A square disc with a mark at its rim, so that its turn shows.
Picture Disc(int side, std::uint32_t colour, const std::string& text) {
  Picture p(side, side, colour);
  p.Frame(0, 0, side, side, side / 40, 0x808080);
  p.Fill(side / 2 - side / 20, side / 16, side / 2 + side / 20, side / 4, demo_palette::kDiscMark);
  DrawLabel(p, text, 0, side / 3, side, side * 2 / 3, std::max(2, side / 80), 0xC0C0C0);
  return p;
}

void WriteTitlePictures() {
  namespace pal = demo_palette;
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
  auto explanations = [](const std::vector<std::string>& names) {
    std::vector<std::string> row;
    for (const std::string& n : names) row.push_back("ABOUT " + n);
    return std::vector<std::vector<std::string>>{row};
  };
  WriteGameFile("obj\\d000_006.bmp", BmpBytes(PaletteGrid(120, 40, 6, 1, explanations(mainNames),
                                                          [](int c, int) { return pal::MainExplanation(c); })));
  WriteGameFile("obj\\d000_007.bmp", BmpBytes(PaletteGrid(120, 40, 5, 1, explanations(subNames),
                                                          [](int c, int) { return pal::SubExplanation(c); })));
  const int discSides[3] = {640, 960, 480};
  for (int i = 0; i < 3; ++i)
    WriteGameFile("obj\\d001_00" + std::to_string(i) + ".bmp",
                  BmpBytes(Disc(discSides[i], pal::kDiscs[i], "DISC " + std::to_string(i + 1))));
}

// ---- The start-up screen and the screen-size previews ---------------------------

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
  Picture digits(11 * 12, 16, pal::kPreviewDigits);
  for (int i = 0; i < 11; ++i) {
    const std::string text = i < 10 ? std::string(1, static_cast<char>('0' + i)) : std::string("X");
    DrawLabel(digits, text, i * 12, 0, (i + 1) * 12, 16, 2, 0xFFFFFF);
  }
  WriteGameFile("obj\\a004_000.bmp", BmpBytes(digits));
}

// ---- The system screens -------------------------------------------------------

// A picture with its ".alp" companion: alpha[i] for pixel i.
void WriteTranslucent(const std::string& name, const Picture& p, const std::vector<std::uint8_t>& alpha) {
  std::vector<std::uint32_t> argb(p.pixels.size());
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = (static_cast<std::uint32_t>(alpha[i]) << 24) | p.pixels[i];
  WriteGameFile(name, BmpBytes(p));
  WriteGameFile(vesk_test::AlpName(name), vesk_test::MakeAlp(argb));
}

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
  WriteGameFile("obj\\e000_001.bmp",
                BmpBytes(PaletteGrid(100, 100, 6, 1, {{"SAVE", "LOAD", "CG", "REPLAY", "SOUND", "CONFIG"}},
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

// The sound room: labelled track buttons in five looks and their titles, the
// slider's base, knob and fill, and the control buttons with explanations.
void WriteSoundRoomPictures() {
  namespace pal = demo_palette;
  constexpr int kTracks = pal::kSoundTracks;
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  WriteGameFile("obj\\g000_000.bmp", BmpBytes(LabelledPlane(1080, 360, "", pal::kSoundTrackPanel)));
  std::vector<std::vector<std::string>> tracks(5);
  for (int r = 0; r < 5; ++r)
    for (int t = 0; t < kTracks; ++t)
      tracks[static_cast<std::size_t>(r)].push_back("TRACK " + std::to_string(t + 1) + looks[r]);
  WriteGameFile("obj\\g000_001.bmp",
                BmpBytes(PaletteGrid(260, 40, kTracks, 5, tracks, [](int c, int r) { return pal::SoundTrackCell(c, r); })));
  WriteGameFile("obj\\g001_000.bmp", BmpBytes(LabelledPlane(600, 84, "", pal::kSoundTitlePanel)));
  // The last five are the script frame's music room's tracks.
  const std::vector<std::string> titles = {"TITLE THEME", "STORY THEME", "STAFF ROLL", "FIRST THEME", "LOCKED A",
                                           "LOCKED B",    "TOOL TRACK 1", "TOOL TRACK 2", "TOOL TRACK 3",
                                           "TOOL TRACK 4", "TOOL TRACK 5"};
  WriteGameFile("obj\\g001_001.bmp",
                BmpBytes(PaletteGrid(500, 52, kTracks, 1, {titles}, [](int c, int) { return pal::SoundTitleCell(c); })));
  // The label sits above the slider's track (rows 34 on carry the fill and the knob).
  Picture volume = LabelledPlane(200, 80, "", pal::kSoundSliderBase);
  DrawLabel(volume, "VOLUME", 0, 4, 200, 32, 3, 0xE0E0E0);
  WriteGameFile("obj\\g002_000.bmp", BmpBytes(volume));
  WriteGameFile("obj\\g002_001.bmp", BmpBytes(LabelledPlane(12, 28, "", pal::kSoundSliderKnob)));
  WriteGameFile("obj\\g002_002.bmp", BmpBytes(LabelledPlane(112, 16, "", pal::kSoundSliderFill)));
  WriteGameFile("obj\\g003_000.bmp", BmpBytes(LabelledPlane(520, 110, "", pal::kSoundControlPanel)));
  const std::vector<std::string> controls = {"PREV", "PAUSE", "PLAY", "STOP", "NEXT", "ON", "SHUF"};
  // Small cells: the name large, the look in small letters under it, so
  // both read at 800 wide.
  Picture controlCells = PaletteGrid(64, 64, 7, 5, std::vector<std::vector<std::string>>(5, std::vector<std::string>(7)),
                                     [](int c, int r) { return pal::SoundControlCell(c, r); });
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 7; ++c) {
      const int x0 = c * 64, y0 = r * 64;
      DrawLabel(controlCells, controls[static_cast<std::size_t>(c)], x0, y0 + 22, x0 + 64, y0 + 40, 2, 0xFFFFFF);
      DrawLabel(controlCells, std::string(looks[r]).substr(looks[r][0] == ' ' ? 1 : 0), x0, y0 + 44, x0 + 64, y0 + 58,
                1, 0xFFFFFF);
    }
  WriteGameFile("obj\\g003_001.bmp", BmpBytes(controlCells));
  const std::vector<std::string> about = {"ABOUT PREV", "ABOUT PLAY", "ABOUT PAUSE", "ABOUT STOP",
                                          "ABOUT NEXT", "ABOUT ON",   "ABOUT SHUF",  "ABOUT VOLUME"};
  WriteGameFile("obj\\g003_002.bmp",
                BmpBytes(PaletteGrid(150, 40, 8, 1, {about}, [](int c, int) { return pal::SoundExplanation(c); })));
}

// ---- The CG gallery and its viewer ----------------------------------------------

// The gallery's grid pieces and headers, the thumbnails and pictures of
// demo/cfg/cg_view.ini, and the viewer's panel; the page tabs and the digits
// are the save screen's. Item 3's picture is 1600
// wide: its left and right 320 columns are coloured apart, so a pan shows.
void WriteGalleryPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  auto withLooks = [&](const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> labels(5);
    for (int r = 0; r < 5; ++r)
      for (const std::string& n : names) labels[static_cast<std::size_t>(r)].push_back(n + looks[r]);
    return labels;
  };
  auto digitStrip = [](int cellW, int cellH, int scale) {
    Picture digits(10 * cellW, cellH, 0x101010);
    for (int i = 0; i < 10; ++i)
      DrawLabel(digits, std::string(1, static_cast<char>('0' + i)), i * cellW, 0, (i + 1) * cellW, cellH, scale, 0xFFFFFF);
    return digits;
  };
  // A translucent panel behind the category buttons; the rest of the lower half is clear.
  {
    Picture panel(1280, 360, pal::kGalleryPanel);
    std::vector<std::uint8_t> alpha(panel.pixels.size(), 0);
    for (int y = 170; y < 350; ++y)
      for (int x = 20; x < 350; ++x) alpha[static_cast<std::size_t>(y * 1280 + x)] = 200;
    WriteTranslucent("obj\\d003_000.bmp", panel, alpha);
  }
  std::vector<std::string> categories;
  for (int k = 0; k < 6; ++k) categories.push_back("CAT " + std::to_string(k));
  WriteGameFile("obj\\f001_000.bmp", BmpBytes(PaletteGrid(100, 72, 6, 5, withLooks(categories), [](int c, int r) {
                  return pal::MenuBarCell(c, r) ^ 0x202000u;
                })));
  // The thumbnail frame: a plate per look; the thumbnail and the numbers cover its middle.
  {
    Picture frames(224, 140 * 5, 0);
    for (int look = 0; look < 5; ++look) {
      frames.Fill(0, look * 140, 224, (look + 1) * 140, pal::GalleryFrame(look));
      frames.Frame(0, look * 140, 224, (look + 1) * 140, 3, 0xE0E0E0);
    }
    WriteGameFile("obj\\f000_000.bmp", BmpBytes(frames));
  }
  {
    Picture slash(12, 18, 0x101010);
    DrawLabel(slash, "/", 0, 0, 12, 18, 2, 0xFFFFFF);
    WriteGameFile("obj\\f000_002.bmp", BmpBytes(slash));
  }
  // Headers: placed left of the screen's edge, so the label sits right of the page tabs.
  auto header = [](const std::string& text, std::uint32_t colour) {
    Picture p(1280, 88, colour);
    p.Frame(0, 0, 1280, 88, 3, 0xE0E0E0);
    DrawLabel(p, text, 800, 4, 1260, 84, 5, 0xFFFFFF);
    return p;
  };
  // The opening page's header serves the gallery and the replay list alike.
  WriteGameFile("obj\\f002_000.bmp", BmpBytes(header("EXTRAS", 0x384060)));
  for (int k = 0; k < 5; ++k)
    WriteGameFile("sc\\sc_000_00" + std::to_string(k) + "_000.bmp",
                  BmpBytes(header("CATEGORY " + std::to_string(k), 0x403860)));

  // Thumbnails and pictures, as cfg\\cg_view.ini lists them: item 2's are
  // its own first and third (the story's second background is its second),
  // item 1 is the story's first background.
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  for (int item = 0; item < pal::kGalleryItems; ++item) {
    const std::string name = "ITEM " + two(item + 1);
    WriteGameFile("cg\\thumb_" + two(item + 1) + ".bmp",
                  BmpBytes(LabelledPlane(160, 90, name, pal::GalleryThumbnail(item))));
    for (int picture = 0; picture < 3; ++picture) {
      if (item == 0 || (item == 1 && picture == 1) || (item != 1 && picture > 0)) continue;
      const bool wide = item == 2;
      Picture p(wide ? 1600 : 1280, 720, pal::GalleryPicture(item, picture));
      if (wide) {
        p.Fill(0, 0, 320, 720, pal::kGalleryWideLeft);
        p.Fill(1280, 0, 1600, 720, pal::kGalleryWideRight);
      }
      DrawLabel(p, name + " PICTURE " + std::to_string(picture + 1), 0, 200, p.width, 400, 8, 0xFFFFFF);
      WriteGameFile("cg\\gallery_" + two(item + 1) + "_" + std::to_string(picture + 1) + ".bmp", BmpBytes(p));
    }
  }

  // The viewer: the panel, picture number and count digits, the six buttons and their explanations.
  WriteGameFile("obj\\i000_000.bmp", BmpBytes(LabelledPlane(1280, 151, "", pal::kViewerPanel)));
  WriteGameFile("obj\\i000_001.bmp", BmpBytes(digitStrip(24, 32, 3)));
  WriteGameFile("obj\\i000_002.bmp", BmpBytes(digitStrip(20, 28, 3)));
  const std::vector<std::string> buttons = {"PREV", "NEXT", "AUTO", "ITEM", "HIDE", "BACK"};
  WriteGameFile("obj\\i000_003.bmp", BmpBytes(PaletteGrid(100, 60, 6, 5, withLooks(buttons), [](int c, int r) {
                  return pal::ViewerButtonCell(c, r);
                })));
  std::vector<std::string> about;
  for (const std::string& b : buttons) about.push_back("ABOUT " + b);
  WriteGameFile("obj\\i000_004.bmp", BmpBytes(PaletteGrid(150, 40, 6, 1, {about}, [](int c, int) {
                  return pal::ViewerButtonCell(c, 1) ^ 0x303030u;
                })));
}

// ---- The staff roll -------------------------------------------------------------

// A soft round flame: its colour and alpha fall from the middle to nothing
// at the rim (it is drawn additively, by its colour).
void WriteFlame(const std::string& name, int side) {
  Picture p(side, side, 0);
  std::vector<std::uint8_t> alpha(p.pixels.size(), 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = (x + 0.5) / side * 2 - 1, dy = (y + 0.5) / side * 2 - 1;
      const double f = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      const double g = f * f * (3 - 2 * f);
      auto channel = [g](std::uint32_t colour, int shift) {
        return static_cast<std::uint32_t>(((colour >> shift) & 0xFF) * g) << shift;
      };
      const std::size_t i = static_cast<std::size_t>(y * side + x);
      p.pixels[i] = channel(demo_palette::kFlameCore, 16) | channel(demo_palette::kFlameCore, 8) |
                    channel(demo_palette::kFlameCore, 0);
      alpha[i] = static_cast<std::uint8_t>(255 * g);
    }
  WriteTranslucent(name, p, alpha);
}

// The credits: one column of rows of 40 pixels a page, each row's text
// "PAGE p LINE l" on a clear ground; the panel pictures on the right; the
// overlay, a border with an open middle.
void WriteStaffRollPictures() {
  namespace pal = demo_palette;
  {
    Picture overlay(1280, 720, pal::kStaffRollOverlay);
    std::vector<std::uint8_t> alpha(overlay.pixels.size(), 255);
    for (int y = 6; y < 714; ++y)
      for (int x = 6; x < 1274; ++x) alpha[static_cast<std::size_t>(y * 1280 + x)] = 0;
    WriteTranslucent("obj\\n000_000.bmp", overlay, alpha);
  }
  for (int i = 0; i < 8; ++i)
    WriteGameFile("obj\\n002_00" + std::to_string(i) + ".bmp",
                  BmpBytes(LabelledPlane(653, 720, "PICTURE " + std::to_string(i), pal::StaffRollPanel(i))));
  const int lines[11] = {1, 8, 5, 4, 5, 6, 7, 5, 4, 3, 2};
  for (int page = 1; page <= 11; ++page) {
    const int n = lines[page - 1];
    Picture text(440, 40 * n, 0);
    for (int l = 0; l < n; ++l)
      DrawLabel(text, "PAGE " + std::to_string(page) + " LINE " + std::to_string(l + 1), 0, 40 * l, 440, 40 * (l + 1),
                3, pal::kCreditText);
    std::vector<std::uint8_t> alpha(text.pixels.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = text.pixels[i] != 0 ? 255 : 0;
    char name[32];
    std::snprintf(name, sizeof name, "obj\\n001_%03d.bmp", 40 + page);
    WriteTranslucent(name, text, alpha);
  }
  WriteFlame("effect\\_fireL.bmp", 64);
  WriteFlame("effect\\_fireS.bmp", 32);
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

// The configuration screen: the four panels, the option buttons in five
// looks (each cell labelled with its option and look), the slider pictures,
// the explanation strips and the voice page with its twelve
// character switches.
void WriteConfigPictures() {
  namespace pal = demo_palette;
  const char* looks[] = {"", " OVER", " ON", " ON OVER", " OFF"};
  const char* shortLooks[] = {"", " O", " C", " CO", " X"};
  auto sheet = [&](const char* file, int sheetIndex, int cellW, int cellH, const std::vector<std::string>& names,
                   bool shortLabels = false) {
    std::vector<std::vector<std::string>> labels(5);
    for (int r = 0; r < 5; ++r)
      for (const std::string& n : names)
        labels[static_cast<std::size_t>(r)].push_back(n + (shortLabels ? shortLooks[r] : looks[r]));
    WriteGameFile(file, BmpBytes(PaletteGrid(cellW, cellH, static_cast<int>(names.size()), 5, labels,
                                             [sheetIndex](int c, int r) { return pal::ConfigCell(sheetIndex, c, r); })));
  };
  const char* panels[4] = {"DISPLAY", "TEXT", "CONTROL", "SOUND"};
  const int panelSizes[4][2] = {{520, 355}, {520, 240}, {520, 160}, {520, 400}};
  for (int i = 0; i < 4; ++i) {
    Picture panel(panelSizes[i][0], panelSizes[i][1], pal::kConfigPanels[i]);
    panel.Frame(0, 0, panel.width, panel.height, 2, 0xA0A0A0);
    DrawLabel(panel, panels[i], 8, 6, 200, 26, 2, 0xD0D0D0);
    WriteGameFile("obj\\h00" + std::to_string(i + 1) + "_000.bmp", BmpBytes(panel));
  }
  sheet("obj\\h000_000.bmp", pal::kConfigCommand, 110, 48, {"DEFAULT", "UNDO", "BACK"});
  sheet("obj\\h001_001.bmp", pal::kConfigDisplay, 104, 24,
        {"WINDOW", "FULL", "16 BIT", "32 BIT", "1280X720", "1024X576", "800X450", "1280X960", "1024X768", "800X600"});
  sheet("obj\\h001_002.bmp", pal::kConfigSwitch, 104, 24, {"YES", "NO"});
  sheet("obj\\h001_003.bmp", pal::kConfigStep, 30, 20, {"-", "+"}, true);
  sheet("obj\\h001_007.bmp", pal::kConfigStartUp, 300, 24, {"START-UP SCREEN"});
  sheet("obj\\h003_001.bmp", pal::kConfigControl, 104, 24,
        {"READ ONLY", "ALL", "HIDE", "SKIP", "CONFIG", "SAVE", "LOAD", "SPACE", "RETURN"});
  sheet("obj\\h004_001.bmp", pal::kConfigPreset, 104, 24, {"PRESET 1", "PRESET 2", "PRESET 3", "VOICES"});
  // Narrow: the volume read-outs start 30 pixels to its right.
  sheet("obj\\h004_003.bmp", pal::kConfigTest, 28, 24, {"T"}, true);
  std::vector<std::string> characters;
  for (int i = 0; i < 12; ++i) characters.push_back("CHARA " + std::to_string(i + 1));
  sheet("obj\\h005_001.bmp", pal::kConfigCharacter, 200, 150, characters);
  Picture page(1000, 560, pal::kConfigVoicePage);
  page.Frame(0, 0, 1000, 560, 4, 0xC0C0C0);
  DrawLabel(page, "VOICE PAGE", 0, 8, 1000, 44, 3, 0xE0E0E0);
  WriteGameFile("obj\\h005_000.bmp", BmpBytes(page));

  // Sliders: track, fill and the scale (marks every 40 pixels, clear
  // between them) 400 wide; the knob; digits 0 to 9.
  WriteGameFile("obj\\h001_010.bmp", BmpBytes(LabelledPlane(400, 12, "", pal::kConfigTrack)));
  WriteGameFile("obj\\h001_006.bmp", BmpBytes(Picture(400, 12, pal::kConfigFill)));
  {
    Picture scale(400, 12, pal::kConfigScaleMark);
    std::vector<std::uint8_t> alpha(scale.pixels.size(), 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 400; x += 40) alpha[static_cast<std::size_t>(y * 400 + x)] = 255;
    WriteTranslucent("obj\\h001_005.bmp", scale, alpha);
  }
  WriteGameFile("obj\\h001_004.bmp", BmpBytes(Picture(12, 24, pal::kConfigKnob)));
  // The read-outs use the save screen's digit sheet "obj\e002_002.bmp".

  // Explanations: one column each, labelled with its row.
  auto strip = [&](const char* file, int first, int count, int cellW) {
    Picture p(cellW * count, 24, 0);
    for (int c = 0; c < count; ++c) {
      p.Fill(c * cellW, 0, (c + 1) * cellW, 24, pal::ConfigHelp(first + c));
      DrawLabel(p, "ABOUT ROW " + std::to_string(first + c), c * cellW, 0, (c + 1) * cellW, 24, 2, 0xFFFFFF);
    }
    WriteGameFile(file, BmpBytes(p));
  };
  strip("obj\\h001_008.bmp", 0, 8, 240);
  strip("obj\\h002_001.bmp", 8, 3, 240);
  strip("obj\\h003_002.bmp", 11, 3, 240);
  strip("obj\\h004_002.bmp", 14, 7, 240);
  const std::vector<std::string> commands = {"ABOUT DEFAULT", "ABOUT UNDO", "ABOUT BACK"};
  WriteGameFile("obj\\h000_001.bmp", BmpBytes(PaletteGrid(120, 30, 3, 1, {commands}, [](int c, int) {
                  return pal::ConfigCommandHelp(c);
                })));
}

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

// The replay list's thumbnails, one per entry of cfg\\play_view2.ini; the
// screen's other pictures are the CG gallery's.
void WriteReplayListPictures() {
  namespace pal = demo_palette;
  for (int i = 0; i < pal::kReplayThumbnails; ++i)
    WriteGameFile(pal::kReplayThumbnailFiles[i],
                  BmpBytes(LabelledPlane(pal::kReplayThumbnailWidth, pal::kReplayThumbnailHeight,
                                         pal::kReplayThumbnailLabels[i], pal::kReplayThumbnailColours[i])));
}

// ---- Tones -------------------------------------------------------------------

// A mono sine tone with short fades at both ends, as Ogg Vorbis.
Bytes OggTone(double frequency, double seconds) {
  constexpr int kRate = 22050;
  const int frames = static_cast<int>(seconds * kRate);
  const int fade = std::max(1, std::min(kRate / 50, frames / 2));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(0, frames)));
  for (int t = 0; t < frames; ++t) {
    const double envelope = std::min({1.0, static_cast<double>(t) / fade, static_cast<double>(frames - t) / fade});
    samples[static_cast<std::size_t>(t)] =
        static_cast<std::int16_t>(std::lrint(0.4 * 32767.0 * envelope * std::sin(2.0 * M_PI * frequency * t / kRate)));
  }
  return vesk_test::OggVorbisBytes(1, kRate, samples);
}

void WriteTones() {
  struct Tone {
    const char* name;
    double frequency;
    double seconds;
  };
  const Tone tones[] = {
      {"sys\\001.ogg", 880.0, 0.15},     {"sys\\002.ogg", 660.0, 0.15},    {"sys\\004.ogg", 440.0, 0.2},
      {"se\\se_533b.ogg", 1200.0, 0.1}, {"se\\se_531.ogg", 990.0, 0.25},  {"se\\demo_se.ogg", 520.0, 0.3},
      {"voice\\cast1\\demo001.ogg", 330.0, 1.0}, {"bgm\\demo_bgm.ogg", 262.0, 3.0}, {"bgm\\bgm09.ogg", 196.0, 2.0},
      // The sound room's other tracks; the last two are never played by the demo.
      {"bgm\\bgm29.ogg", 294.0, 1.5}, {"bgm\\bgm01.ogg", 349.0, 1.5}, {"bgm\\bgm90.ogg", 392.0, 1.0},
      {"bgm\\bgm91.ogg", 523.0, 1.0},
      // The choice scene's frame: coming in and arriving.
      {"se\\se_bun01.ogg", 740.0, 0.2}, {"se\\se_kin01.ogg", 1480.0, 0.3},
  };
  for (const Tone& t : tones) {
    const Bytes bytes = OggTone(t.frequency, t.seconds);
    if (bytes.empty()) {
      std::fprintf(stderr, "demogen: cannot encode %s\n", t.name);
      g_Failed = true;
      continue;
    }
    WriteGameFile(t.name, bytes);
  }
}

// The configuration screen's four sound tests, each of its own pitch (the
// music test is the sound room's track "bgm\bgm01.ogg").
void WriteConfigTones() {
  const struct {
    const char* name;
    double frequency;
  } tones[] = {{"se\\se_707.ogg", 1568.0}, {"voice\\zeb0_0000.ogg", 587.0}, {"voice\\zeb9_0002.ogg", 740.0}};
  for (const auto& t : tones) {
    const Bytes bytes = OggTone(t.frequency, 1.0);
    if (bytes.empty()) {
      std::fprintf(stderr, "demogen: cannot encode %s\n", t.name);
      g_Failed = true;
      continue;
    }
    WriteGameFile(t.name, bytes);
  }
}

// The script frame's sound view tracks: two seconds each, of distinct pitch.
void WriteFrameSoundViewTones() {
  const double pitches[] = {440.0, 494.0, 554.0, 622.0, 698.0};
  for (int t = 0; t < 5; ++t)
    WriteGameFile("bgm\\track" + std::to_string(t + 1) + ".ogg", OggTone(pitches[t], 2.0));
}

// The pictures of the script tool's two demo scripts and the phase pictures
// that the script frame shows on the message window.
void WriteScriptToolPictures() {
  const struct {
    const char* name;
    const char* label;
    std::uint32_t colour;
  } backgrounds[] = {{"bg\\tool_01.bmp", "TOOL 1", 0x2E6B3A}, {"bg\\tool_02.bmp", "TOOL 2", 0x6A2E7A}};
  for (const auto& b : backgrounds) {
    Picture bg(1280, 960, b.colour);
    DrawLabel(bg, b.label, 0, 60, 1280, 220, 12, 0xFFFFFF);
    WriteGameFile(b.name, BmpBytes(bg));
  }
  WriteGameFile("sys\\phase00.bmp", BmpBytes(LabelledGrid(200, 40, {{"PHASE 0"}}, {0x303030}, 0xF0E080)));
  WriteGameFile("sys\\phase01.bmp", BmpBytes(LabelledGrid(200, 40, {{"PHASE 1"}}, {0x303030}, 0x80E0F0)));
}

// The script frame's question box (laid out by "cfg\\MessageBox.ini").
void WriteFrameMessageBoxPictures() {
  using namespace demo_palette;
  WriteGameFile("sys\\msgbox.bmp",
                BmpBytes(LabelledGrid(400, 160, {{"QUIT THE GAME?"}, {"BACK TO THE TITLE?"}, {"OVERWRITE THIS SLOT?"}},
                                      {kFrameMsgBoxPlate[0], kFrameMsgBoxPlate[1], kFrameMsgBoxPlate[2]}, 0xF0F0F0,
                                      true)));
  std::vector<std::uint32_t> looks;
  for (int look = 0; look < 5; ++look) looks.push_back(FrameMsgBoxAnswer(look));
  WriteGameFile("sys\\msgbox_yesno.bmp",
                BmpBytes(LabelledGrid(140, 44, std::vector<std::vector<std::string>>(5, {"YES", "NO"}), looks, 0xFFFFFF)));
}

// The script frame's menu screens (laid out by their "cfg" files). The
// navigation sheet is shared by every menu screen.
void WriteFrameMenuPictures() {
  using namespace demo_palette;
  const auto looks = [](std::uint32_t (*colour)(int)) {
    std::vector<std::uint32_t> colours;
    for (int look = 0; look < 5; ++look) colours.push_back(colour(look));
    return colours;
  };
  const std::vector<std::string> nav = {"SAVE", "LOAD", "CG", "PLAY", "SOUND", "CONFIG", "TITLE", "EXIT", "RETURN"};
  WriteGameFile("sys\\menu_nav.bmp", BmpBytes(LabelledGrid(84, 30, std::vector<std::vector<std::string>>(5, nav),
                                                            looks(FrameMenuNav), 0xFFFFFF, true)));

  Picture bg(800, 600, kFrameConfigBackground);
  bg.Frame(0, 0, 800, 600, 4, 0x607080);
  bg.Fill(0, 48, 800, 50, 0x607080);
  WriteGameFile("sys\\cfg_bg.bmp", BmpBytes(bg));
  WriteGameFile("sys\\cfg_labels.bmp",
                BmpBytes(LabelledGrid(140, 24,
                                      {{"WINDOW"}, {"TEXT SPEED"}, {"AUTO SPEED"}, {"WAIT SPEED"}, {"MUSIC"},
                                       {"EFFECTS"}, {"VOICE"}},
                                      {kFrameConfigLabel}, 0xE0E0E0, true)));
  const std::vector<std::string> options = {
      "WINDOW",    "FULL",     "16BIT",   "24BIT",   "32BIT",   "EFFECT ON", "EFFECT OFF",
      "WAIT ON",   "WAIT OFF", "HINT ON", "HINT OFF", "ASK ON",  "ASK OFF",   "SKIP READ",
      "SKIP ALL",  "R WINDOW", "R SKIP",  "R SAVE",  "R LOAD",  "R CONFIG"};
  WriteGameFile("sys\\cfg_options.bmp", BmpBytes(LabelledGrid(90, 26, std::vector<std::vector<std::string>>(5, options),
                                                               looks(FrameConfigOption), 0xFFFFFF, true)));
  std::vector<std::string> voices;
  for (int v = 1; v <= 20; ++v) voices.push_back("VOICE " + std::to_string(v));
  WriteGameFile("sys\\cfg_voices.bmp", BmpBytes(LabelledGrid(74, 22, std::vector<std::vector<std::string>>(5, voices),
                                                              looks(FrameConfigVoice), 0xFFFFFF, true)));
  const std::vector<std::string> commands = {"INIT", "CANCEL", "OK", "BGM TEST", "SE TEST", "VOICE TEST"};
  WriteGameFile("sys\\cfg_commands.bmp",
                BmpBytes(LabelledGrid(100, 30, std::vector<std::vector<std::string>>(5, commands),
                                      looks(FrameConfigCommand), 0xFFFFFF, true)));

  // The base, drawn over the fill, is the rail under it.
  WriteGameFile("sys\\cfg_slider_base.bmp", BmpBytes(Picture(220, 3, kFrameSliderBase)));
  WriteGameFile("sys\\cfg_slider_fill.bmp", BmpBytes(Picture(200, 10, kFrameSliderFill)));
  WriteGameFile("sys\\cfg_slider_knob.bmp", BmpBytes(Picture(8, 18, kFrameSliderKnob)));
  Picture digits(12 * 12, 16, kFrameDigitPlate);
  const std::string glyphs = "0123456789X.";
  for (int g = 0; g < 12; ++g) DrawLabel(digits, std::string(1, glyphs[static_cast<std::size_t>(g)]), g * 12, 0, g * 12 + 12, 16, 2, 0xFFFFFF);
  WriteGameFile("sys\\cfg_digits.bmp", BmpBytes(digits));

  // One explanation per control; the voice switches share one.
  const auto hint = [](const std::string& name, const std::string& text) {
    WriteGameFile("sys\\hint_" + name + ".bmp", BmpBytes(LabelledGrid(400, 22, {{"HINT: " + text}}, {kFrameHint}, 0xF0F0C0)));
  };
  for (int i = 0; i < 8; ++i) hint("nav" + std::to_string(i), nav[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 20; ++i) hint("opt" + std::to_string(i), options[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 3; ++i) hint("cmd" + std::to_string(i), commands[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 3; ++i) hint("preview" + std::to_string(i), commands[static_cast<std::size_t>(3 + i)]);
  hint("voice", "VOICE SWITCH");
  const char* sliders[] = {"WINDOW", "TEXT SPEED", "AUTO SPEED", "WAIT SPEED", "MUSIC", "EFFECTS", "VOICE"};
  for (int i = 0; i < 7; ++i) hint("slider" + std::to_string(i), sliders[i]);
}

// The script frame's gallery and replay list (laid out by
// "cfg\\CgViewScene.ini", "cfg\\PlayViewScene.ini" and
// "cfg\\CgViewSceneInner.ini"): the grid's frames, buttons and backgrounds,
// the thumbnails and hover strips labelled "CG n" and "ROOM n", the pictures
// no script shows, and the viewer's plate, buttons and counter glyphs.
void WriteFrameGalleryPictures() {
  using namespace demo_palette;
  const auto looks = [](std::uint32_t (*colour)(int)) {
    std::vector<std::uint32_t> colours;
    for (int look = 0; look < 5; ++look) colours.push_back(colour(look));
    return colours;
  };
  const auto background = [](const char* file, const char* title, std::uint32_t colour) {
    Picture bg(800, 600, colour);
    bg.Frame(0, 0, 800, 600, 4, 0x607080);
    DrawLabel(bg, title, 440, 560, 690, 592, 3, 0xC0C8D0);
    WriteGameFile(file, BmpBytes(bg));
  };
  background("sys\\cgv_bg.bmp", "CG VIEW", kFrameGridBackground);
  background("sys\\pv_bg.bmp", "PLAY VIEW", kFramePlayBackground);

  // Frames: 150 x 120 cells in five looks; the front one is a rim with a
  // clear middle, so the thumbnail shows through it.
  const char* lookNames[] = {"", "OVER", "ON", "ON OVER", "LOCKED"};
  Picture back(150, 600, 0);
  Picture front(150, 600, 0);
  std::vector<std::uint8_t> frontAlpha(front.pixels.size(), 0);
  for (int look = 0; look < 5; ++look) {
    const int y0 = 120 * look;
    back.Fill(0, y0, 150, y0 + 120, FrameGridBack(look));
    DrawLabel(back, lookNames[look], 0, y0 + 40, 150, y0 + 80, 2, 0x808890);
    front.Frame(0, y0, 150, y0 + 120, 6, FrameGridRim(look));
    for (int y = y0; y < y0 + 120; ++y)
      for (int x = 0; x < 150; ++x)
        if (x < 6 || x >= 144 || y < y0 + 6 || y >= y0 + 114) frontAlpha[static_cast<std::size_t>(y * 150 + x)] = 255;
  }
  WriteGameFile("sys\\grid_back.bmp", BmpBytes(back));
  WriteTranslucent("sys\\grid_front.bmp", front, frontAlpha);
  WriteGameFile("sys\\grid_tabs.bmp",
                BmpBytes(LabelledGrid(120, 30, std::vector<std::vector<std::string>>(5, {"CATEGORY 1", "CATEGORY 2"}),
                                      looks(FrameGridTab), 0xFFFFFF, true)));
  std::vector<std::string> pages;
  for (int p = 1; p <= 10; ++p) pages.push_back(std::to_string(p));
  WriteGameFile("sys\\grid_pages.bmp", BmpBytes(LabelledGrid(30, 30, std::vector<std::vector<std::string>>(5, pages),
                                                              looks(FrameGridPage), 0xFFFFFF, true)));
  WriteGameFile("sys\\grid_page_labels.bmp",
                BmpBytes(LabelledGrid(160, 26, {{"CATEGORY 1 PAGE 1"}, {"CATEGORY 2 PAGE 1"}}, {kFrameGridPageLabel},
                                      0xE0E0E0, true)));

  char name[64];
  for (int n = 1; n <= 7; ++n) {
    const std::string label = "CG " + std::to_string(n);
    std::snprintf(name, sizeof name, "cg\\frame_thumb_%02d.bmp", n);
    WriteGameFile(name, BmpBytes(LabelledPlane(120, 90, label, FrameGridThumbnail(n))));
    std::snprintf(name, sizeof name, "cg\\frame_hover_%02d.bmp", n);
    WriteGameFile(name, BmpBytes(LabelledPlane(300, 40, label, kFrameGridHover)));
    // "CG 1" and "CG 2" are the tool scripts' backgrounds.
    if (n <= 2) continue;
    std::snprintf(name, sizeof name, "cg\\frame_cg_%02d.bmp", n);
    Picture picture(800, 600, FrameGridThumbnail(n));
    DrawLabel(picture, label, 0, 200, 800, 400, 10, 0xFFFFFF);
    WriteGameFile(name, BmpBytes(picture));
  }
  {
    Picture picture(800, 600, FrameGridThumbnail(1));
    DrawLabel(picture, "CG 1 B", 0, 200, 800, 400, 10, 0xFFFFFF);
    WriteGameFile("cg\\frame_cg_01b.bmp", BmpBytes(picture));
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string label = "ROOM " + std::to_string(n);
    std::snprintf(name, sizeof name, "cg\\room_thumb_%02d.bmp", n);
    WriteGameFile(name, BmpBytes(LabelledPlane(120, 90, label, FrameGridRoom(n))));
    std::snprintf(name, sizeof name, "cg\\room_hover_%02d.bmp", n);
    WriteGameFile(name, BmpBytes(LabelledPlane(300, 40, label, kFrameGridHover)));
  }

  // The viewer.
  WriteGameFile("sys\\cgv_plate.bmp", BmpBytes(LabelledPlane(480, 50, "", kFrameViewerPlate)));
  const std::vector<std::string> buttons = {"AUTO", "NEXT", "NEXT CG", "HIDE", "EXIT"};
  WriteGameFile("sys\\cgv_buttons.bmp", BmpBytes(LabelledGrid(64, 30, std::vector<std::vector<std::string>>(5, buttons),
                                                               looks(FrameViewerButton), 0xFFFFFF, true)));
  Picture digits(11 * 12, 16, kFrameViewerDigits);
  const std::string glyphs = "0123456789/";
  for (int g = 0; g < 11; ++g)
    DrawLabel(digits, std::string(1, glyphs[static_cast<std::size_t>(g)]), g * 12, 0, g * 12 + 12, 16, 2, 0xFFFFFF);
  WriteGameFile("sys\\cgv_digits.bmp", BmpBytes(digits));
  const char* hints[] = {"AUTO ADVANCE", "NEXT PICTURE", "NEXT CG", "HIDE THE WINDOW", "BACK TO THE LIST"};
  for (int i = 0; i < 5; ++i)
    WriteGameFile("sys\\hint_cgv" + std::to_string(i) + ".bmp",
                  BmpBytes(LabelledGrid(400, 22, {{std::string("HINT: ") + hints[i]}}, {kFrameHint}, 0xF0F0C0)));
}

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

// The script frame's sound view (laid out by "cfg\\SoundViewScene.ini"): five
// tracks, each a button sheet of one column and five looks and a picture;
// the three state pictures in one sheet, the controls and the sub pages.
void WriteFrameSoundViewPictures() {
  using namespace demo_palette;
  Picture bg(800, 600, kFrameSoundBackground);
  bg.Frame(0, 0, 800, 600, 4, 0x607080);
  bg.Fill(0, 48, 800, 50, 0x607080);
  DrawLabel(bg, "MUSIC", 560, 60, 780, 120, 3, 0x8090A0);  // clear of the state picture
  WriteGameFile("sys\\sv_bg.bmp", BmpBytes(bg));
  for (int t = 0; t < 5; ++t) {
    const std::string n = std::to_string(t + 1);
    std::vector<std::uint32_t> looks;
    for (int look = 0; look < 5; ++look) looks.push_back(FrameSoundTrack(t, look));
    WriteGameFile("sys\\sv_track" + n + ".bmp",
                  BmpBytes(LabelledGrid(180, 48, std::vector<std::vector<std::string>>(5, {"TRACK " + n}), looks,
                                        0xFFFFFF)));
    WriteGameFile("sys\\sv_picture" + n + ".bmp",
                  BmpBytes(LabelledGrid(400, 200, {{"TRACK " + n + " PICTURE"}}, {FrameSoundPicture(t)}, 0xF0F0F0)));
  }
  WriteGameFile("sys\\sv_state.bmp",
                BmpBytes(LabelledGrid(240, 60, {{"PLAYING"}, {"PAUSED"}, {"STOPPED"}},
                                      {kFrameSoundStates[0], kFrameSoundStates[1], kFrameSoundStates[2]}, 0xFFFFFF,
                                      true)));
  const auto looks = [](std::uint32_t (*colour)(int)) {
    std::vector<std::uint32_t> colours;
    for (int look = 0; look < 5; ++look) colours.push_back(colour(look));
    return colours;
  };
  const std::vector<std::string> controls = {"PLAY", "PAUSE", "STOP", "PREV", "NEXT", "RANDOM", "REPEAT"};
  WriteGameFile("sys\\sv_controls.bmp",
                BmpBytes(LabelledGrid(100, 36, std::vector<std::vector<std::string>>(5, controls),
                                      looks(FrameSoundControl), 0xFFFFFF, true)));
  std::vector<std::string> pages;
  for (int p = 1; p <= 10; ++p) pages.push_back(std::to_string(p));
  WriteGameFile("sys\\sv_pages.bmp", BmpBytes(LabelledGrid(44, 28, std::vector<std::vector<std::string>>(5, pages),
                                                              looks(FrameSoundPage), 0xFFFFFF, true)));
}

// ---- The demo folder ---------------------------------------------------------

// Talk scripts (scr/*.txt) are compiled under the same name; every other
// file is copied.
void WriteDemoFolder(const fs::path& demo) {
  std::error_code ec;
  if (!fs::is_directory(demo, ec)) {
    std::fprintf(stderr, "demogen: no demo folder %s\n", demo.string().c_str());
    g_Failed = true;
    return;
  }
  for (auto it = fs::recursive_directory_iterator(demo, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path relative = fs::relative(it->path(), demo);
    std::string gameName = relative.generic_string();
    std::replace(gameName.begin(), gameName.end(), '/', '\\');
    std::string text;
    if (!vesk_test::ReadFile(it->path().string(), &text)) {
      std::fprintf(stderr, "demogen: cannot read %s\n", it->path().string().c_str());
      g_Failed = true;
      continue;
    }
    const bool script = relative.begin()->string() == "scr" && relative.extension() == ".txt";
    if (!script) {
      WriteGameFile(gameName, Bytes(text.begin(), text.end()));
      continue;
    }
    std::vector<TALK_COMMAND> commands;
    std::string error;
    if (!CompileTalkScript(text, &commands, &error)) {
      std::fprintf(stderr, "%s: %s\n", it->path().string().c_str(), error.c_str());
      g_Failed = true;
      continue;
    }
    WriteGameFile(gameName, WriteTalkScript(commands));
  }
  if (ec) {
    std::fprintf(stderr, "demogen: cannot list %s\n", demo.string().c_str());
    g_Failed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool force = argc >= 2 && std::string(argv[1]) == "--force";
  if (force) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: demogen [--force] OUTPUT_FOLDER [DEMO_FOLDER]\n");
    return 2;
  }
  g_Output = argv[1];
  std::error_code ec;
  if (!force && fs::is_directory(g_Output, ec) && !fs::is_empty(g_Output, ec)) {
    std::fprintf(stderr, "demogen: %s already holds files (use --force to write into it)\n", argv[1]);
    return 1;
  }
  fs::create_directories(g_Output, ec);
  if (!fs::is_directory(g_Output, ec)) {
    std::fprintf(stderr, "demogen: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  WritePictures();
  WriteTitlePictures();
  WriteStartUpPictures();
  WriteSystemScreenPictures();
  WriteSoundRoomPictures();
  WriteGalleryPictures();
  WriteStaffRollPictures();
  WriteChoicePictures();
  WriteConfigPictures();
  WriteReplayListPictures();
  WriteDataScreenPictures();
  WriteScriptToolPictures();
  WriteFrameMessageBoxPictures();
  WriteFrameMenuPictures();
  WriteFrameGalleryPictures();
  WriteFrameSoundViewPictures();
  WriteScriptTitleMenu();
  WriteScriptDataScreenPictures();
  WriteTones();
  WriteConfigTones();
  WriteFrameSoundViewTones();
  WriteDemoFolder(argc == 3 ? fs::path(argv[2]) : fs::path(VESK_DEMO_DIR));
  return g_Failed ? 1 : 0;
}
