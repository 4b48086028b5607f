// The script frame's sound view: its pictures and its tracks.
#include "demogen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "demo_palette.h"

namespace demogen {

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

// The script frame's sound view tracks: two seconds each, of distinct pitch.
void WriteFrameSoundViewTones() {
  const double pitches[] = {440.0, 494.0, 554.0, 622.0, 698.0};
  for (int t = 0; t < 5; ++t)
    WriteGameFile("bgm\\track" + std::to_string(t + 1) + ".ogg", OggTone(pitches[t], 2.0));
}

}  // namespace demogen
