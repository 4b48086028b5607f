// The animation-text layer: a frame animation described by a text file that
// names cell sheets (pictures divided into a grid) and lists the frames in
// order, each choosing a cell, an offset, an alpha and a duration.
//
//   #anime_text
//   #init  sheet.bmp 4 2          (picture, columns, rows: sheets 0, 1, ...)
//   #frame 0 1 0 10 -5 255 2      (sheet, column, row, offset x, y, alpha, duration)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_layer.h"

namespace VeskGameSDK4th::GameLibrary {

struct ANIME2_SHEET {
  std::unique_ptr<VeskGameSDK4th::Base::Graphics::CTextureMulti> texture;
  int columns = 1;
  int rows = 1;
};

struct ANIME2_FRAME {
  int sheet = 0;
  int column = 0;
  int row = 0;
  int offsetX = 0;
  int offsetY = 0;
  int alpha = 0;
  int duration = 0;
};

// An animation text as read, before any picture is loaded.
struct ANIME2_TEXT {
  struct Sheet {
    std::string file;
    int columns = 1;
    int rows = 1;
  };
  std::vector<Sheet> sheets;
  std::vector<ANIME2_FRAME> frames;
};

class CTalkCgImageAnime2 : public CTalkCgImageLayer {
 public:
  // Devices with no more texture memory than this check the pictures' size
  // first, and refuse a set of this many bytes or more.
  static constexpr unsigned long long kSmallTextureMemory = 41943040;
  static constexpr unsigned long long kSmallDeviceLimit = 3145728;

  CTalkCgImageAnime2();
  ~CTalkCgImageAnime2() override;

  void Update() override;
  void Draw() override;

  int GetKind() override { return 2; }
  SIZE GetSize() override;

  // speed: thousandths of a duration unit per update. Refused with effects
  // off, for a file that does not open or is no animation text, one without
  // frames, or too many pictures for a small device.
  virtual bool Create(const std::string& file, int speed, bool loop);
  virtual void Release();
  virtual bool IsCreated() { return !m_Frames.empty(); }
  virtual void SetSpeed(int speed) { m_Speed = static_cast<float>(speed / 1000.0); }
  virtual bool IsLoop() { return m_bLoop; }

  // Reads an animation text; false when its first line is not "#anime_text".
  static bool ParseText(const std::string& text, ANIME2_TEXT* out);

  bool IsPlaying() const { return m_bPlay; }
  int GetCurrentFrame() const { return m_CurrentFrame; }
  const std::vector<ANIME2_SHEET>& GetSheets() const { return m_Sheets; }
  const std::vector<ANIME2_FRAME>& GetFrames() const { return m_Frames; }

 private:
  void _Walk();

  std::string m_FileName;
  std::vector<ANIME2_SHEET> m_Sheets;
  std::vector<ANIME2_FRAME> m_Frames;
  float m_Speed = 0.0f;
  bool m_bPlay = false;
  bool m_bLoop = false;
  float m_Time = 0.0f;
  int m_CurrentFrame = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
