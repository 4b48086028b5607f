// The sound room.
#include "demogen.h"

#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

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

}  // namespace demogen
