// The CG gallery and its viewer.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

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

}  // namespace demogen
