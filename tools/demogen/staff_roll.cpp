// The staff roll.
#include "demogen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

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

}  // namespace demogen
