// The objects a scene script makes by number: replacing and releasing by id,
// the drawing order and transform, buttons fed through the script task,
// particle fields on a seeded generator, and sound volumes by group.
#include "scriptframe/game_script.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/mouse.h"
#include "base/random.h"
#include "base/virtual_key.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "game_script_test_support.h"
#include "writers/audio_writer.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CGameScript;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_ButtonSpriteTask;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_ParticleSpriteTask;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_SpriteTransform;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_TaskPool;

// ---- the pool on its own ------------------------------------------------------------------------

struct Counted {
  // The counter is only pointed to, so it must outlive every Counted. That is why the test keeps
  // the pool in an inner block and the counter outside it.
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() { ++*deaths; }
  int* deaths;
};

TEST(GameScriptTaskPool, ReplacedAndReleasedEntriesHideAtOnceAndDieAtTheFlush) {
  int deaths = 0;
  {
    CGameScript_TaskPool<Counted> pool;
    // Adding nothing under an id makes no entry, so a lookup need not deal with empty ones.
    pool.Add(5, nullptr);
    EXPECT_TRUE(pool.GetEntries().empty());

    pool.Add(5, std::make_unique<Counted>(&deaths));
    Counted* first = pool.Find(5);
    // The new object takes the id at once, but the old one stays alive, so a pointer to it held
    // during the same frame remains good until the flush.
    pool.Add(5, std::make_unique<Counted>(&deaths));
    Counted* second = pool.Find(5);
    EXPECT_NE(first, second);
    EXPECT_EQ(deaths, 0);
    pool.Add(6, std::make_unique<Counted>(&deaths));
    // Released before any flush: Find no longer gives it, though it is still alive.
    pool.Release(6);
    EXPECT_EQ(pool.Find(6), nullptr);

    pool.Flush();
    // The two are the first object of id 5, which was replaced, and the object of id 6, which was
    // released.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(pool.Find(5), second);
    ASSERT_EQ(pool.GetEntries().size(), 1u);
    // Leaves two live entries, 5 and 7, for the pool's destructor to delete: 2 deaths at the flush
    // and 2 here make the 4 below.
    pool.Add(7, std::make_unique<Counted>(&deaths));
  }
  EXPECT_EQ(deaths, 4);
}

// ---- the script task on the software device -----------------------------------------------------

class GameScriptTest : public game_script_test::GameScriptTaskTest {
 protected:
  void DrawScript() {
    // Cleared to black first, so a pixel that no object covers reads 0.
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { script_.Draw(); });
  }
  int DrawCount() {
    int n = 0;
    // A test of the beginning only, so every call whose name starts with DrawPrimitive counts,
    // whatever follows it.
    for (const auto& c : platform::D3DRecordedCalls())
      if (c.call.rfind("DrawPrimitive", 0) == 0) ++n;
    return n;
  }
};

TEST_F(GameScriptTest, ALoadReplacesTheIdInTheSameFrameAndAFailedOneKeepsTheOld) {
  WriteSolid("a.bmp", 8, 8, 0xFFFF0000u);
  WriteSolid("b.bmp", 8, 8, 0xFF00FF00u);
  ASSERT_TRUE(script_.LoadSprite(5, "a.bmp", false));
  // GetTexture adds a use, given back on the next line. What remains is a plain pointer for asking
  // the count later, with the sprite as the one real user.
  auto* a = pool_.GetTexture("a.bmp", 0);
  pool_.ReleaseTexture(a);
  ASSERT_TRUE(script_.LoadSprite(5, "b.bmp", false));
  // The pool gives the same texture for the same name, so the pointers can be compared. The use
  // this lookup adds is given back below.
  EXPECT_EQ(script_.m_SpritePool.Find(5)->GetTexture(), pool_.GetTexture("b.bmp", 0));
  pool_.ReleaseTexture(script_.m_SpritePool.Find(5)->GetTexture());
  DrawScript();
  EXPECT_EQ(BackPixel(2, 2), 0x00FF00u);
  // The replaced sprite still holds its picture until the update's flush.
  EXPECT_EQ(pool_.GetReferenceCount(a), 1);
  script_.Update();
  EXPECT_EQ(pool_.GetReferenceCount(a), 0);

  // A failed load of any kind of picture must leave the id alone; the old sprite is still found
  // and still drawn.
  EXPECT_FALSE(script_.LoadSprite(5, "missing.bmp", false));
  EXPECT_FALSE(script_.LoadDivideSprite(5, "missing.bmp", false, 2, 2));
  EXPECT_FALSE(script_.LoadButtonSprite(5, 0, "missing.bmp", false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_NE(script_.m_SpritePool.Find(5), nullptr);
  DrawScript();
  EXPECT_EQ(BackPixel(2, 2), 0x00FF00u);

  // One id space for the pictures: a divide sprite at 5 gives way to a sprite.
  ASSERT_TRUE(script_.LoadDivideSprite(6, "a.bmp", false, 2, 2));
  ASSERT_TRUE(script_.LoadSprite(6, "b.bmp", false));
  EXPECT_EQ(script_.m_DivideSpritePool.Find(6), nullptr);
  EXPECT_NE(script_.m_SpritePool.Find(6), nullptr);
}

TEST_F(GameScriptTest, SoundsLiveBesideSpritesOfTheSameNumber) {
  WriteSolid("a.bmp", 8, 8, 0xFFFF0000u);
  folder_.WriteBytes("s.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 441))));
  ASSERT_TRUE(script_.LoadSprite(3, "a.bmp", false));
  ASSERT_TRUE(script_.LoadSound(3, "s.wav", 1));
  EXPECT_NE(script_.m_SpritePool.Find(3), nullptr);
  // Sounds are stored under a key made from the number, so sound 3 and sprite 3 do not replace
  // each other.
  EXPECT_NE(script_.m_SoundPool.Find(CGameScript::SoundKey(3)), nullptr);
  EXPECT_FALSE(script_.LoadSound(4, "missing.wav", 1));
  EXPECT_EQ(script_.m_SoundPool.Find(CGameScript::SoundKey(4)), nullptr);
}

TEST_F(GameScriptTest, TheLowerNumberIsOnTopAndAReleasedObjectVanishesAtOnce) {
  WriteSolid("red.bmp", 16, 16, 0xFFFF0000u);
  WriteSolid("blue.bmp", 16, 16, 0xFF0000FFu);
  ASSERT_TRUE(script_.LoadSprite(3, "red.bmp", false));
  ASSERT_TRUE(script_.LoadSprite(7, "blue.bmp", false));
  // Red covers columns 0 to 15 and blue 8 to 23. Column 12 lies in both and shows red, the lower
  // number; column 20 is blue alone.
  script_.m_SpritePool.Find(7)->m_PosX = 8;
  DrawScript();
  EXPECT_EQ(BackPixel(4, 4), 0xFF0000u);
  EXPECT_EQ(BackPixel(12, 4), 0xFF0000u);
  EXPECT_EQ(BackPixel(20, 4), 0x0000FFu);

  // No update runs between the release and the next draw, so a released object must be skipped by
  // the drawing even before the flush deletes it.
  script_._ReleaseTaskById(3);
  EXPECT_EQ(script_.m_SpritePool.Find(3), nullptr);
  DrawScript();
  EXPECT_EQ(BackPixel(4, 4), 0x000000u);
  EXPECT_EQ(BackPixel(12, 4), 0x0000FFu);
}

TEST_F(GameScriptTest, DefaultsAfterLoadAndTheBrightnessClamp) {
  WriteSolid("odd.bmp", 15, 9, 0xFFFFFFFFu);
  WriteSolid("wide.bmp", 640, 4, 0xFFFFFFFFu);
  ASSERT_TRUE(script_.LoadSprite(1, "odd.bmp", false));
  auto* sprite = script_.m_SpritePool.Find(1);
  EXPECT_TRUE(sprite->m_bLinear);
  EXPECT_EQ(sprite->m_Bright, 255);
  // The centres start at half the size, rounded down: 15 / 2 gives 7 and 9 / 2 gives 4.
  EXPECT_EQ(sprite->m_ScaleCenterX, 7);
  EXPECT_EQ(sprite->m_ScaleCenterY, 4);
  EXPECT_EQ(sprite->m_RotateCenterX, 7);
  EXPECT_EQ(sprite->m_RotateCenterY, 4);
  EXPECT_EQ(sprite->GetSize().cx, 15);

  ASSERT_TRUE(script_.LoadDivideSprite(2, "wide.bmp", false, 4, 1));
  auto* divide = script_.m_DivideSpritePool.Find(2);
  // Four columns of a picture 640 wide make cells of 160. The centres come from the cell and not
  // from the whole picture, hence 80 across and 2 down.
  EXPECT_EQ(divide->GetCellSize().cx, 160);
  EXPECT_EQ(divide->m_ScaleCenterX, 80);
  EXPECT_EQ(divide->m_RotateCenterY, 2);
  // A grid of no columns counts as one.
  ASSERT_TRUE(script_.LoadDivideSprite(3, "wide.bmp", false, 0, 0));
  EXPECT_EQ(script_.m_DivideSpritePool.Find(3)->GetCellSize().cx, 640);

  // Values outside 0 to 255 are pulled to the nearer end, for both kinds of sprite.
  for (auto [value, stored] : {std::pair{300, 255}, {-5, 0}, {128, 128}}) {
    sprite->SetBright(value);
    divide->SetBright(value);
    EXPECT_EQ(sprite->m_Bright, stored) << value;
    EXPECT_EQ(divide->m_Bright, stored) << value;
  }
}

// Where a point of the picture lands, worked out step by step in the plane:
// scale about the scale centre, turn about the rotation centre (a half turn
// about x or y mirrors), then move.
struct TransformCase {
  int posX, posY;
  float scaleX, scaleY;
  int scaleCX, scaleCY;
  int rotX, rotY, rotZ;
  int rotCX, rotCY;
};

// Take scale 2 about (4, 4) and a quarter turn about (10, 2). The point (16, 0) scales to (28,
// -4), lies at (18, -6) from the rotation centre, turns to (6, 18) and lands on (16, 20). Turning
// before scaling would give another point, so the order matters.
std::array<float, 2> Expected(const TransformCase& c, float px, float py) {
  float x = (px - static_cast<float>(c.scaleCX)) * c.scaleX + static_cast<float>(c.scaleCX);
  float y = (py - static_cast<float>(c.scaleCY)) * c.scaleY + static_cast<float>(c.scaleCY);
  x -= static_cast<float>(c.rotCX);
  y -= static_cast<float>(c.rotCY);
  // Only exact half turns about x and y are worked out here. A case with any other value there
  // would need a real projection, so the table uses just 0 and 512.
  if (c.rotY == 512) x = -x;
  if (c.rotX == 512) y = -y;
  // A full turn is 1024 units, so 256 is a quarter turn and -300 turns the other way.
  const float t = static_cast<float>(c.rotZ) * 2.0f * std::numbers::pi_v<float> / 1024.0f;
  const float rx = x * std::cos(t) - y * std::sin(t), ry = x * std::sin(t) + y * std::cos(t);
  return {rx + static_cast<float>(c.rotCX + c.posX), ry + static_cast<float>(c.rotCY + c.posY)};
}

TEST(GameScriptTransform, TheMatrixScalesTurnsAndMovesAboutTheCentres) {
  const TransformCase cases[] = {
      {0, 0, 1, 1, 8, 8, 0, 0, 0, 8, 8},        {10, 20, 1, 1, 8, 8, 0, 0, 0, 8, 8},
      {0, 0, 2, 3, 0, 0, 0, 0, 0, 8, 8},        {5, 5, 2, 0.5f, 8, 4, 0, 0, 0, 8, 8},
      {0, 0, 1, 1, 8, 8, 0, 0, 256, 8, 8},      {3, 4, 1, 1, 8, 8, 0, 0, 128, 0, 0},
      {0, 0, 2, 2, 4, 4, 0, 0, 256, 10, 2},     {0, 0, 1, 1, 8, 8, 512, 0, 0, 8, 8},
      {7, 0, 1, 1, 8, 8, 0, 512, 0, 2, 8},      {0, 0, -1, 1, 8, 8, 0, 0, -300, 8, 8},
  };
  for (const TransformCase& c : cases) {
    CGameScript_SpriteTransform t;
    t.m_PosX = c.posX;
    t.m_PosY = c.posY;
    t.m_ScaleX = c.scaleX;
    t.m_ScaleY = c.scaleY;
    t.m_ScaleCenterX = c.scaleCX;
    t.m_ScaleCenterY = c.scaleCY;
    t.m_RotateX = c.rotX;
    t.m_RotateY = c.rotY;
    t.m_RotateZ = c.rotZ;
    t.m_RotateCenterX = c.rotCX;
    t.m_RotateCenterY = c.rotCY;
    // Without the position the matrix must still scale and turn about the same centres; only the
    // final move is missing.
    for (bool withPosition : {true, false}) {
      const D3DMATRIX m = t.GetMatrix(withPosition);
      for (auto [px, py] : {std::pair{0.0f, 0.0f}, {16.0f, 0.0f}, {0.0f, 16.0f}, {16.0f, 16.0f}}) {
        std::array<float, 2> want = Expected(c, px, py);
        if (!withPosition) {
          want[0] -= static_cast<float>(c.posX);
          want[1] -= static_cast<float>(c.posY);
        }
        // Direct3D multiplies a row vector by the matrix, so the move sits in the fourth row. The
        // corners have z = 0, which leaves the third row out of the sums.
        const float x = px * m._11 + py * m._21 + m._41;
        const float y = px * m._12 + py * m._22 + m._42;
        const float z = px * m._13 + py * m._23 + m._43;
        EXPECT_NEAR(x, want[0], 1e-3) << c.posX << " " << c.rotZ << " " << px << "," << py;
        EXPECT_NEAR(y, want[1], 1e-3) << c.posX << " " << c.rotZ << " " << px << "," << py;
        // Half turns about x and y keep the picture in its plane, so no depth may appear.
        EXPECT_NEAR(z, 0.0f, 1e-3);
      }
    }
  }
}

TEST_F(GameScriptTest, DrawnScaledAndMovedWithTheLinearBracket) {
  WriteSolid("w.bmp", 4, 4, 0xFFFFFFFFu);
  ASSERT_TRUE(script_.LoadSprite(1, "w.bmp", false));
  auto* s = script_.m_SpritePool.Find(1);
  s->m_PosX = 10;
  s->m_PosY = 10;
  // The picture's edges 0 and 4 scale about 2 to -2 and 6, and the position moves them to 8 and
  // 16. Pixel 15 is therefore the last one covered and 16 the first one free.
  s->m_ScaleX = s->m_ScaleY = 2.0f;
  s->m_bLinear = false;
  DrawScript();
  // Scaled about its middle (2, 2): it covers 8 .. 15 on both axes.
  EXPECT_EQ(BackPixel(8, 8), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(15, 15), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(7, 10), 0x000000u);
  EXPECT_EQ(BackPixel(16, 10), 0x000000u);
  EXPECT_EQ(BackPixel(10, 16), 0x000000u);

  s->m_bLinear = true;
  platform::D3DStartRecording();
  DrawScript();
  platform::D3DStopRecording();
  std::vector<std::string> filters;
  for (const auto& c : platform::D3DRecordedCalls())
    if (c.call == "SetTextureStageState" && c.args.size() == 3 && c.args[0] == 0 &&
        (c.args[1] == D3DTSS_MAGFILTER || c.args[1] == D3DTSS_MINFILTER))
      filters.push_back(std::to_string(c.args[2]));
  // 2 is linear filtering and 1 is point filtering in Direct3D. Both filters are switched on
  // before the sprite and back after it, so a linear sprite does not change how the next one is
  // drawn.
  EXPECT_EQ(filters, (std::vector<std::string>{"2", "2", "1", "1"}));
}

TEST_F(GameScriptTest, BrightnessZeroDrawsASpriteClearAndADivideSpriteNotAtAll) {
  WriteSolid("w.bmp", 4, 4, 0xFFFFFFFFu);
  ASSERT_TRUE(script_.LoadSprite(1, "w.bmp", false));
  // At brightness 0 the sprite still issues its draw call but leaves no mark, while the divide
  // sprite further down is skipped before any call is made.
  script_.m_SpritePool.Find(1)->SetBright(0);
  platform::D3DStartRecording();
  DrawScript();
  EXPECT_EQ(DrawCount(), 1);
  EXPECT_EQ(BackPixel(1, 1), 0x000000u);
  // Drops the call just counted, so the next count covers the second draw alone.
  platform::D3DClearRecording();

  // Loaded under the sprite's own id, so it also takes the sprite out of the drawing; otherwise
  // the count could not be 0.
  ASSERT_TRUE(script_.LoadDivideSprite(1, "w.bmp", false, 2, 2));
  script_.m_DivideSpritePool.Find(1)->SetBright(0);
  DrawScript();
  EXPECT_EQ(DrawCount(), 0);
  platform::D3DStopRecording();
}

// ---- buttons ------------------------------------------------------------------------------------

TEST_F(GameScriptTest, ButtonModes) {
  // Two looks side by side, 10 x 10 each: normal and checked.
  WriteSolid("btn.bmp", 20, 10, 0xFFFFFFFFu);
  struct Case {
    int mode;
    bool afterClick, afterSecondClick;
    int releaseFrames;  // updates from the click's on until it springs back; 0 never
  };
  // Modes 0 and 3 stay checked however often they are clicked, 1 and 4 spring back by themselves,
  // and 2 and 5 switch over with each click. Mode 6 has no button at all and ignores the pointer.
  const Case cases[] = {{0, true, true, 0},  {1, true, true, 7},  {2, true, false, 0}, {3, true, true, 0},
                        {4, true, true, 7},  {5, true, false, 0}, {6, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each round loads under id 1 again, which replaces the button of the round before.
    ASSERT_TRUE(script_.LoadButtonSprite(1, c.mode, "btn.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
    auto* b = script_.m_ButtonSpritePool.Find(1);
    // The looks are 10 by 10, so the button covers 20 to 29 on both axes and the click at (25, 25)
    // falls inside.
    b->SetPosition(20, 20);
    Frame(25, 25, true);
    EXPECT_EQ(b->IsCheck(), c.afterClick);
    EXPECT_EQ(b->IsCheckOnNow(), c.afterClick);
    if (c.releaseFrames > 0) {
      // The count starts at 1 because the click's own update is part of it: a result of 7 means
      // six more updates until the check is gone. The limit of 50 ends the loop if it never goes.
      int frames = 1;
      while (b->IsCheck() && frames < 50) {
        Frame(25, 25, false);
        ++frames;
      }
      EXPECT_EQ(frames, c.releaseFrames);
    } else {
      // Ten quiet updates, more than the seven a springing mode needs, show that this mode holds
      // its state.
      for (int i = 0; i < 10; ++i) Frame(25, 25, false);
      EXPECT_EQ(b->IsCheck(), c.afterClick);
      Frame(25, 25, true);
      EXPECT_EQ(b->IsCheck(), c.afterSecondClick);
    }
    if (c.mode == 6) {
      // The object exists under its id but has no button behind it, so each question to it must
      // cope with that: no hover, no size and nothing drawn.
      EXPECT_EQ(b->GetButton(), nullptr);
      EXPECT_FALSE(b->IsMouseOver());
      EXPECT_EQ(b->GetSize().cx, 0);
      platform::D3DStartRecording();
      DrawScript();
      platform::D3DStopRecording();
      EXPECT_EQ(DrawCount(), 0);
      platform::D3DClearRecording();
    }
  }
}

TEST_F(GameScriptTest, OnlyTheEarlierLoadedOfTwoOverlappingButtonsSeesThePointer) {
  WriteSolid("btn.bmp", 20, 10, 0xFFFFFFFFu);
  // 20 is loaded first, so it wins although 10 is drawn on top.
  ASSERT_TRUE(script_.LoadButtonSprite(20, 2, "btn.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
  ASSERT_TRUE(script_.LoadButtonSprite(10, 2, "btn.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
  auto* first = script_.m_ButtonSpritePool.Find(20);
  auto* second = script_.m_ButtonSpritePool.Find(10);
  first->SetPosition(0, 0);
  second->SetPosition(5, 0);
  // The first button covers columns 0 to 9 and the second 5 to 14, so column 7 lies in both, while
  // column 12 further down lies in the second only.
  Frame(7, 5, true);
  EXPECT_TRUE(first->IsCheck());
  EXPECT_FALSE(second->IsCheck());
  EXPECT_FALSE(second->IsMouseOver());
  // Outside the first, the second has the pointer.
  Frame(12, 5, true);
  EXPECT_TRUE(second->IsCheck());

  // Hit testing off: the button never reacts.
  second->PushUp();
  second->m_bHitTest = false;
  for (int i = 0; i < 3; ++i) Frame(12, 5, true);
  EXPECT_FALSE(second->IsCheck());
  EXPECT_FALSE(second->IsMouseOver());
}

// ---- particles ----------------------------------------------------------------------------------

class ParticleTest : public GameScriptTest {
 protected:
  void SetUp() override {
    GameScriptTest::SetUp();
    // All particle fields draw from one shared generator. Seeding it before each test makes the
    // run repeatable and independent of which tests ran earlier.
    CGameScript_ParticleSpriteTask::GetRandom().SetSeed(1234);
    // Five kinds of different sizes.
    for (int k = 0; k < 5; ++k) WriteSolid("p" + std::to_string(k) + ".bmp", 2 + k, 3 + k, 0xFF202020u);
  }
  // The field is always loaded under id 1, so a second Load replaces the first and the earlier
  // pointer must not be used past the next flush. Pictures that do not exist still give a field.
  CGameScript_ParticleSpriteTask* Load(int angle, int speed, int emitters, const std::string& prefix = "p") {
    const auto f = [&](int k) { return prefix + std::to_string(k) + ".bmp"; };
    EXPECT_TRUE(script_.LoadParticleSprite(1, f(0), f(1), f(2), f(3), f(4), angle, speed, emitters));
    return script_.m_ParticleSpritePool.Find(1);
  }
  // Steps until a particle was added, and gives it as it was emitted.
  static CGameScript_ParticleSpriteTask::Particle NextNew(CGameScript_ParticleSpriteTask* field) {
    for (int i = 0; i < 200000; ++i) {
      // A particle is noticed by the list growing. If one leaves in the same update as another
      // arrives, the size stays equal and the new one is passed over, which does no harm here.
      const std::size_t before = field->GetParticles().size();
      field->Update();
      if (field->GetParticles().size() > before) {
        auto p = field->GetParticles().back();
        // The update that adds a particle also moves it once, so one step is taken back to get the
        // starting point.
        p.x -= p.vx;
        p.y -= p.vy;
        return p;
      }
    }
    ADD_FAILURE() << "no particle emitted";
    return {};
  }
};

TEST_F(ParticleTest, TheAngleDecidesWhereParticlesStartAndWhichWayTheyMove) {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  struct Case {
    int angle;
    const char* side;
  };
  for (const Case& c : {Case{90, "below"}, Case{270, "above"}, Case{45, "left"}, Case{0, "left"},
                        Case{180, "right"}, Case{360, "left"}}) {
    SCOPED_TRACE(c.angle);
    auto* field = Load(c.angle, 6, 3);
    for (int n = 0; n < 5; ++n) {
      const auto p = NextNew(field);
      // Pictures differ in size by kind, and a particle from the left or from above starts exactly
      // its own width or height outside the screen, out of sight.
      const SIZE size = field->GetTexture(p.kind)->GetSize();
      const std::string side = c.side;
      if (side == "below") {
        EXPECT_FLOAT_EQ(p.y, H);
        EXPECT_LT(p.vy, 0.0f);
        // The starting points spread over twice the screen's width, half a screen beyond either
        // end.
        EXPECT_GE(p.x, -W / 2);
        EXPECT_LT(p.x, 1.5f * W);
      } else if (side == "above") {
        EXPECT_FLOAT_EQ(p.y, static_cast<float>(-size.cy));
        EXPECT_GT(p.vy, 0.0f);
      } else if (side == "left") {
        EXPECT_FLOAT_EQ(p.x, static_cast<float>(-size.cx));
        EXPECT_GT(p.vx, 0.0f);
        EXPECT_GE(p.y, -H / 2);
        EXPECT_LT(p.y, 1.5f * H);
      } else {
        EXPECT_FLOAT_EQ(p.x, W);
        EXPECT_LT(p.vx, 0.0f);
      }
    }
  }
  // 45 degrees moves up and right alike.
  auto* field = Load(45, 6, 3);
  const auto p = NextNew(field);
  // Screen y grows downward, so moving up means a negative vy. The tolerance is a tenth of the
  // sideways speed.
  EXPECT_NEAR(p.vx, -p.vy, 0.1f * std::fabs(p.vx));
}

TEST_F(ParticleTest, SpeedScalesWithTheKindAndANegativeSpeedIsStill) {
  // Kind 0 moves fastest and kind 4 slowest: at a base speed of 30 they go 36 and 24 per update.
  const float factor[5] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f};
  auto* field = Load(0, 30, 3);
  std::set<int> kinds;
  for (int n = 0; n < 40; ++n) {
    const auto p = NextNew(field);
    kinds.insert(p.kind);
    // Dividing the kind's factor out again leaves the base speed, which varies a little around the
    // 30 asked for and must stay within 29 to 31.9.
    const float base = std::hypot(p.vx, p.vy) / factor[p.kind];
    EXPECT_GE(base, 29.0f - 1e-3f) << p.kind;
    EXPECT_LE(base, 31.9f + 1e-3f) << p.kind;
  }
  EXPECT_EQ(kinds.size(), 5u);

  // A speed below zero is taken as zero and does not turn the direction round.
  field = Load(90, -50, 3);
  const auto still = NextNew(field);
  EXPECT_EQ(still.vx, 0.0f);
  EXPECT_EQ(still.vy, 0.0f);
}

TEST_F(ParticleTest, EmitterCountsBoundTheFieldAndMissingPicturesEmitNothing) {
  // Without emitters nothing may appear, however long the field runs.
  auto* none = Load(90, 6, 0);
  for (int i = 0; i < 5000; ++i) none->Update();
  EXPECT_TRUE(none->GetParticles().empty());

  auto* blank = Load(90, 6, 3, "missing");
  for (int i = 0; i < 20000; ++i) blank->Update();
  EXPECT_TRUE(blank->GetParticles().empty());

  // Still particles never leave: the field fills up to its ceiling.
  auto* full = Load(0, 0, 3);
  std::size_t most = 0;
  for (int i = 0; i < 100000; ++i) {
    full->Update();
    // The largest size over all the updates is kept, so a field that went past its ceiling for a
    // moment would be caught too.
    most = std::max(most, full->GetParticles().size());
  }
  EXPECT_EQ(most, 60u);

  // Only some kinds present: every particle takes one of them.
  ASSERT_TRUE(script_.LoadParticleSprite(1, "none.bmp", "p1.bmp", "none.bmp", "none.bmp", "p4.bmp", 0, 0, 3));
  auto* some = script_.m_ParticleSpritePool.Find(1);
  for (int i = 0; i < 20000; ++i) some->Update();
  // Without this check an empty field would pass the loop below with nothing examined.
  ASSERT_FALSE(some->GetParticles().empty());
  for (const auto& p : some->GetParticles()) EXPECT_TRUE(p.kind == 1 || p.kind == 4) << p.kind;
}

TEST_F(ParticleTest, ParticlesAddToThePictureBehind) {
  WriteSolid("grey.bmp", width_, height_, 0xFF404040u);
  // Number 100 is higher than the field's 1, so the grey picture is drawn first and the particles
  // land on top of it.
  ASSERT_TRUE(script_.LoadSprite(100, "grey.bmp", false));
  script_.m_SpritePool.Find(100)->m_bLinear = false;
  auto* field = Load(0, 2, 3);
  // A particle whole on the screen and clear of the others, its middle.
  auto alone = [&]() -> std::optional<POINT> {
    const auto& ps = field->GetParticles();
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const SIZE s = field->GetTexture(ps[i].kind)->GetSize();
      if (ps[i].x < 1 || ps[i].y < 1 || ps[i].x + s.cx > width_ - 1 || ps[i].y + s.cy > height_ - 1) continue;
      bool clear = true;
      // The largest picture is 6 by 7, so a neighbour whose corner is at least 8 columns or 9 rows
      // away cannot touch this one. Overlapping particles would add up and blur what one of them
      // does.
      for (std::size_t j = 0; j < ps.size(); ++j)
        if (j != i && std::fabs(ps[j].x - ps[i].x) < 8 && std::fabs(ps[j].y - ps[i].y) < 9) clear = false;
      if (clear) return POINT{static_cast<int>(ps[i].x) + s.cx / 2, static_cast<int>(ps[i].y) + s.cy / 2};
    }
    return std::nullopt;
  };
  std::optional<POINT> at;
  // The assignment in the condition stops the loop at the first update that leaves some particle
  // alone, before it can move on.
  for (int i = 0; i < 100000 && !(at = alone()); ++i) field->Update();
  ASSERT_TRUE(at);
  DrawScript();
  // The dark particle brightens the grey; drawn normally it would darken it.
  const std::uint32_t pixel = BackPixel(at->x, at->y);
  // The particle's 0x20 is added to the grey's 0x40, so the sum can reach 0x60 and has to be above
  // 0x40.
  EXPECT_GT(pixel & 0xFFu, 0x40u);
  // Blue repeated in all three channels, for example 0x606060: the result must still be a pure
  // grey.
  EXPECT_EQ(pixel, (pixel & 0xFFu) * 0x010101u);
}

TEST_F(ParticleTest, AReleasedFieldIsGoneFromLookupsAndTheFlush) {
  auto* field = Load(0, 2, 3);
  ASSERT_NE(field, nullptr);
  // Taken before the release, since the field can no longer be looked up afterwards. Each kind has
  // a file of its own here, so the texture has just this one user.
  auto* texture = field->GetTexture(0);
  script_._ReleaseTaskById(1);
  EXPECT_EQ(script_.m_ParticleSpritePool.Find(1), nullptr);
  EXPECT_EQ(pool_.GetReferenceCount(texture), 1);
  script_.Update();
  EXPECT_TRUE(script_.m_ParticleSpritePool.GetEntries().empty());
  EXPECT_EQ(pool_.GetReferenceCount(texture), 0);
}

// ---- pictures set aside while the script is suspended --------------------------------------------

// Suspended under the scene it called, a script sets aside the pooled
// pictures of every kind of object, a released one the flush has not
// deleted yet included: alone in the pool, they give up their device data,
// and the resume brings them back.
TEST_F(GameScriptTest, ASuspendedScriptSetsAsideThePicturesOfEveryKindOfObject) {
  // The order matters: pictures is filled in the same order below, and the checks pair the two
  // lists by index.
  const std::vector<std::string> files = {"sprite.bmp", "divided.bmp", "button.bmp", "kind0.bmp", "kind1.bmp",
                                          "kind2.bmp",  "kind3.bmp",   "kind4.bmp",  "released.bmp"};
  for (const std::string& file : files) WriteSolid(file, 8, 8, 0xFF406080u);
  ASSERT_TRUE(script_.LoadSprite(1, "sprite.bmp", false));
  ASSERT_TRUE(script_.LoadDivideSprite(2, "divided.bmp", false, 2, 2));
  ASSERT_TRUE(script_.LoadButtonSprite(3, 0, "button.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
  ASSERT_TRUE(script_.LoadParticleSprite(4, files[3], files[4], files[5], files[6], files[7], 0, 2, 3));
  ASSERT_TRUE(script_.LoadSprite(5, "released.bmp", false));
  std::vector<VeskGameSDK4th::Base::Graphics::ITexture*> pictures = {
      script_.m_SpritePool.Find(1)->GetTexture(), script_.m_DivideSpritePool.Find(2)->GetTexture(),
      script_.m_ButtonSpritePool.Find(3)->GetTexture()};
  for (int kind = 0; kind < CGameScript_ParticleSpriteTask::kKinds; ++kind)
    pictures.push_back(script_.m_ParticleSpritePool.Find(4)->GetTexture(kind));
  pictures.push_back(script_.m_SpritePool.Find(5)->GetTexture());
  ASSERT_EQ(pictures.size(), files.size());
  // No update follows before the suspend, so the released sprite still holds its picture and has
  // to be reached as well.
  script_._ReleaseTaskById(5);

  script_.Suspend();
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_FALSE(pictures[i]->IsCreated()) << files[i];
  script_.Resume();
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(pictures[i]->IsCreated()) << files[i];
}

// A script deleted while suspended (the scenes' history cleared, a load)
// gives its uses back as its objects go, loading nothing for that, however
// many of its objects share a picture; what a running script shows stays.
TEST_F(GameScriptTest, AScriptDeletedWhileSuspendedGivesItsPicturesBackWithoutLoadingThem) {
  WriteSolid("twice.bmp", 8, 8, 0xFF406080u);
  WriteSolid("shared.bmp", 8, 8, 0xFF804020u);
  // A second script of its own, so that it can be deleted while script_ stays alive on the same
  // texture pool.
  auto script = std::make_unique<CGameScript>();
  script->m_pTexturePool = &pool_;
  script->m_pConfigData = &config_;
  ASSERT_TRUE(script->LoadSprite(1, "twice.bmp", false));
  ASSERT_TRUE(script->LoadSprite(2, "twice.bmp", false));
  const std::string shared = "shared.bmp";
  // One field with five kinds takes five uses of the same picture, and all five must be given
  // back.
  ASSERT_TRUE(script->LoadParticleSprite(3, shared, shared, shared, shared, shared, 0, 2, 3));
  ASSERT_TRUE(script_.LoadSprite(1, shared, false));
  auto* twice = script->m_SpritePool.Find(1)->GetTexture();
  auto* running = script_.m_SpritePool.Find(1)->GetTexture();
  script->Suspend();
  EXPECT_FALSE(twice->IsCreated());
  // The running script still uses this picture, so the suspended one may not take its device data
  // away.
  EXPECT_TRUE(running->IsCreated());

  platform::D3DStartRecording();
  script.reset();
  platform::D3DStopRecording();
  EXPECT_TRUE(Calls("CreateTexture").empty()) << "a picture was loaded to be given back";
  // Two sprites used this picture, so both uses must be gone. The shared one loses the five uses
  // of the particle field and keeps the one of script_.
  EXPECT_EQ(pool_.GetReferenceCount(twice), 0);
  EXPECT_EQ(pool_.GetReferenceCount(running), 1);
  EXPECT_TRUE(running->IsCreated());
}

// ---- sounds -------------------------------------------------------------------------------------

TEST_F(GameScriptTest, TheSoundLevelIsItsOwnVolumeScaledByItsGroup) {
  folder_.WriteBytes("s.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 441))));
  ASSERT_TRUE(script_.LoadSound(1, "s.wav", VeskGameSDK4th::Base::kSoundGroupEffect));
  // Group 7 is none of the groups with a volume setting, so its sound must keep its own level
  // throughout.
  ASSERT_TRUE(script_.LoadSound(2, "s.wav", 7));
  ASSERT_TRUE(script_.LoadSound(3, "s.wav", VeskGameSDK4th::Base::kSoundGroupMusic));
  auto* effect = script_.m_SoundPool.Find(CGameScript::SoundKey(1));
  auto* loose = script_.m_SoundPool.Find(CGameScript::SoundKey(2));
  auto* music = script_.m_SoundPool.Find(CGameScript::SoundKey(3));
  EXPECT_EQ(effect->m_Sound.GetVolumeLevel(), 1000);

  script_.SetEffectVolume(600);
  effect->SetVolumeLevel(500);
  // The sound's own 500 times the group's 600 out of 1000 gives 300. With the group at 200 it
  // becomes 100, worked out from the sound's own level and not from the 300 before.
  EXPECT_EQ(effect->m_Sound.GetVolumeLevel(), 300);
  script_.SetEffectVolume(200);
  EXPECT_EQ(effect->m_Sound.GetVolumeLevel(), 100);
  // A change of the effect volume must not reach the music group.
  EXPECT_EQ(music->m_Sound.GetVolumeLevel(), 1000);
  script_.SetMusicVolume(100);
  script_.SetVoiceVolume(100);
  EXPECT_EQ(music->m_Sound.GetVolumeLevel(), 100);
  EXPECT_EQ(loose->m_Sound.GetVolumeLevel(), 1000);
}

// ---- counters -----------------------------------------------------------------------------------

TEST(GameScriptCounters, AnIdHoldsOneCounterAndReleasingDropsIt) {
  CGameScript script;
  // The script takes ownership below; this plain pointer stays only for comparing.
  auto* first = new VeskGameSDK4th::Base::CLinearCounter;
  script._AddCounter(1, std::unique_ptr<VeskGameSDK4th::Base::ICounter>(first));
  script._AddCounter(2, std::make_unique<VeskGameSDK4th::Base::CLinearCounter>());
  EXPECT_EQ(script._FindCounter(1), first);
  // The new counter is built while the old one still lives, so it cannot have the same address,
  // and a differing pointer does prove the replacement.
  script._AddCounter(1, std::make_unique<VeskGameSDK4th::Base::CQuadraticCounter>());
  EXPECT_NE(script._FindCounter(1), first);
  // Three counters were added but only ids 1 and 2 are held, so the replaced one left no entry
  // behind.
  EXPECT_EQ(script.m_Counters.size(), 2u);
  script._RemoveCounter(1);
  EXPECT_EQ(script._FindCounter(1), nullptr);
  EXPECT_NE(script._FindCounter(2), nullptr);
  script._ReleaseAllCounter();
  EXPECT_EQ(script._FindCounter(2), nullptr);
}

}  // namespace
