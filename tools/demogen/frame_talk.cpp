// The script frame's talk: the script tool's pictures and the question box.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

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

}  // namespace demogen
