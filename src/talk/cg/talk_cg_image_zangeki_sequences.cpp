/*
 * Plays the five slash sequences as state machines on m_Step: Start sets step 1, the base's Update
 * calls Step when no wait is left, and the last step calls Finish. Inside Step, break moves on to
 * the next step for a later update, continue runs it at once, and an early return stays on it,
 * which is how wipes and zooms last many frames. After a break m_Step already names the step to
 * come, so a DrawEffect that tests it sees the number after the one just run. Wipes and zooms
 * share m_A, so they cannot overlap.
 */
#include "talk/cg/talk_cg_image_zangeki_sequences.h"

#include "base/debug_trace.h"
#include "base/random.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using GameBase::CSpriteTexture;

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr int kW = CZangekiBase::kFieldWidth;
constexpr int kH = CZangekiBase::kFieldHeight;
// Ten frames divide the field evenly: a wipe uncovers 60 lines or 80 columns a frame.
constexpr int kWipeFrames = 10;

constexpr const char* kSlashImages[CZangekiSequence::kSlashKinds] = {
    "zan\\zan000-000.bmp", "zan\\zan000-001.bmp", "zan\\zan000-002.bmp", "zan\\zan000-003.bmp",
    "zan\\zan000-004.bmp", "zan\\zan000-005.bmp", "zan\\zan000-006.bmp", "zan\\zan000-007.bmp",
    "zan\\zan000-008.bmp", "zan\\zan000-009.bmp", "zan\\zan004-000.bmp", "zan\\zan004-001.bmp",
};
// Entry i is the wipe for entry i of kSlashImages, so the two tables must change together. A row
// left out here would silently become 0, which is kDown.
constexpr int kSlashDirections[CZangekiSequence::kSlashKinds] = {
    CZangekiSequence::kDown,  CZangekiSequence::kDown,  CZangekiSequence::kDown, CZangekiSequence::kDown,
    CZangekiSequence::kUp,    CZangekiSequence::kUp,    CZangekiSequence::kDown, CZangekiSequence::kDown,
    CZangekiSequence::kRight, CZangekiSequence::kLeft,  CZangekiSequence::kRight, CZangekiSequence::kLeft,
};

constexpr const char* kSparkImages[2] = {"zanobj\\zan006-000.bmp", "zanobj\\zan006-001.bmp"};

// The sound both single-slash sequences open with.
const char* FirstSlashSound(int first) { return first != 0 ? "se\\se_nuke25.ogg" : "se\\se_bun02.ogg"; }

}  // namespace

// ---- CSparkTexture ----------------------------------------------------------------

CSparkTexture::CSparkTexture() = default;

CSparkTexture::~CSparkTexture() {
  for (auto& image : m_Images) image.Release();
}

void CSparkTexture::Setup(int width, int height) {
  m_Width = width;
  m_Height = height;
  for (int i = 0; i < 2; ++i) {
    auto& image = m_Images[static_cast<std::size_t>(i)];
    if (!image.CreateFromFile(kSparkImages[i], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
      DebugTrace("CSparkTexture: %s が読めません", kSparkImages[i]);
  }
}

void CSparkTexture::Burst(int x, int y) {
  Base::CRandom random;
  BURST burst;
  burst.image = (random.Next() & 1u) != 0 ? 0 : 1;
  const SIZE size = m_Images[static_cast<std::size_t>(burst.image)].GetSize();
  // Halves are whole numbers, so a picture 101 wide gets a rectangle 100 wide, from x - 50 to x +
  // 50.
  burst.rect = {x - size.cx / 2, y - size.cy / 2, x + size.cx / 2, y + size.cy / 2};
  burst.fade.Set(256, 0, kFadeFrames);
  // Only the end of this counter is used. Life advances in Update and the fade in Draw, which a
  // white flash skips, so the five extra frames let a fade that lost a few draws still finish.
  burst.life.Set(0, kFadeFrames, kLifeFrames);
  m_Bursts.push_back(burst);
}

void CSparkTexture::Update() {
  for (auto it = m_Bursts.begin(); it != m_Bursts.end();) {
    it->life.Next();
    if (it->life.IsEnd())
      it = m_Bursts.erase(it);
    else
      ++it;
  }
}

void CSparkTexture::Draw() {
  for (BURST& burst : m_Bursts) {
    // The fade has to advance before it is read: it starts at 256, which the 0xFF mask below would
    // turn into 0, a burst that cannot be seen.
    burst.fade.Next();
    auto& image = m_Images[static_cast<std::size_t>(burst.image)];
    if (!image.IsCreated()) continue;
    const SIZE size = image.GetSize();
    const auto alpha = static_cast<std::uint32_t>(burst.fade.GetValue()) & 0xFFu;
    image.DrawStretchAdd(static_cast<float>(burst.rect.left + m_ShakeX), static_cast<float>(burst.rect.top + m_ShakeY),
                         static_cast<float>(burst.rect.right + m_ShakeX),
                         static_cast<float>(burst.rect.bottom + m_ShakeY), 0.0f, 0.0f,
                         static_cast<float>(size.cx), static_cast<float>(size.cy), (alpha << 24) | 0xFFFFFFu);
  }
}

// ---- CZangekiSequence -------------------------------------------------------------

const char* CZangekiSequence::SlashImageName(int kind) {
  return kind >= 0 && kind < kSlashKinds ? kSlashImages[kind] : nullptr;
}

int CZangekiSequence::WipeDirection(int kind) {
  return kind >= 0 && kind < kSlashKinds ? kSlashDirections[kind] : kDown;
}

void CZangekiSequence::_UpdateImage(CSpriteTexture& image) {
  image.Update();
  image.SetOffset(m_ShakeX, m_ShakeY);
}

void CZangekiSequence::_LoadImage(CSpriteTexture& image, const char* file, int x, int y, int alpha) {
  // A failed load is only traced; position and alpha are still set and the sequence keeps its
  // timing.
  if (!image.Load(file)) DebugTrace("CZangekiBase: %s が読めません", file);
  image.SetPosition(x, y);
  image.SetAlpha(alpha);
}

void CZangekiSequence::_SetSlashImage(CSpriteTexture& image, int kind) {
  const char* file = SlashImageName(kind);
  if (file != nullptr) {
    _LoadImage(image, file, 0, 0, 256);
  } else {
    // A kind from the script beyond the table: no picture, steps as kind 0.
    DebugTrace("CZangekiBase: 斬撃画像の種類 %d は範囲外です", kind);
    // Drops the picture of an earlier slash, which would otherwise be wiped in again. The wipe
    // still starts below, so the step that waits for it ends as usual.
    image.Release();
  }
  _StartWipe(WipeDirection(kind));
}

// m_A holds the moving edge: the bottom or right edge grows from 0 for down and right, the top or
// left edge falls to 0 for up and left.
void CZangekiSequence::_StartWipe(int direction) {
  m_Direction = direction;
  switch (m_Direction) {
    case kUp:
      m_A.Set(kH, 0, kWipeFrames);
      break;
    case kRight:
      m_A.Set(0, kW, kWipeFrames);
      break;
    case kLeft:
      m_A.Set(kW, 0, kWipeFrames);
      break;
    default:
      m_A.Set(0, kH, kWipeFrames);
      break;
  }
}

bool CZangekiSequence::_WipeStep(CSpriteTexture& image) {
  m_A.Next();
  const int v = m_A.GetValue();
  RECT rect{0, 0, kW, v};
  if (m_Direction == kUp) rect = {0, v, kW, kH};
  if (m_Direction == kRight) rect = {0, 0, v, kH};
  if (m_Direction == kLeft) rect = {v, 0, kW, kH};
  image.SetSourceRect(rect);
  image.SetDestRect(rect);
  return m_A.IsEnd();
}

// Overwrites m_A, so a wipe must have ended before this is called.
void CZangekiSequence::_StartZoom(int width, int height) {
  m_A.Set(0, width, 30);
  m_B.Set(0, height, 30);
  m_C.Set(255, 0, 30);
}

bool CZangekiSequence::_ZoomStep(CSpriteTexture& image) {
  m_A.Next();
  m_B.Next();
  m_C.Next();
  const int a = m_A.GetValue(), b = m_B.GetValue();
  // The source grows past the picture on all sides while the destination is left alone, so the
  // picture shrinks about its centre. A zoom of 400 by 300 ends on a source of 1600 x 1200, the
  // picture at half size; 800 by 600 ends on 2400 x 1800, a third.
  image.SetSourceRect({-a, -b, a + kW, b + kH});
  image.SetAlpha(m_C.GetValue());
  // The three counters are started with the same 30 frames, so the end of A also means that the
  // alpha has reached 0.
  return m_A.IsEnd();
}

// ---- CZangeki1: three cuts with sparks, a wipe and a zoom -------------------------------

void CZangeki1::Start(int /*first*/, int /*second*/) {
  // The three cut pictures wait at their places with alpha 0; Step raises them one after another.
  _LoadImage(m_Images[0], "zanobj\\zan005-002.bmp", 39, -11, 0);
  _LoadImage(m_Images[1], "zanobj\\zan005-000.bmp", 139, 339, 0);
  _LoadImage(m_Images[2], "zanobj\\zan005-001.bmp", 513, 49, 0);
  _LoadImage(m_Images[3], "zanobj\\zan007-000.bmp", 0, 0, 0);
  _LoadSound(0, "se\\se_kin01.ogg");
  _LoadSound(1, "se\\se_kin02.ogg");
  _LoadSound(2, "se\\se_bun01.ogg");
  m_Spark.Setup(kW, kH);
  // Step 0 counts as finished and does nothing in Step, so the sequence stays idle until this is
  // set.
  m_Step = 1;
}

void CZangeki1::PreUpdate() {
  m_Spark.SetShakeOffset(m_ShakeX, m_ShakeY);
  // Bursts age before Step runs, so a new one is not aged in the update that makes it.
  m_Spark.Update();
  for (CSpriteTexture& image : m_Images) {
    image.SetOffset(m_ShakeX, m_ShakeY);
    image.Update();
  }
}

void CZangeki1::Step() {
  // A case that ends with `continue` runs the next step in the same update.
  for (;;) {
    switch (m_Step) {
      case 1:
        m_Images[0].SetAlpha(255);
        break;
      case 2:
      case 5:
      case 8:
        m_Flash = 2;
        m_Wait = 6;
        break;
      case 3:
      case 6:
      case 9: {
        static constexpr POINT kSparks[3] = {{200, 150}, {300, 500}, {650, 200}};
        // Steps 3, 6 and 9 give cuts 0, 1 and 2; step 6 thus sparks at (300, 500).
        const int cut = (m_Step - 3) / 3;
        _PlaySound(0, 50);
        m_Spark.Burst(kSparks[cut].x, kSparks[cut].y);
        _SetShake(1);
        m_Wait = m_Step == 6 ? 12 : 14;
        break;
      }
      case 4:
      case 7: {
        // Step 4 swaps picture 0 for 1, and step 7 swaps 1 for 2.
        const int cut = (m_Step - 4) / 3;
        m_Images[static_cast<std::size_t>(cut)].SetAlpha(0);
        m_Images[static_cast<std::size_t>(cut + 1)].SetAlpha(255);
        break;
      }
      case 10:
        m_Images[2].SetAlpha(0);
        _PlaySound(2, 100);
        _SetShake(0);
        _StartWipe(kDown);
        m_Step = 11;
        // Runs the first wipe frame in this same update, together with the sound.
        continue;
      case 11:
        // Returning before the increment keeps step 11 current until the wipe ends.
        if (!_WipeStep(m_Images[3])) return;
        break;
      case 12:
        m_Wait = 4;
        break;
      case 13:
        m_Flash = 3;
        m_Wait = 12;
        break;
      case 14:
        _PlaySound(1, 100);
        m_Flash = 4;
        m_Wait = 12;
        break;
      case 15:
        m_Step = 16;
        continue;
      case 16:
        _LoadImage(m_Images[4], "zanobj\\zan003-000.bmp", 0, 0, 255);
        _SetShake(2);
        _StartZoom(kW, kH);
        break;
      case 17:
        if (!_ZoomStep(m_Images[4])) return;
        break;
      case 18:
        Finish();
        return;
      default:
        return;
    }
    ++m_Step;
    return;
  }
}

void CZangeki1::DrawEffect() {
  // Step 16 leaves m_Step at 17, so the white ground is there from the frame that loads the zoom
  // picture. Step 18 covers the one frame between the end of the zoom and Finish.
  if (m_Step == 17 || m_Step == 18) _FillScreen(kWhite);
  for (int i = 0; i < 3; ++i) m_Images[static_cast<std::size_t>(i)].Draw();
  m_Spark.Draw();
  m_Images[3].Draw();
  m_Images[4].Draw();
}

void CZangeki1::RestoreImages() {
  for (CSpriteTexture& image : m_Images) image.Restore();
}
void CZangeki1::SuspendImages() {
  for (CSpriteTexture& image : m_Images) image.Suspend();
}
void CZangeki1::ResumeImages() {
  for (CSpriteTexture& image : m_Images) image.Resume();
}

// ---- CZangeki2: one slash ------------------------------------------------------------

void CZangeki2::Start(int first, int second) {
  _LoadSound(0, FirstSlashSound(first));
  // This also starts the wipe, so step 1 only has to add the sound and the shake before going on
  // to it.
  _SetSlashImage(m_Image, second);
  m_Step = 1;
}

void CZangeki2::Step() {
  for (;;) {
    switch (m_Step) {
      case 1:
        _PlaySound(0, 100);
        _SetShake(1);
        m_Step = 2;
        continue;
      case 2:
        if (!_WipeStep(m_Image)) return;
        break;
      case 3:
        m_Flash = 4;
        // With ten wipe frames in updates 1 to 10, this step runs in update 11, the wait takes 12
        // to 17 and Finish comes in 18.
        m_Wait = 6;
        break;
      case 4:
        Finish();
        return;
      default:
        return;
    }
    ++m_Step;
    return;
  }
}

void CZangeki2::DrawEffect() {
  _FillScreen(kBlack);
  m_Image.Draw();
}

// ---- CZangeki3: three slashes, then a zoom --------------------------------------------

void CZangeki3::Start(int first, int /*second*/) {
  _LoadSound(0, FirstSlashSound(first));
  m_Step = 1;
}

void CZangeki3::Step() {
  switch (m_Step) {
    case 1:
    case 4:
    case 7: {
      static constexpr int kKinds[3] = {3, 4, 2};
      _PlaySound(0, 100);
      // Steps 1, 4 and 7 pick entries 0, 1 and 2, that is kinds 3, 4 and 2: down, up, down.
      _SetSlashImage(m_Image, kKinds[(m_Step - 1) / 3]);
      // The third slash takes the steady swing because it has to last through the zoom; mode 1
      // dies out after about 30 frames.
      _SetShake(m_Step == 7 ? 2 : 1);
      break;
    }
    case 2:
    case 5:
    case 8:
      if (!_WipeStep(m_Image)) return;
      break;
    case 3:
    case 6:
    case 9:
      m_Flash = 4;
      m_Wait = 12;
      break;
    case 10:
      _StartZoom(400, 300);
      break;
    case 11:
      if (!_ZoomStep(m_Image)) return;
      break;
    case 12:
      Finish();
      return;
    default:
      return;
  }
  ++m_Step;
}

void CZangeki3::DrawEffect() {
  // m_Step is 10 during the wait after the third flash, so the last slash already stands on white
  // before the zoom begins. The earlier slashes lie on black.
  _FillScreen(m_Step == 10 || m_Step == 11 ? kWhite : kBlack);
  m_Image.Draw();
}

// ---- CZangeki4: a wipe, blows and a slow zoom -------------------------------------------

void CZangeki4::Start(int /*first*/, int /*second*/) {
  _LoadSound(0, "se\\se_bun02.ogg");
  _LoadSound(1, "se\\se_gusya.ogg");
  m_Step = 1;
}

void CZangeki4::PreUpdate() {
  _UpdateImage(m_Image);
  _UpdateImage(m_Second);
}

// Shows one blow picture for 11 updates, this one and ten of waiting, and restarts the dying shake
// so that each blow jolts afresh.
void CZangeki4::_ShowStage(const char* file) {
  _LoadImage(m_Image, file, 0, 0, 255);
  m_Wait = 10;
  _SetShake(1);
}

void CZangeki4::Step() {
  for (;;) {
    switch (m_Step) {
      case 1:
        _PlaySound(0, 100);
        _LoadImage(m_Image, "zanobj\\zan007-000.bmp", 0, 0, 255);
        _StartWipe(kDown);
        m_Step = 2;
        continue;
      case 2:
        if (!_WipeStep(m_Image)) return;
        break;
      case 3:
        m_Wait = 4;
        m_Image.SetAlpha(0);
        break;
      case 4:
      case 5:
        m_Flash = 4;
        m_Wait = 6;
        break;
      case 6:
        m_Step = 7;
        continue;
      case 7:
        _PlaySound(1, 100);
        _ShowStage("zanobj\\zan002-000.bmp");
        break;
      case 8:
        _ShowStage("zanobj\\zan002-001.bmp");
        break;
      case 9:
        _ShowStage("zanobj\\zan002-002.bmp");
        break;
      case 10:
        _SetShake(0);
        _LoadImage(m_Image, "zanobj\\zan002-003.bmp", 0, 0, 255);
        // Lies over m_Image for a single frame, until step 11 hides it.
        _LoadImage(m_Second, "zanobj\\zan001-003.bmp", 0, 0, 255);
        break;
      case 11:
        m_Second.SetAlpha(0);
        m_A.Set(0, 50, 84);
        m_B.Set(0, 75, 84);
        break;
      case 12:
        m_A.Next();
        m_B.Next();
        // The bottom stays at 600, so the picture shrinks towards its lower edge. The last source,
        // from (-50, -75) to (850, 600), is 900 x 675 and keeps the 4:3 shape.
        m_Image.SetSourceRect({-m_A.GetValue(), -m_B.GetValue(), m_A.GetValue() + kW, kH});
        if (!m_A.IsEnd()) return;
        break;
      case 13:
        m_Image.SetAlpha(0);
        m_Second.SetAlpha(255);
        // A and B go on from 50 and 75, where step 12 stopped, so the second picture takes over at
        // the same scale without a jump.
        m_A.Set(50, 210, 20);
        m_B.Set(75, 200, 20);
        m_C.Set(256, 0, 20);
        m_Step = 14;
        continue;
      case 14:
        m_A.Next();
        m_B.Next();
        m_C.Next();
        m_Second.SetSourceRect({-m_A.GetValue(), -m_B.GetValue(), m_A.GetValue() + kW, kH});
        m_Second.SetAlpha(m_C.GetValue());
        if (!m_A.IsEnd()) return;
        break;
      case 15:
        Finish();
        return;
      default:
        return;
    }
    ++m_Step;
    return;
  }
}

void CZangeki4::DrawEffect() {
  // The first blow is on screen while m_Step is 8 and the slow zoom while it is 12; these have
  // white behind them. The other blows and the closing fade have black.
  _FillScreen(m_Step == 7 || m_Step == 8 || m_Step == 12 ? kWhite : kBlack);
  m_Image.Draw();
  m_Second.Draw();
}

void CZangeki4::RestoreImages() {
  m_Image.Restore();
  m_Second.Restore();
}
void CZangeki4::SuspendImages() {
  m_Image.Suspend();
  m_Second.Suspend();
}
void CZangeki4::ResumeImages() {
  m_Image.Resume();
  m_Second.Resume();
}

// ---- CZangeki5: a slash, a clang, a long flash and a zoom --------------------------------

void CZangeki5::Start(int /*first*/, int second) {
  _LoadSound(0, "se\\se_bun01.ogg");
  _LoadSound(1, "se\\se_bun02.ogg");
  _LoadSound(2, "se\\se_bakin.ogg");
  // Kept for step 1, which loads the picture itself.
  m_ImageKind = second;
  m_Step = 1;
}

void CZangeki5::Step() {
  for (;;) {
    switch (m_Step) {
      case 1:
        _PlaySound(0, 100);
        _SetSlashImage(m_Image, m_ImageKind);
        _SetShake(1);
        m_Step = 2;
        // The picture was loaded just above, so going straight on cuts it to its first strip
        // before it is drawn.
        continue;
      case 2:
        if (!_WipeStep(m_Image)) return;
        break;
      case 3:
        // Hidden but still loaded, since step 7 brings the same picture back for the zoom.
        m_Image.SetAlpha(0);
        m_Flash = 4;
        m_Wait = 6;
        break;
      case 4:
        _PlaySound(2, 100);
        m_Wait = 6;
        break;
      case 5:
        // There is no wait here, so the zoom starts under the flash: eleven draws are white and
        // hide its first nine frames. It comes into view at its tenth, with A near 133 and alpha
        // near 170.
        m_Flash = 12;
        break;
      case 6:
        m_Step = 7;
        continue;
      case 7:
        _SetShake(2);
        m_Image.SetAlpha(255);
        _StartZoom(400, 300);
        break;
      case 8:
        if (!_ZoomStep(m_Image)) return;
        break;
      case 9:
        Finish();
        return;
      default:
        return;
    }
    ++m_Step;
    return;
  }
}

void CZangeki5::DrawEffect() {
  _FillScreen(m_Step == 7 || m_Step == 8 ? kWhite : kBlack);
  m_Image.Draw();
}

}  // namespace VeskGameSDK4th::GameLibrary
