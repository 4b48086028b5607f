// The slash effects: the five sequences frame by frame, their sounds, flashes
// and shakes, the sparks, and the slash layer in the CG manager.
#include "talk/cg/talk_cg_image_zangeki.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/time.h"
#include "sound/direct_sound.h"
#include "talk/cg/talk_cg_image_zangeki_sequences.h"
#include "talk/config_slots.h"
#include "talk_cg_test_support.h"
#include "writers/audio_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::CDirectSoundManager;
using VeskGameSDK4th::GameLibrary::CSparkTexture;
using VeskGameSDK4th::GameLibrary::CTalkCgImageZangeki;
using VeskGameSDK4th::GameLibrary::CZangeki1;
using VeskGameSDK4th::GameLibrary::CZangeki2;
using VeskGameSDK4th::GameLibrary::CZangeki4;
using VeskGameSDK4th::GameLibrary::CZangekiBase;

// Runs slash layers one Update() at a time and reads their state back from the sequence inside:
// step, flash, wait, shake, started sounds and pictures. SetUp() writes a short tone for each of
// these sound names and slash pictures in different colours, so Create() finds its files and a
// pixel tells which picture was drawn. Layer() builds a layer outside the manager; the last test
// also goes through LoadZangeki(). Update() advances the sequence, and Draw() shows the state it
// has reached.
constexpr const char* kSounds[] = {"se_kin01", "se_kin02", "se_bun01", "se_bun02", "se_nuke25", "se_gusya", "se_bakin"};

class CgZangekiTest : public CgDeviceTest {
 protected:
  void SetUp() override {
    CgDeviceTest::SetUp();
    ASSERT_TRUE(CDirectSoundManager::Initialize(Hwnd()));
    config_.m_Config[kConfigEffectVolume] = 80;
    const auto tone = vesk_test::Tone16(1, 22050, 2205, 440.0, 0.3);
    for (const char* name : kSounds)
      folder_.WriteBytes(std::string("se/") + name + ".ogg", vesk_test::OggVorbisBytes(1, 22050, tone));
    // The slash pictures: red, the others small and grey.
    WriteSolid("zan/zan000-000.bmp", 800, 600, 0xFFFF0000u);
    // The slash picture of kind 4 is green, which tells it from the red one of kind 0 in the wipe
    // test.
    WriteSolid("zan/zan000-004.bmp", 800, 600, 0xFF00FF00u);
    for (const char* name : {"zan005-002", "zan005-000", "zan005-001", "zan007-000", "zan003-000", "zan006-000",
                             "zan006-001", "zan002-000", "zan002-001", "zan002-002", "zan002-003", "zan001-003"})
      WriteSolid(std::string("zanobj/") + name + ".bmp", 16, 16, 0xFF808080u);
  }
  void TearDown() override {
    // Takes the window handle, so it comes before the base class tears the device down.
    CDirectSoundManager::Release(Hwnd());
    CgDeviceTest::TearDown();
  }
  std::unique_ptr<CTalkCgImageZangeki> Layer(int kind, int first, int second) {
    auto layer = std::make_unique<CTalkCgImageZangeki>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Create(kind, first, second));
    return layer;
  }

  platform::dsound::AudioManualPumpScope pump_;
  platform::ManualClockScope clock_{3000};
};

// What one sequence does, update by update (updates counted from 1).
struct Checkpoint {
  // Flash and wait both count down by one per update. Kind 1 has flash 3 and wait 6 after update
  // 11, and flash 0 and wait 3 after update 14.
  int update, step, flash, wait;
};
// A picture's source rectangle and alpha after the update (picture 0 the
// sequence's image, 1 its second image).
struct PictureCheckpoint {
  int update, picture;
  RECT source;
  int alpha;
};
struct SequenceCase {
  int kind, first, second;
  int finishUpdate;                            // the update whose step finishes
  std::vector<std::array<int, 3>> sounds;      // update, slot, percent
  std::vector<Checkpoint> checkpoints;         // state after the update
  std::vector<PictureCheckpoint> pictures = {};
};

// Plays each sequence to its end and compares it with the table. A sequence starts at step 1, and
// its first update already takes it to step 2.
TEST_F(CgZangekiTest, EachSequenceStepsThroughItsTable) {
  const SequenceCase cases[] = {
      {0, 0, 0, 140,
       {{9, 0, 50}, {32, 0, 50}, {53, 0, 50}, {68, 2, 100}, {96, 1, 100}},
       {{1, 2, 0, 0}, {2, 3, 1, 6}, {3, 3, 0, 5}, {9, 4, 0, 14}, {24, 5, 0, 0}, {25, 6, 1, 6}, {32, 7, 0, 12},
        {68, 11, 0, 0}, {77, 12, 0, 0}, {78, 13, 0, 4}, {83, 14, 2, 12}, {96, 15, 3, 12}, {109, 17, 0, 0},
        {139, 18, 0, 0}}},
      {1, 0, 0, 18, {{1, 0, 100}}, {{1, 2, 0, 0}, {10, 3, 0, 0}, {11, 4, 3, 6}, {14, 4, 0, 3}, {17, 4, 0, 0}}},
      {2, 1, 0, 104,
       {{1, 0, 100}, {25, 0, 100}, {49, 0, 100}},
       {{1, 2, 0, 0}, {11, 3, 0, 0}, {12, 4, 3, 12}, {25, 5, 0, 0}, {36, 7, 3, 12}, {49, 8, 0, 0}, {60, 10, 3, 12},
        {73, 11, 0, 0}, {103, 12, 0, 0}}},
      {3, 0, 0, 169,
       {{1, 0, 100}, {30, 1, 100}},
       {{1, 2, 0, 0}, {10, 3, 0, 0}, {11, 4, 0, 4}, {16, 5, 3, 6}, {23, 6, 3, 6}, {30, 8, 0, 10}, {41, 9, 0, 10},
        {52, 10, 0, 10}, {63, 11, 0, 0}, {64, 12, 0, 0}, {148, 13, 0, 0}, {149, 14, 0, 0}, {168, 15, 0, 0}},
       // Zooms: the image from update 65 over 84, the second one from 149
       // over 20; the bottom edge stays.
       {{106, 0, {-25, -37, 825, 600}, 255}, {148, 0, {-50, -75, 850, 600}, 255},
        {158, 1, {-130, -137, 930, 600}, 128}, {158, 0, {-50, -75, 850, 600}, 0},
        {168, 1, {-210, -200, 1010, 600}, 0}}},
      {4, 0, 4, 57,
       {{1, 0, 100}, {18, 2, 100}},
       {{1, 2, 0, 0}, {10, 3, 0, 0}, {11, 4, 3, 6}, {18, 5, 0, 6}, {25, 6, 11, 0}, {26, 8, 10, 0}, {56, 9, 0, 0}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    auto layer = Layer(c.kind, c.first, c.second);
    CZangekiBase* sequence = layer->GetZangeki();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetStep(), 1);
    std::map<int, Checkpoint> checks;
    for (const Checkpoint& p : c.checkpoints) checks[p.update] = p;
    std::vector<std::array<int, 3>> sounds;
    // Entries before this index have been seen. The sequence's list keeps growing, so what lies
    // beyond it was started by the current update.
    std::size_t played = 0;
    int update = 0;
    // The cap ends a sequence that gets stuck; the longest of the five takes 169 updates.
    while (!sequence->IsFinished() && update < 400) {
      ++update;
      layer->Update();
      for (; played < sequence->GetPlayedSounds().size(); ++played) {
        const auto [slot, level] = sequence->GetPlayedSounds()[played];
        // A level of 800 gives 800 * 10 / 80 = 100 percent, and a level of 400 gives 50.
        sounds.push_back({update, slot, level * 10 / 80});  // back to percent of the volume 80
        EXPECT_TRUE(sequence->GetSound(slot).IsPlay()) << update;
      }
      for (const PictureCheckpoint& p : c.pictures) {
        if (p.update != update) continue;
        SCOPED_TRACE(testing::Message() << "update " << update << " picture " << p.picture);
        // Sequence kinds count from 0 and the class names from 1, so kind 3, the one case with
        // picture checkpoints, is a CZangeki4.
        auto* four = dynamic_cast<CZangeki4*>(sequence);
        ASSERT_NE(four, nullptr);
        const auto& picture = p.picture == 0 ? four->GetImage() : four->GetSecondImage();
        // Update 106 is the 42nd of the 84 zoom updates that begin at 65: half of -50 is -25, and
        // half of -75 is -37 with the fraction cut off. Update 158 is the 10th of 20 for the
        // second image, so its left edge is -50 - 160 / 2 = -130.
        const RECT r = picture.GetSourceRect();
        EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<LONG, 4>{p.source.left, p.source.top, p.source.right, p.source.bottom}));
        EXPECT_EQ(picture.GetAlpha(), p.alpha);
      }
      if (auto it = checks.find(update); it != checks.end()) {
        SCOPED_TRACE(testing::Message() << "update " << update);
        EXPECT_EQ(sequence->GetStep(), it->second.step);
        EXPECT_EQ(sequence->GetFlash(), it->second.flash);
        EXPECT_EQ(sequence->GetWait(), it->second.wait);
      }
    }
    EXPECT_EQ(update, c.finishUpdate);
    EXPECT_EQ(sounds, c.sounds);
    // A finished sequence stays as it is.
    layer->Update();
    EXPECT_TRUE(sequence->IsFinished());
  }
}

TEST_F(CgZangekiTest, ShakesSwingAndDieAwayOrHoldSteady) {
  // Kind 1 shakes with the dying swing from its first update; kind 4 holds
  // the steady one from update 26.
  auto layer = Layer(1, 0, 0);
  // The swing turns back and forth over eight updates and loses strength: -27 at the third update,
  // 23 at the seventh.
  const int dying[] = {0, -20, -27, -19, 0, 16, 23, 15};
  for (int i = 0; i < 8; ++i) {
    layer->Update();
    EXPECT_EQ(layer->GetZangeki()->GetShakeOffset().x, dying[i]) << i + 1;
    EXPECT_EQ(layer->GetZangeki()->GetShakeOffset().y, 0);
  }
  auto steady = Layer(4, 0, 0);
  for (int i = 0; i < 25; ++i) steady->Update();
  // No loss here: -20 at update 29 and 20 at update 33, and the value 14 returns after eight
  // updates. The 25 updates before place the first entry at update 26.
  const int swing[] = {14, 0, -15, -20, -15, 0, 14, 20, 14};
  for (int i = 0; i < 9; ++i) {
    steady->Update();
    EXPECT_EQ(steady->GetZangeki()->GetShakeMode(), 2);
    EXPECT_EQ(steady->GetZangeki()->GetShakeOffset().x, swing[i]) << i + 26;
  }
}

TEST_F(CgZangekiTest, AFlashHidesTheDrawingWhileTheStepsGoOn) {
  auto layer = Layer(1, 0, 0);
  layer->Update();
  // The wipe downwards: 60 rows of the slash picture over black.
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(5, 30), kRed, 2)) << std::hex << BackPixel(5, 30);
  EXPECT_TRUE(Near(BackPixel(5, 90), 0, 2)) << std::hex << BackPixel(5, 90);
  // Brings the total to 11, the update at which the table gives step 4, flash 3 and wait 6.
  for (int i = 1; i < 11; ++i) layer->Update();
  for (int flash : {3, 2, 1}) {
    EXPECT_EQ(layer->GetZangeki()->GetFlash(), flash);
    InScene([&] { layer->Draw(); });
    EXPECT_TRUE(Near(BackPixel(5, 90), 0xFFFFFF, 0));
    EXPECT_TRUE(Near(BackPixel(150, 110), 0xFFFFFF, 0));
    const int wait = layer->GetZangeki()->GetWait();
    // The wait runs on under the flash, from 6 down to 3 over the three frames.
    layer->Update();
    EXPECT_EQ(layer->GetZangeki()->GetWait(), wait - 1);
  }
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(5, 90), kRed, 2));
  // Kind 10 wipes in from the left, 80 columns a frame; kind 4 from the
  // bottom, so the top rows come last.
  WriteSolid("zan/zan004-000.bmp", 800, 600, 0xFF0000FFu);
  auto left = Layer(1, 0, 10);
  left->Update();
  InScene([&] { left->Draw(); });
  EXPECT_TRUE(Near(BackPixel(75, 100), kBlue, 2));
  EXPECT_EQ(BackPixel(85, 100), 0u);
  auto up = Layer(1, 0, 4);
  // Nine updates uncover 9 * 60 = 540 rows from the bottom of 600, so row 55 is still black and
  // row 65 is drawn.
  for (int i = 0; i < 9; ++i) up->Update();
  InScene([&] { up->Draw(); });
  // The picture also swings right with the shake.
  EXPECT_EQ(BackPixel(40, 55), 0u);
  EXPECT_TRUE(Near(BackPixel(40, 65), kGreen, 2)) << std::hex << BackPixel(40, 65);
}

TEST_F(CgZangekiTest, SparksFadeOverThirtyFramesAndGoAfterThirtyFive) {
  CSparkTexture spark;
  spark.Setup(800, 600);
  spark.Burst(100, 60);
  ASSERT_EQ(spark.GetBursts().size(), 1u);
  // The burst is 16 pixels square and centred on the point: 100 - 8 = 92 and 60 - 8 = 52.
  const RECT rect = spark.GetBursts().front().rect;
  EXPECT_EQ(rect.left, 92);
  EXPECT_EQ(rect.top, 52);
  EXPECT_EQ(rect.right, 108);
  EXPECT_EQ(rect.bottom, 68);
  EXPECT_EQ(spark.GetBursts().front().fade.GetValue(), 256);
  for (int frame = 1; frame <= 35; ++frame) {
    InScene([&] { spark.Draw(); });
    if (frame == 1) {
      EXPECT_NE(BackPixel(100, 60), 0u);
    }
    spark.Update();
    // At fade 0 the burst is still listed; it is dropped five updates later.
    if (frame == 30) {
      ASSERT_EQ(spark.GetBursts().size(), 1u);
      EXPECT_EQ(spark.GetBursts().front().fade.GetValue(), 0);
    }
    EXPECT_EQ(spark.GetBursts().size(), frame < 35 ? 1u : 0u) << frame;
  }
}

TEST_F(CgZangekiTest, TheFirstSequenceBurstsSparksAtItsCuts) {
  auto layer = Layer(0, 0, 0);
  auto* sequence = dynamic_cast<CZangeki1*>(layer->GetZangeki());
  ASSERT_NE(sequence, nullptr);
  for (int i = 0; i < 9; ++i) layer->Update();
  ASSERT_EQ(sequence->GetSpark().GetBursts().size(), 1u);
  EXPECT_EQ(sequence->GetSpark().GetBursts().front().rect.left, 192);
  EXPECT_EQ(sequence->GetImage(0).GetAlpha(), 255);
  EXPECT_EQ(sequence->GetImage(3).GetAlpha(), 0);
  // These bring the count to 43. The burst made at update 9 lives through the next 34, so it is
  // still listed here and goes at 9 + 35 = 44.
  for (int i = 9; i < 43; ++i) layer->Update();
  EXPECT_EQ(sequence->GetSpark().GetBursts().size(), 2u);
  layer->Update();  // the first burst has lived its 35 frames
  EXPECT_EQ(sequence->GetSpark().GetBursts().size(), 1u);
}

TEST_F(CgZangekiTest, EffectVolumeZeroPlaysSilently) {
  config_.m_Config[kConfigEffectVolume] = 0;
  auto layer = Layer(1, 1, 0);
  layer->Update();
  CZangekiBase* sequence = layer->GetZangeki();
  ASSERT_EQ(sequence->GetPlayedSounds().size(), 1u);
  EXPECT_EQ(sequence->GetPlayedSounds()[0].second, 0);
  // Volume 0 lowers the level but does not skip the sound, which is started and logged all the
  // same.
  EXPECT_TRUE(sequence->GetSound(0).IsPlay());
  EXPECT_EQ(sequence->GetSound(0).GetVolumeLevel(), 0);
}

TEST_F(CgZangekiTest, KindsOutsideTheTablesFailOrRunWithoutAPicture) {
  CTalkCgImageZangeki layer;
  layer.SetConfig(&config_);
  // Five sequences exist, kinds 0 to 4, so -1 and 5 are the nearest values outside on either side.
  for (int kind : {-1, 5}) EXPECT_FALSE(layer.Create(kind, 0, 0)) << kind;
  EXPECT_EQ(layer.GetZangeki(), nullptr);
  EXPECT_FALSE(Manager().LoadZangeki(5, 0, 0));
  Manager().Update();
  EXPECT_EQ(Manager().GetLayer(CTalkCgImageManager::kZangekiLayer), nullptr);

  // A picture kind past the 12 of the table: no picture, the steps of kind 0.
  for (int second : {12, -3}) {
    auto slash = Layer(1, 0, second);
    auto* sequence = dynamic_cast<CZangeki2*>(slash->GetZangeki());
    ASSERT_NE(sequence, nullptr);
    // The texture object exists but holds no picture, and the draw after each update below has to
    // cope with that.
    EXPECT_FALSE(sequence->GetImage().GetTexture()->IsCreated());
    int updates = 0;
    while (!sequence->IsFinished() && updates < 100) {
      ++updates;
      slash->Update();
      InScene([&] { slash->Draw(); });
    }
    // Same length as kind 1 in the step table: the missing picture does not alter the timing.
    EXPECT_EQ(updates, 18);
  }

  ASSERT_TRUE(Manager().LoadZangeki(2, 0, 0));
  Manager().Update();
  ITalkCgImageTaskBase* made = Manager().GetLayer(CTalkCgImageManager::kZangekiLayer);
  ASSERT_NE(made, nullptr);
  // 12 is the kind of the layer, not the sequence kind 2 handed to LoadZangeki().
  EXPECT_EQ(made->GetKind(), 12);
}

}  // namespace
}  // namespace cg_test
