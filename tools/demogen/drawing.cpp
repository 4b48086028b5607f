// The drawing every picture of the demo shares: the output folder and its
// files, the labelled-picture helpers and the ".alp" companions.
#include "demogen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "writers/bmp_writer.h"

namespace demogen {

// Letters pictures with a built-in bitmap font and stores them as 24-bit BMP files below g_Output.
// A caller draws into a Picture, passes it through BmpBytes and hands the result to WriteGameFile;
// WriteTranslucent adds a companion file that carries the alpha. g_Output has to be set before the
// first write, because an empty path puts the files relative to the working directory. A failed
// write does not stop the run: it sets g_Failed, which nothing here clears again.
fs::path g_Output;
bool g_Failed = false;

namespace {

// Game names use backslashes; the file layer finds them as folders.
fs::path NativePath(const std::string& gameName) {
  std::string relative = gameName;
  // Where a backslash is an ordinary file name character, "sys\\menu_nav.bmp" would otherwise
  // become one oddly named file instead of a file in the folder "sys".
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // The name must be relative: joining an absolute path would drop g_Output and write outside the
  // folder.
  return g_Output / relative;
}

}  // namespace

void WriteGameFile(const std::string& gameName, const Bytes& bytes) {
  const fs::path path = NativePath(gameName);
  std::error_code ec;
  // The error code overload does not throw, and its result is left unread: if the folder is
  // missing, the open below fails and the check after the close reports it.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check flushes the buffered bytes, so a disk that fills up at the last
  // moment still counts as a failure.
  out.close();
  if (!out) {
    std::fprintf(stderr, "demogen: cannot write %s\n", path.string().c_str());
    g_Failed = true;
  }
}

// 5 x 7 glyphs, one byte a row, bit 4 the leftmost column.
struct Glyph {
  char c;
  std::uint8_t rows[7];
};
// For example, the top row of 'A' is 0x0E, binary 01110, so its three middle columns are set and
// the outer two stay blank.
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
  // The table holds capitals only, so small letters are folded to them before the search.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a blank
}

// Text centred in the rectangle, each font pixel scale x scale.
void DrawLabel(Picture& p, const std::string& text, int x0, int y0, int x1, int y1, int scale, std::uint32_t color) {
  // Five glyph columns and one blank column make up a character cell.
  const int advance = 6 * scale;
  // The gap after the last character is taken off, or the text would sit too far left: two
  // characters at scale 2 give 2 * 12 - 2 = 22 pixels.
  const int width = static_cast<int>(text.size()) * advance - scale;
  // Text wider than the rectangle makes the offset negative and starts left of x0; the scale is
  // not reduced here, so callers choose one that fits.
  int x = x0 + (x1 - x0 - width) / 2;
  const int y = y0 + (y1 - y0 - 7 * scale) / 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c))
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (0x10 >> col))
            p.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
    // The step is taken for characters without a glyph too, which is how a space gets its width.
    x += advance;
  }
}

// The largest scale at which the text fits the box with a margin.
int FitScale(const std::string& text, int w, int h) {
  // The inner maximum keeps an empty text from dividing by zero. For "SAVE" in an 84 x 30 cell,
  // the width gives 67 / 24 = 2 and the height 18 / 7 = 2, so the scale is 2.
  const int byWidth = (w * 4 / 5) / std::max(1, static_cast<int>(text.size()) * 6);
  const int byHeight = (h * 3 / 5) / 7;
  // The scale never drops below 1, so a very long text can still overrun its box.
  return std::max(1, std::min(byWidth, byHeight));
}

// A 24-bit BMP.
Bytes BmpBytes(const Picture& p) { return vesk_test::MakeBmp(p.width, p.height, 24, p.pixels); }

// A grid of labelled cells; colors[row] fills row `row`, frames in `ink`.
// With oneScale every label takes the scale of the longest, so a row of
// buttons reads alike.
Picture LabelledGrid(int cellW, int cellH, const std::vector<std::vector<std::string>>& labels,
                     const std::vector<std::uint32_t>& colors, std::uint32_t ink, bool oneScale) {
  const int rows = static_cast<int>(labels.size());
  // The first row sets the column count, so there must be at least one row, and no later row may
  // be shorter, as the labels are indexed unchecked.
  const int columns = static_cast<int>(labels.front().size());
  // A start value far above the scales of ordinary cells, so the first label replaces it.
  int common = 1 << 20;
  for (const auto& row : labels)
    for (const std::string& text : row) common = std::min(common, FitScale(text, cellW, cellH));
  Picture p(cellW * columns, cellH * rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * cellW, y0 = r * cellH;
      // The remainder lets one colour serve every row, but an empty colour list would divide by
      // zero.
      p.Fill(x0, y0, x0 + cellW, y0 + cellH, colors[static_cast<std::size_t>(r) % colors.size()]);
      // The inset of 2 leaves 4 pixels of fill between the frames of neighbouring cells.
      p.Frame(x0 + 2, y0 + 2, x0 + cellW - 2, y0 + cellH - 2, 3, ink);
      const std::string& text = labels[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      DrawLabel(p, text, x0, y0, x0 + cellW, y0 + cellH, oneScale ? common : FitScale(text, cellW, cellH), ink);
    }
  return p;
}

Picture LabelledPlane(int w, int h, const std::string& text, std::uint32_t colour) {
  // A grid of one cell, so the colour function can ignore its column and row.
  return PaletteGrid(w, h, 1, 1, {{text}}, [colour](int, int) { return colour; });
}


// ---- The system screens -------------------------------------------------------

// A picture with its ".alp" companion: alpha[i] for pixel i.
void WriteTranslucent(const std::string& name, const Picture& p, const std::vector<std::uint8_t>& alpha) {
  std::vector<std::uint32_t> argb(p.pixels.size());
  // The pixel's top byte must be zero for the alpha to land unchanged: 200 over 0x123456 gives
  // 0xC8123456. The alpha list needs an entry for every pixel.
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = (static_cast<std::uint32_t>(alpha[i]) << 24) | p.pixels[i];
  WriteGameFile(name, BmpBytes(p));
  WriteGameFile(vesk_test::AlpName(name), vesk_test::MakeAlp(argb));
}

}  // namespace demogen
