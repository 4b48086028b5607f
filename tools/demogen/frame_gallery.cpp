// The script frame's gallery, viewer and replay list.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

// The script frame's gallery and replay list (laid out by
// "cfg\\CgViewScene.ini", "cfg\\PlayViewScene.ini" and
// "cfg\\CgViewSceneInner.ini"): the grid's frames, buttons and backgrounds,
// the thumbnails and hover strips labelled "CG n" and "ROOM n", the pictures
// no script shows, and the viewer's plate, buttons and counter glyphs.
void WriteFrameGalleryPictures() {
  using namespace demo_palette;
  // Samples a palette function at looks 0 to 4. LabelledGrid takes one colour per row, so the rows
  // of each button sheet below are the looks and its columns the buttons.
  const auto looks = [](std::uint32_t (*colour)(int)) {
    std::vector<std::uint32_t> colours;
    for (int look = 0; look < 5; ++look) colours.push_back(colour(look));
    return colours;
  };
  const auto background = [](const char* file, const char* title, std::uint32_t colour) {
    Picture bg(800, 600, colour);
    bg.Frame(0, 0, 800, 600, 4, 0x607080);
    // At scale 3, "PLAY VIEW" is 9 * 18 - 3 = 159 pixels wide and starts at 440 + 91 / 2 = 485,
    // near the bottom edge.
    DrawLabel(bg, title, 440, 560, 690, 592, 3, 0xC0C8D0);
    WriteGameFile(file, BmpBytes(bg));
  };
  background("sys\\cgv_bg.bmp", "CG VIEW", kFrameGridBackground);
  background("sys\\pv_bg.bmp", "PLAY VIEW", kFramePlayBackground);

  // Frames: 150 x 120 cells in five looks; the front one is a rim with a
  // clear middle, so the thumbnail shows through it.
  const char* lookNames[] = {"", "OVER", "ON", "ON OVER", "LOCKED"};
  // Five cells of 120 rows stacked in one column make the height of 600.
  Picture back(150, 600, 0);
  Picture front(150, 600, 0);
  // Everything starts clear; only the rim pixels are raised to opaque in the loop below.
  std::vector<std::uint8_t> frontAlpha(front.pixels.size(), 0);
  for (int look = 0; look < 5; ++look) {
    const int y0 = 120 * look;
    back.Fill(0, y0, 150, y0 + 120, FrameGridBack(look));
    // The name sits in the middle 40 rows of the cell, and look 0 has an empty name and so no
    // lettering.
    DrawLabel(back, lookNames[look], 0, y0 + 40, 150, y0 + 80, 2, 0x808890);
    front.Frame(0, y0, 150, y0 + 120, 6, FrameGridRim(look));
    // The rim is found by position, not by colour, so a black rim would be opaque too. The limits
    // 6, 144 and 114 follow from the frame's thickness of 6 in a 150 x 120 cell and must change
    // along with it.
    for (int y = y0; y < y0 + 120; ++y)
      for (int x = 0; x < 150; ++x)
        if (x < 6 || x >= 144 || y < y0 + 6 || y >= y0 + 114) frontAlpha[static_cast<std::size_t>(y * 150 + x)] = 255;
  }
  WriteGameFile("sys\\grid_back.bmp", BmpBytes(back));
  WriteTranslucent("sys\\grid_front.bmp", front, frontAlpha);
  // Two columns by five looks give a sheet of 240 x 150 pixels.
  WriteGameFile("sys\\grid_tabs.bmp",
                BmpBytes(LabelledGrid(120, 30, std::vector<std::vector<std::string>>(5, {"CATEGORY 1", "CATEGORY 2"}),
                                      looks(FrameGridTab), 0xFFFFFF, true)));
  std::vector<std::string> pages;
  for (int p = 1; p <= 10; ++p) pages.push_back(std::to_string(p));
  WriteGameFile("sys\\grid_pages.bmp", BmpBytes(LabelledGrid(30, 30, std::vector<std::vector<std::string>>(5, pages),
                                                              looks(FrameGridPage), 0xFFFFFF, true)));
  // Here the rows are two different labels, not looks, and the single colour serves both.
  WriteGameFile("sys\\grid_page_labels.bmp",
                BmpBytes(LabelledGrid(160, 26, {{"CATEGORY 1 PAGE 1"}, {"CATEGORY 2 PAGE 1"}}, {kFrameGridPageLabel},
                                      0xE0E0E0, true)));

  // One buffer is refilled before each write; the longest name formed in it has 21 characters.
  char name[64];
  // Items count from 1, in the file names and in the calls to FrameGridThumbnail alike.
  for (int n = 1; n <= 7; ++n) {
    const std::string label = "CG " + std::to_string(n);
    std::snprintf(name, sizeof name, "cg\\frame_thumb_%02d.bmp", n);
    WriteGameFile(name, BmpBytes(LabelledPlane(120, 90, label, FrameGridThumbnail(n))));
    std::snprintf(name, sizeof name, "cg\\frame_hover_%02d.bmp", n);
    // The hover strips all share one colour, so only the label tells them apart.
    WriteGameFile(name, BmpBytes(LabelledPlane(300, 40, label, kFrameGridHover)));
    // "CG 1" and "CG 2" are the tool scripts' backgrounds.
    if (n <= 2) continue;
    std::snprintf(name, sizeof name, "cg\\frame_cg_%02d.bmp", n);
    // The full picture takes its thumbnail's colour, so the two can be matched by eye or by pixel.
    Picture picture(800, 600, FrameGridThumbnail(n));
    // At scale 10, "CG 3" is 4 * 60 - 10 = 230 pixels wide and starts at x = 285.
    DrawLabel(picture, label, 0, 200, 800, 400, 10, 0xFFFFFF);
    WriteGameFile(name, BmpBytes(picture));
  }
  {
    // A further picture for item 1, in the colour of that item's thumbnail.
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
  // The order fixes each button's column in the sheet, and the hint texts further down follow the
  // same order.
  const std::vector<std::string> buttons = {"AUTO", "NEXT", "NEXT CG", "HIDE", "EXIT"};
  WriteGameFile("sys\\cgv_buttons.bmp", BmpBytes(LabelledGrid(64, 30, std::vector<std::vector<std::string>>(5, buttons),
                                                               looks(FrameViewerButton), 0xFFFFFF, true)));
  // A glyph at scale 2 is 10 x 14 pixels, which leaves a margin of 1 on every side of its 12 x 16
  // cell.
  Picture digits(11 * 12, 16, kFrameViewerDigits);
  // A digit's cell index equals its value, and the slash follows as cell 10.
  const std::string glyphs = "0123456789/";
  for (int g = 0; g < 11; ++g)
    DrawLabel(digits, std::string(1, glyphs[static_cast<std::size_t>(g)]), g * 12, 0, g * 12 + 12, 16, 2, 0xFFFFFF);
  WriteGameFile("sys\\cgv_digits.bmp", BmpBytes(digits));
  const char* hints[] = {"AUTO ADVANCE", "NEXT PICTURE", "NEXT CG", "HIDE THE WINDOW", "BACK TO THE LIST"};
  // The number in the file name is the button's column, so "hint_cgv2.bmp" explains "NEXT CG".
  // Moving a button means moving its hint as well.
  for (int i = 0; i < 5; ++i)
    WriteGameFile("sys\\hint_cgv" + std::to_string(i) + ".bmp",
                  BmpBytes(LabelledGrid(400, 22, {{std::string("HINT: ") + hints[i]}}, {kFrameHint}, 0xF0F0C0)));
}

}  // namespace demogen
