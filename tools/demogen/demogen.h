// What the demo writer's files share: the output folder and its files, the
// labelled pictures, the tones, and one writer per screen family (main.cpp
// calls them in turn).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace demogen {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder the demo is written into, and whether a file failed.
extern fs::path g_Output;
extern bool g_Failed;

// Writes a game file (a name with backslashes) under the output folder.
void WriteGameFile(const std::string& gameName, const Bytes& bytes);

// ---- Pictures (drawing.cpp) ----------------------------------------------------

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

// Text centred in the rectangle, each font pixel scale x scale.
void DrawLabel(Picture& p, const std::string& text, int x0, int y0, int x1, int y1, int scale, std::uint32_t color);
// The largest scale at which the text fits the box with a margin.
int FitScale(const std::string& text, int w, int h);
// A 24-bit BMP.
Bytes BmpBytes(const Picture& p);
// A grid of labelled cells; colors[row] fills row `row`, frames in `ink`.
// With oneScale every label takes the scale of the longest, so a row of
// buttons reads alike.
Picture LabelledGrid(int cellW, int cellH, const std::vector<std::vector<std::string>>& labels,
                     const std::vector<std::uint32_t>& colors, std::uint32_t ink, bool oneScale = false);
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
Picture LabelledPlane(int w, int h, const std::string& text, std::uint32_t colour);
// A picture with its ".alp" companion: alpha[i] for pixel i.
void WriteTranslucent(const std::string& name, const Picture& p, const std::vector<std::uint8_t>& alpha);

// ---- Tones (tones.cpp) -----------------------------------------------------------

// A mono sine tone with short fades at both ends, as Ogg Vorbis.
Bytes OggTone(double frequency, double seconds);
// Notes in turn, each rising and falling softly, for the whole length; a low
// rate keeps a long piece quick to encode.
Bytes OggPhrase(std::span<const double> notes, double noteSeconds, double seconds);

// ---- One writer per screen family ------------------------------------------------

// The main game.
void WritePictures();                  // story.cpp
void WriteChoicePictures();            // story.cpp
void WriteTitlePictures();             // title.cpp
void WriteStartUpPictures();           // start_up.cpp
void WriteSystemScreenPictures();      // system_screens.cpp
void WriteSoundRoomPictures();         // sound_room.cpp
void WriteGalleryPictures();           // gallery.cpp
void WriteStaffRollPictures();         // staff_roll.cpp
void WriteConfigPictures();            // config.cpp
void WriteConfigTones();               // config.cpp
void WriteDataScreenPictures();        // data.cpp
void WriteReplayListPictures();        // replay.cpp
void WriteTones();                     // tones.cpp
// The script frame.
void WriteScriptToolPictures();        // frame_talk.cpp
void WriteFrameMessageBoxPictures();   // frame_talk.cpp
void WriteFrameMenuPictures();         // frame_menus.cpp
void WriteFrameGalleryPictures();      // frame_gallery.cpp
void WriteScriptTitleMenu();           // frame_title.cpp
void WriteScriptDataScreenPictures();  // frame_data.cpp
void WriteFrameSoundViewPictures();    // frame_sound_view.cpp
void WriteFrameSoundViewTones();       // frame_sound_view.cpp

}  // namespace demogen
