/*
 * Plays a run of numbered frame images over one rectangle of a picture, then goes back to the
 * still picture. Load derives the first frame name and the control key from the picture name,
 * takes place, size and rate from the control file and starts the delay. Update turns elapsed time
 * into a frame number and swaps the frame texture, while Draw chooses between the base class
 * drawing and separate pieces around the rectangle. Both are steered by m_bDelay and m_bRunning,
 * which Load sets.
 */
#include "talk/cg/talk_cg_image_boob_anime.h"

#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/string_util.h"
#include "gamebase/motion_texture.h"
#include "graphics/device_reference.h"
#include "platform/win32/time.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr int kFields = 10;
constexpr int kFilterPoint = 1;
constexpr int kFilterLinear = 2;

}  // namespace

// The key must equal the first field exactly. Keys from MakeNames begin with "#t", so they cannot
// be mistaken for the "#end" line. When nothing matches, the control keeps the values it came
// with.
bool ReadBoobAnimeControl(Base::CScriptReader& reader, const std::string& key, BOOB_ANIME_CONTROL* control) {
  std::string f[kFields];
  while (reader.ReadLine(f, kFields)) {
    if (f[0].compare(0, 4, "#end") == 0) break;
    if (f[0] != key) continue;
    control->frameCount = Base::StringToInt(f[1]);
    control->framesPerSecond = Base::StringToInt(f[2]);
    control->width = Base::StringToInt(f[3]);
    control->height = Base::StringToInt(f[4]);
    control->x = Base::StringToInt(f[5]);
    control->y = Base::StringToInt(f[6]);
    return true;
  }
  return false;
}

bool CTalkCgImageBoobAnime::MakeNames(const std::string& file, std::string* frameName, std::string* key) {
  if (file.size() < kMinNameLength) return false;
  std::string q = file;
  // The replacements at 12 and 20 keep the length, so they come before the one at 6, which
  // shortens the name by four and shifts what follows.
  q.replace(12, 1, "0");
  q.replace(20, 3, "000");
  q.replace(6, 5, "t");
  // These seven characters stood at 12 to 18 of the picture name; they become the folder of the
  // frames. The key is cut from q and so has no folder in it.
  const std::string r = q.substr(8, 7);
  *frameName = q;
  // The folder and its backslash push the digits from 16 to 24, which is kDigitsAt. A name of the
  // minimum 23 characters becomes 23 - 4 + 8 = 27, just enough for digits at 24 to 26.
  frameName->insert(6, r + "\\");
  *key = "#" + q.substr(6);
  return true;
}

CTalkCgImageBoobAnime::~CTalkCgImageBoobAnime() { m_FrameTexture.Release(); }

void CTalkCgImageBoobAnime::Release() {
  CTalkCgImage::Release();
  m_FrameTexture.Release();
}

void CTalkCgImageBoobAnime::_StopAnimation() {
  m_bDelay = false;
  m_bRunning = false;
}

bool CTalkCgImageBoobAnime::Load(const std::string& file, bool animation) {
  if (!CTalkCgImage::Load(file)) return false;
  m_FrameTexture.Release();
  // Stopped ahead of the early returns below, so a picture without animation does not go on
  // playing the previous one.
  _StopAnimation();
  m_FrameIndex = 0;
  if (!animation) return true;

  std::string key;
  if (!MakeNames(file, &m_FrameName, &key)) {
    DebugTrace("CTalkCgImageBoobAnime::Load() %s: 名前が短すぎます", file.c_str());
    return true;
  }
  Base::CScriptReader reader;
  if (!reader.Open(kControlFile)) return false;
  BOOB_ANIME_CONTROL control;
  const bool found = ReadBoobAnimeControl(reader, key, &control);
  // Without a line, or without a rate, the timing would divide by zero.
  if (!found || control.framesPerSecond <= 0 || 1000 / control.framesPerSecond <= 0) {
    DebugTrace("CTalkCgImageBoobAnime::Load() %s: アニメ設定がありません", key.c_str());
    return true;
  }
  m_FrameCount = control.frameCount;
  // Whole milliseconds: 30 frames a second gives 33, and 12 gives 83.
  m_Period = 1000 / control.framesPerSecond;
  m_Width = control.width;
  m_Height = control.height;
  m_AnimeX = static_cast<float>(control.x);
  m_AnimeY = static_cast<float>(control.y);
  m_RectLeft = m_AnimeX;
  m_RectTop = m_AnimeY;
  m_RectRight = m_AnimeX + static_cast<float>(m_Width);
  m_RectBottom = m_AnimeY + static_cast<float>(m_Height);
  // Without the image of frame 000 neither flag is set and the picture stays still.
  if (m_FrameTexture.CreateFromFile(m_FrameName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    m_bDelay = m_bRunning = true;
    m_StartTime = timeGetTime();
  }
  return true;
}

void CTalkCgImageBoobAnime::Update() {
  CTalkCgImage::Update();
  if (!m_bRunning) return;
  const DWORD now = timeGetTime();
  if (m_bDelay) {
    // The unsigned difference stays right when timeGetTime wraps round to zero.
    if (now - m_StartTime > kDelayMs) {
      m_bDelay = false;
      m_StartTime = now;
    }
    return;
  }
  const DWORD elapsed = now - m_StartTime;
  if (elapsed < static_cast<DWORD>(m_Period)) return;
  // With a period of 33 and 70 ms elapsed, two frames are due and frame 0 goes straight to 2.
  // Restarting the timer at now drops the 4 ms left over.
  const DWORD due = elapsed / static_cast<DWORD>(m_Period);
  if (due >= 2) DebugPrint("コマ落ち：%dコマ", static_cast<int>(due));
  const long long index = static_cast<long long>(m_FrameIndex) + due;
  // Frames run from 0 to m_FrameCount - 1. Reaching the count ends the single run, and Draw
  // returns to the whole picture.
  if (index >= m_FrameCount) {
    m_FrameIndex = 0;
    m_StartTime = 0;
    m_bRunning = false;
    return;
  }
  m_FrameIndex = static_cast<int>(index);
  m_StartTime = now;
  const std::string digits = Base::FormatString("%03d", m_FrameIndex);
  // Cut to three characters so that the name keeps its length and the next replacement lands on
  // the same digits.
  m_FrameName.replace(kDigitsAt, 3, digits.substr(0, 3));
  m_FrameTexture.CreateFromFile(m_FrameName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CTalkCgImageBoobAnime::Draw() {
  if (!IsCreated()) return;
  Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  const bool wave = m_bWave && device != nullptr && _IsEffectOn();
  // A blur the device cannot make leaves the picture sharp: the frame still
  // shows over it then.
  if (!m_bRunning || m_bDelay || m_FadeState != kShown || wave || (m_Blur > 0 && _BlurredPicture(device) != nullptr)) {
    CTalkCgImage::Draw();
    return;
  }
  _DrawPieces();
}

void CTalkCgImageBoobAnime::_DrawPieces() {
  const float c = _ScreenScale();
  D3DMATRIX scaling;
  Base::MatrixScaling(&scaling, c, c, 1.0f);
  const D3DMATRIX layer = _LayerTransform(c, true);
  D3DMATRIX m;
  // With row vectors the left matrix acts first: screen scale, then the layer's own transform.
  Base::MatrixMultiply(&m, &scaling, &layer);
  const D3DCOLOR color = _VertexColor();
  const SIZE size = m_pTexture->GetSize();
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  const float x0 = m_RectLeft, y0 = m_RectTop, x1 = m_RectRight, y1 = m_RectBottom;
  // Left, top, right and bottom of the animated rectangle, in picture pixels.
  const float pieces[4][4] = {{0.0f, 0.0f, x0, h}, {x0, 0.0f, x1, y0}, {x1, 0.0f, w, h}, {x0, y1, x1, h}};
  auto draw = [&](ITexture* texture, float x, float y, float l, float t, float r, float b) {
    switch (m_DrawMode) {
      case 0:
        texture->DrawTransformAt(m, x, y, l, t, r, b, color);
        break;
      case 1:
        texture->DrawTransformAtAdd(m, x, y, l, t, r, b, color);
        break;
      case 2:
        texture->DrawTransformAtSub(m, x, y, l, t, r, b, color);
        break;
      default:
        break;
    }
  };
  GameBase::SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  // The strips leave the rectangle empty, since a translucent or additive frame would otherwise
  // blend with the picture beneath it. A strip of no width or height, where the rectangle touches
  // an edge, is skipped. Position and source corner are equal, so each strip stays in its place.
  for (const auto& p : pieces)
    if (p[2] > p[0] && p[3] > p[1]) draw(m_pTexture, p[0], p[1], p[0], p[1], p[2], p[3]);
  if (m_FrameTexture.IsCreated()) {
    const SIZE frame = m_FrameTexture.GetSize();
    draw(&m_FrameTexture, m_AnimeX, m_AnimeY, 0.0f, 0.0f, static_cast<float>(frame.cx), static_cast<float>(frame.cy));
  }
  GameBase::SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

ITalkCgImageTaskBase* CreateCgBoobAnime(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in) {
  auto* layer = new CTalkCgImageBoobAnime;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  if (layer->Load(in.m_FileName, false)) return layer;
  delete layer;
  return nullptr;
}

}  // namespace VeskGameSDK4th::GameLibrary
