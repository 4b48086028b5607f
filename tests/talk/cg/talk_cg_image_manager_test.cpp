// The CG manager: layer numbers and task ids, records, preloads with and
// without the loader thread, transitions and motion blur with effects off,
// shakes, saving and restoring, thumbnails.
#include "talk/cg/talk_cg_image_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/matrix.h"
#include "talk_cg_test_support.h"
#include "talk/talk_test_support.h"

namespace cg_test {
namespace {

using GraphicsData = TalkCgImageManagerData::GraphicsData;

// Sorted, so the tests compare which ids exist and do not depend on the order in which the task
// control holds them.
std::vector<int> TaskIds(CTalkCgImageManager& m) {
  std::vector<int> ids;
  auto& tasks = m.GetTaskControl();
  for (int i = 0; i < tasks.GetTaskCount(); ++i) ids.push_back(tasks.GetTaskIdAt(i));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Left in record order on purpose: the tests check that a reloaded layer's record moves to the
// end.
std::vector<int> RecordIds(CTalkCgImageManager& m) {
  std::vector<int> ids;
  for (const GraphicsData& g : m.GetData().m_GraphicsData) ids.push_back(g.m_Id);
  return ids;
}

// Gives each test two 10 x 10 pictures, a.bmp in red and b.bmp in green, so one pixel tells which
// of them was drawn.
class CgManagerTest : public CgDeviceTest {
 protected:
  void SetUp() override {
    CgDeviceTest::SetUp();
    WriteSolid("a.bmp", 10, 10, 0xFFFF0000u);
    WriteSolid("b.bmp", 10, 10, 0xFF00FF00u);
  }
};

// A layer's current task has twice its number as id: layer 5 is task 10, layer 3 is task 6.
// Loading layer 5 again drops its first record and appends a new one, so the record order goes
// from {5, 3} to {3, 5}.
TEST_F(CgManagerTest, ReplacingALayerRenumbersTheOldTaskAndAppendsOneRecord) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadImage(5, true, "a.bmp"));
  ASSERT_TRUE(m.LoadColor(3, true, 0xFF0000FFu, 4, 4));
  ASSERT_TRUE(m.LoadImage(5, true, "b.bmp"));
  EXPECT_EQ(TaskIds(m), (std::vector<int>{6, 10}));
  EXPECT_EQ(RecordIds(m), (std::vector<int>{3, 5}));
  EXPECT_EQ(m.GetData().m_GraphicsData.back().m_FileName, "b.bmp");
  EXPECT_EQ(m.GetLayer(5)->GetKind(), 0);
  EXPECT_EQ(m.GetLayer(3)->GetKind(), 3);

  // Deferred: the old layer leaves the numbers at once but keeps drawing
  // until the next transition, which brings the new one in.
  ASSERT_TRUE(m.LoadColor(1, true, 0xFFFF0000u, 10, 10));
  ITalkCgImageTaskBase* incoming = nullptr;
  // With false as second argument the record and GetLayer switch to the green layer at once, while
  // the screen keeps the red one.
  ASSERT_TRUE(m.LoadColor(1, false, 0xFF00FF00u, 10, 10));
  incoming = m.GetLayer(1);
  ASSERT_NE(incoming, nullptr);
  EXPECT_EQ(RecordIds(m), (std::vector<int>{3, 5, 1}));
  InScene([&] { m.Draw(); });
  EXPECT_EQ(BackPixel(5, 5), kRed);
  // This transition needs a single update to finish, and that update is what swaps the layers on
  // the screen.
  ASSERT_TRUE(m.BeginTransition(0, 0));
  m.Update();
  EXPECT_FALSE(m.IsInTransition());
  InScene([&] { m.Draw(); });
  EXPECT_EQ(BackPixel(5, 5), kGreen);
  EXPECT_EQ(m.GetLayer(1), incoming);
  EXPECT_EQ(TaskIds(m), (std::vector<int>{2, 6, 10}));
}

// The failed load does not fall back to the picture that layer 5 had before: both the old layer
// and its record are gone.
TEST_F(CgManagerTest, AFailedLoadLeavesNoLayerAndNoRecord) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadImage(5, true, "a.bmp"));
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(m.LoadImage(5, true, "missing.bmp"));
  EXPECT_TRUE(trace.Contains("画像ロード失敗:missing.bmp"));
  EXPECT_EQ(m.GetLayer(5), nullptr);
  EXPECT_TRUE(RecordIds(m).empty());
  // A noise layer without its picture fails too (no failure message for it).
  EXPECT_FALSE(m.LoadNoise(6, true, 10, 10));
  EXPECT_EQ(m.GetLayer(6), nullptr);
  EXPECT_TRUE(RecordIds(m).empty());
}

// Ids are twice the layer number, so 1 << 30 would need 2^31, one more than an int holds. -(1 <<
// 30) is refused as well, although -2^31 would fit, which leaves the same limit on both sides: (1
// << 30) - 1 gives id 2147483646 and is the last one accepted.
TEST_F(CgManagerTest, LayerNumbersWhoseTaskIdsOverflowAreRefused) {
  CTalkCgImageManager& m = Manager();
  for (int n : {1 << 30, -(1 << 30), 0x7FFFFFFF, static_cast<int>(0x80000000u)}) {
    SCOPED_TRACE(n);
    vesk_test::TraceCapture trace;
    EXPECT_FALSE(m.LoadColor(n, true, 0xFFFFFFFFu, 1, 1));
    EXPECT_FALSE(trace.Lines().empty());
    EXPECT_EQ(m.GetLayer(n), nullptr);
    // Calls on a refused number must be harmless: the setter and the delete do nothing, and the
    // getter answers 0.
    m.SetPosition(n, 1, 1);
    EXPECT_EQ(m.GetPosition(n).x, 0);
    m.DeleteLayer(n, false);
  }
  EXPECT_TRUE(m.LoadColor((1 << 30) - 1, true, 0xFFFFFFFFu, 1, 1));
  EXPECT_TRUE(m.LoadColor(-(1 << 30) + 1, true, 0xFFFFFFFFu, 1, 1));
  EXPECT_TRUE(RecordIds(m).size() == 2);
}

// PreLoadImage only queues a request, so it returns true even for a missing file. The loader later
// drops requests whose picture cannot be built, and the second request for a.bmp adds no entry,
// which leaves one entry out of four calls.
TEST_F(CgManagerTest, TheLoaderBuildsPreloadsThatTheLoadThenTakes) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.HasLoader());
  EXPECT_TRUE(m.PreLoadImage("a.bmp"));
  EXPECT_TRUE(m.PreLoadImage("a.bmp"));
  EXPECT_TRUE(m.PreLoadImage("missing.bmp"));
  EXPECT_TRUE(m.PreLoadNoise(4, 4));  // its picture is missing: dropped
  // The list may be inspected only after the loader has finished; before that, entries could still
  // lack their object or be about to be dropped.
  ASSERT_TRUE(m.WaitPreLoadForTest(10000));
  auto list = m.GetPreLoadList();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_NE(list.front().object, nullptr);
  EXPECT_EQ(list.front().request.m_FileName, "a.bmp");
  // Kept to compare addresses: the load must hand over this very object, not an equal one.
  ITalkCgImageTaskBase* built = list.front().object;

  // The load takes the built object; the file is not read again.
  std::filesystem::remove(folder_.Native("a.bmp"));
  std::filesystem::remove(folder_.Native("a.alp"));
  ASSERT_TRUE(m.LoadImage(7, true, "a.bmp"));
  EXPECT_EQ(m.GetLayer(7), built);
  EXPECT_TRUE(m.GetPreLoadList().empty());

  // Pictures built on the loader draw as those built here.
  WriteSolid("c.bmp", 10, 10, 0x80336699u);
  m.PreLoadImage("c.bmp");
  ASSERT_TRUE(m.WaitPreLoadForTest(10000));
  ASSERT_TRUE(m.LoadImage(8, true, "c.bmp"));
  m.FinishFadeIn(8);
  // Moves the 10 x 10 picture to x 20 to 29, so that the pixel read at (25, 5) lies inside it.
  m.SetPosition(8, 20, 0);
  InScene([&] { m.GetLayer(8)->Draw(); });
  const std::uint32_t fromLoader = BackPixel(25, 5);
  // A separate pool keeps the second manager from picking up the texture the loader built, so its
  // picture really is made on this thread. The pool is declared first because it must outlive the
  // manager that uses it.
  CTexturePool ownPool;
  CTalkCgImageManager here(&config_, &ownPool);
  ASSERT_TRUE(here.LoadImage(8, true, "c.bmp"));
  here.FinishFadeIn(8);
  here.SetPosition(8, 20, 0);
  InScene([&] { here.GetLayer(8)->Draw(); });
  EXPECT_EQ(BackPixel(25, 5), fromLoader);
  // Without this check, two pictures that both failed to draw would count as equal.
  EXPECT_NE(fromLoader, 0u);
}

// There is nothing to compare here; the test passes if each manager goes away without a crash or a
// hang. Each is destroyed right after queueing, when the loader may be idle, in the middle of a
// picture or done.
TEST_F(CgManagerTest, DestroyingTheManagerWithPendingPreloadsIsClean) {
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<CTalkCgImageManager>(&config_, &pool_);
    m->PreLoadImage("a.bmp");
    m->PreLoadImage("b.bmp");
    m->PreLoadImage("missing.bmp");
    m->PreLoadSand(1, 2, 3);
  }
}

class CgManagerNoLoaderTest : public CgManagerTest {
 protected:
  // Set in the constructor, which runs before SetUp, so the flag is in place before any test code
  // asks for the manager.
  CgManagerNoLoaderTest() { smallMemory_ = true; }
};

// With no loader thread a request just waits in the list with a null object. LoadImage must remove
// it and build the picture itself, otherwise the stale entry would stay behind.
TEST_F(CgManagerNoLoaderTest, WithoutTheLoaderTheLoadDropsTheRequestAndBuildsItself) {
  CTalkCgImageManager& m = Manager();
  EXPECT_FALSE(m.HasLoader());
  m.PreLoadImage("a.bmp");
  ASSERT_EQ(m.GetPreLoadList().size(), 1u);
  EXPECT_EQ(m.GetPreLoadList().front().object, nullptr);
  ASSERT_TRUE(m.LoadImage(1, true, "a.bmp"));
  EXPECT_NE(m.GetLayer(1), nullptr);
  EXPECT_TRUE(m.GetPreLoadList().empty());
}

// The effects setting is looked at when the blur is queried, not only when it starts: IsMotionBlur
// needs both the recorded flag and effects switched on. The record keeps the wish, so switching
// effects on again brings the blur back without another StartMotionBlur.
TEST_F(CgManagerTest, EffectsOffCutsTransitionsAndOnlyRecordsMotionBlur) {
  CTalkCgImageManager& m = Manager();
  SetEffects(false);
  ASSERT_TRUE(m.BeginTransition(1, 30));
  // With effects off a single update ends a transition that was asked to take 30; with effects on
  // the same call is still running after one update.
  m.Update();
  EXPECT_FALSE(m.IsInTransition());
  SetEffects(true);
  ASSERT_TRUE(m.BeginTransition(1, 30));
  m.Update();
  EXPECT_TRUE(m.IsInTransition());
  m.EndTransition();

  SetEffects(false);
  EXPECT_TRUE(m.StartMotionBlur(100));
  EXPECT_FALSE(m.IsMotionBlur());
  EXPECT_TRUE(m.GetData().m_IsMotionBlur);
  SetEffects(true);
  EXPECT_TRUE(m.IsMotionBlur());
  SetEffects(false);
  EXPECT_FALSE(m.IsMotionBlur());
  EXPECT_TRUE(m.GetData().m_IsMotionBlur);
  m.StopMotionBlur();
  EXPECT_FALSE(m.GetData().m_IsMotionBlur);
}

// x offsets of n updates.
std::vector<int> ShakeX(CTalkCgImageManager& m, int n) {
  // Each offset is read after its update, so element i belongs to update i + 1 since the call.
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) {
    m.Update();
    xs.push_back(m.GetShakeOffset().x);
  }
  return xs;
}

// Goes through a plain alternating shake, a periodic one that can stop at its cycle end, and one
// that dies out by itself. A new BeginShake replaces the running shake and starts again from its
// first frame.
TEST_F(CgManagerTest, ShakeKinds) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadColor(1, true, 0xFFFFFFFFu, 1, 1));
  m.BeginShake(0, 0);
  EXPECT_EQ(ShakeX(m, 4), (std::vector<int>{2, -2, 2, -2}));
  EXPECT_EQ(m.GetLayer(1)->GetShakeOffset().x, 0);  // colour layers keep none

  // Kind 2: a sine of amplitude 32 over 16 frames.
  m.BeginShake(2, 0);
  // Two full cycles of 16 frames: the peak of 32 comes a quarter cycle in, at index 4, and the
  // second half must repeat the first.
  std::vector<int> xs = ShakeX(m, 32);
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 32);
  EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), -32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(xs[i], xs[i + 16]);
  EXPECT_EQ(xs[0], 0);
  EXPECT_EQ(xs[4], 32);

  // Stopping at the cycle end: the frame the counter is back at 0 has no offset.
  ShakeX(m, 3);
  // EndShake(true) clears the recorded flag at once but lets the live shake run on to its cycle
  // end. So far 32 + 3 = 35 updates have passed, which is frame 3 of the third cycle; 13 more
  // reach 48 = 3 * 16, and the update after that stops the shake.
  m.EndShake(true);
  EXPECT_FALSE(m.GetData().m_IsShake);
  std::vector<int> tail = ShakeX(m, 13);
  EXPECT_TRUE(m.IsShake());
  m.Update();
  EXPECT_FALSE(m.IsShake());
  EXPECT_EQ(m.GetShakeOffset().x, 0);
  EXPECT_EQ(m.GetShakeOffset().y, 0);

  // Kind 4 decays and ends itself, staying "shaking" with no offset.
  m.BeginShake(4, 0);
  xs = ShakeX(m, 12);
  EXPECT_EQ(xs[0], 29);
  EXPECT_EQ(xs[1], 0);
  EXPECT_EQ(xs[2], -24);
  EXPECT_EQ(xs[10], 0);
  EXPECT_EQ(xs[11], 0);
  EXPECT_TRUE(m.IsShake());
  // EndShake(false) does not wait for a cycle end; the shake is over before the next update.
  m.EndShake(false);
  EXPECT_FALSE(m.IsShake());
}

// The offsets are drawn from the manager's random source, so the same seed must give the same run.
// The range is half open: kind 6 gives x from -3 to 2, kinds 7 and 8 from -30 to 29.
TEST_F(CgManagerTest, RandomShakesRepeatWithTheSeedAndStayInRange) {
  for (int kind : {6, 7, 8}) {
    SCOPED_TRACE(kind);
    CTalkCgImageManager& m = Manager();
    std::vector<POINT> first, second;
    for (auto* run : {&first, &second}) {
      // Seeding comes before BeginShake, so that both runs begin at the same point of the random
      // sequence whatever the start itself draws.
      m.GetRandom().SetSeed(1234);
      m.BeginShake(kind, 0);
      for (int i = 0; i < 20; ++i) {
        m.Update();
        run->push_back(m.GetShakeOffset());
      }
    }
    const int a = kind == 6 ? 3 : 30;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].x, second[i].x);
      EXPECT_EQ(first[i].y, second[i].y);
      EXPECT_GE(first[i].x, -a);
      EXPECT_LT(first[i].x, a);
    }
    m.EndShake(false);
  }
}

// Saves a scene, restores it into a second manager, saves that one and compares the stored forms.
// A field that is lost on either way shows up as a difference, which is why layer 100 gets values
// that differ from the neutral ones.
TEST_F(CgManagerTest, SavedScenesComeBackEqual) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadImage(100, true, "a.bmp"));
  m.SetFadeInMotion(100, 1, 10);
  m.SetFadeOutMotion(100, 2, 20);
  m.PlayFadeIn(100);
  m.SetPosition(100, 12, 34);
  m.SetRotate(100, 64, 5, 6);
  D3DMATRIX matrix{};
  VeskGameSDK4th::Base::MatrixIdentity(&matrix);
  matrix.m[3][0] = 7.0f;
  m.SetMatrix(100, matrix);
  m.SetScale(100, 1.5f, 0.5f, 3, 4);
  m.SetAlpha(100, 200);
  m.SetBlur(100, 30);
  m.SetDrawMode(100, 1);
  m.SetWave(100, true);
  m.SetWaveSpeed(100, 3);
  m.SetWaveFrequency(100, 4);
  m.SetWaveAmplitude(100, 5);
  // Motion comes after the setters, because setters such as SetPosition and SetAlpha finish a
  // running motion before they act.
  m.LoadMotion(100, "pos_x 200 0 50\nbright 10 0 50");
  m.PlayMotion(100, true);
  ASSERT_TRUE(m.LoadColor(-999999, true, 0xFF000000u, 1280, 720));
  m.SetFadeInMotion(-999999, 3, 5);
  m.FinishFadeIn(-999999);
  m.SetPosition(-999999, 1, 2);
  m.SetRotate(-999999, 0, 0, 0);
  m.SetMatrix(-999999, matrix);
  m.SetScale(-999999, 1.0f, 1.0f, 0, 0);
  m.SetAlpha(-999999, 255);
  m.SetBlur(-999999, 0);
  m.SetDrawMode(-999999, 0);
  // Seven updates leave the looping 50-frame motion part-way, so the saved frame number 7 is one
  // that a restart from 0 would not reproduce.
  for (int i = 0; i < 7; ++i) m.Update();
  // Shake and blur start after the updates, and no update runs before the save, so neither has
  // advanced when it is recorded.
  m.BeginShake(2, 9);
  m.StartMotionBlur(50);

  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);
  EXPECT_EQ(saved.m_GraphicsData[0].m_MotionFrame, 7);
  EXPECT_TRUE(saved.m_GraphicsData[0].m_IsMotion);

  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  TalkCgImageManagerData again;
  other.GetSaveData(&again);
  // No update runs between restoring and saving again; one would move the motion on and make the
  // two differ.
  EXPECT_EQ(talk_test::Stored(saved), talk_test::Stored(again));
  EXPECT_EQ(other.GetLayer(100)->GetMotionFrame(), 7);
  EXPECT_EQ(other.GetWaveAmplitude(100), 5);
  EXPECT_TRUE(other.IsShake());
  EXPECT_TRUE(other.IsMotionBlur());

  // Restoring into the same manager works from its own record too.
  m.RestoreSaveData(m.GetData());
  TalkCgImageManagerData own;
  m.GetSaveData(&own);
  EXPECT_EQ(talk_test::Stored(saved), talk_test::Stored(own));
}

// The bad record comes first to show that it is skipped and the rest is still restored: type 99
// leaves a trace line, and the colour layer behind it is built. Shake kind 4 ends by itself, so
// its saved flag does not start it again.
TEST_F(CgManagerTest, RestoreSkipsBadTypesAndDoesNotRestartSelfEndingShakes) {
  TalkCgImageManagerData data;
  GraphicsData bad;
  bad.m_Use = true;
  bad.m_Type = 99;
  bad.m_Id = 1;
  GraphicsData colour;
  colour.m_Use = true;
  colour.m_Type = CTalkCgImageManager::kTypeColor;
  colour.m_Id = 2;
  // For a colour layer, parameter 4 carries the colour and parameters 5 and 6 the width and
  // height, here 4 x 4 in white.
  colour.m_Param4 = 0xFFFFFFFFu;
  colour.m_Param5 = colour.m_Param6 = 4;
  data.m_GraphicsData = {bad, colour};
  data.m_IsShake = true;
  data.m_ShakeKind = 4;
  CTalkCgImageManager& m = Manager();
  vesk_test::TraceCapture trace;
  m.RestoreSaveData(data);
  EXPECT_FALSE(trace.Lines().empty());
  EXPECT_EQ(RecordIds(m), (std::vector<int>{2}));
  EXPECT_FALSE(m.IsShake());
}

// Settings made during a motion first jump it to its end pose, and that pose must reach the record
// as well as the layer; otherwise a scene saved now would lose the alpha and scale.
TEST_F(CgManagerTest, FinishingAMotionMirrorsItsEndPoseIntoTheRecord) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadImage(1, true, "a.bmp"));
  POINT pos{};
  int alpha = 0, blur = 0, angle = 0;
  float sx = 0, sy = 0;
  POINT sc{}, rc{};
  m.LoadMotion(1, "pos_x 40 0 10\nbright 20 0 10\nscale 2.0 center center 0 10", &pos, &alpha, &blur, &sx, &sy, &sc,
               &angle, &rc);
  // The end pose is filled in by LoadMotion itself, before anything is played.
  EXPECT_EQ(pos.x, 40);
  m.PlayMotion(1, false);
  // One update only shows frame 0 of 10, so the end values found below come from finishing the
  // motion and not from playing it through.
  m.Update();
  m.SetPosition(1, 3, 4);  // finishes first, then moves
  const GraphicsData& g = m.GetData().m_GraphicsData.back();
  EXPECT_FALSE(g.m_IsMotion);
  EXPECT_EQ(g.m_Alpha, 20);
  EXPECT_EQ(g.m_Scale.x, 2.0f);
  // The word "center" in the script resolves to half the picture size: 10 / 2 = 5.
  EXPECT_EQ(g.m_ScaleCenter.x, 5);
  // The motion's end x of 40 is overwritten by the later SetPosition, and the base position
  // follows it.
  EXPECT_EQ(g.m_Position.x, 3);
  EXPECT_EQ(g.m_BasePosition.y, 4);
  EXPECT_EQ(m.GetAlpha(1), 20);
  m.ClearMotion(1);
  EXPECT_TRUE(m.GetData().m_GraphicsData.back().m_MotionFileName.empty());
}

// A scene saved after one motion ended by itself (with depth), one was
// finished by a later setting, one stopped in a loop and one is half-way
// (with depth) comes back as the same picture, and goes on the same way.
TEST_F(CgManagerTest, ALoadedSceneIsThePictureThatWasSaved) {
  WriteSolid("c.bmp", 8, 8, 0xFF0000FFu);
  WriteSolid("d.bmp", 6, 6, 0xFFFFFFFFu);
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadImage(1, true, "a.bmp"));
  ASSERT_TRUE(m.LoadImage(2, true, "b.bmp"));
  ASSERT_TRUE(m.LoadImage(3, true, "c.bmp"));
  ASSERT_TRUE(m.LoadImage(4, true, "d.bmp"));
  // Finishes the fades so that the pixel comparison sees each picture at the strength set by its
  // motion and alpha.
  for (int n = 1; n <= 4; ++n) m.FinishFadeIn(n);
  // Five frames long, so it ends by itself within the ten updates that follow.
  m.LoadMotion3D(1, "pos_x 40 0 5\npos_y 30 0 5\npos_z 100 0 5\nbright 128 0 5");
  m.PlayMotion(1, false);
  m.SetPosition(2, 100, 10);
  m.LoadMotion3D(2, "pos_x 20 0 3\nscale 2.0 0 0 0 3");
  m.PlayMotion(2, false);
  m.LoadMotion3D(4, "pos_y 90 0 4\npos_y 10 4 4");
  m.PlayMotion(4, true);
  for (int i = 0; i < 10; ++i) m.Update();
  m.SetAlpha(2, 200);  // finishes layer 2's motion first
  m.FinishMotion(4);   // the loop stops half-way up
  // Runs for 40 frames. Ten updates before the save and 40 steps in the comparison carry it past
  // its end, so both the half-way part and the finish are compared.
  m.LoadMotion3D(3, "pos_x 120 0 40\npos_y 60 0 40\npos_z -50 0 40");
  m.PlayMotion(3, false);
  for (int i = 0; i < 10; ++i) m.Update();
  ASSERT_FALSE(m.IsPlayMotion(1));
  ASSERT_TRUE(m.IsPlayMotion(3));

  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);
  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);

  // Reads the whole screen into a vector. Both managers draw to the same back buffer, so one
  // picture has to be copied out before the other is drawn.
  auto frame = [&](CTalkCgImageManager& manager) {
    std::vector<std::uint32_t> pixels;
    InScene([&] { manager.Draw(); });
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) pixels.push_back(BackPixel(x, y));
    return pixels;
  };
  // A half-way motion takes its next step at the next update, as the saved one would.
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    // Both managers advance in step; the restored one must have no frame ahead or behind.
    m.Update();
    other.Update();
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      ITalkCgImageTaskBase* a = m.GetLayer(n);
      ITalkCgImageTaskBase* b = other.GetLayer(n);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(a->GetPosition().x, b->GetPosition().x);
      EXPECT_EQ(a->GetPosition().y, b->GetPosition().y);
      EXPECT_EQ(a->GetPositionZ(), b->GetPositionZ());
      EXPECT_EQ(a->GetAlpha(), b->GetAlpha());
      EXPECT_EQ(a->IsPlayMotion(), b->IsPlayMotion());
    }
    const std::vector<std::uint32_t> want = frame(m);
    ASSERT_EQ(frame(other), want);
  }
  // Fixed numbers on top of the comparison, since two scenes that were wrong in the same way would
  // still match each other.
  EXPECT_EQ(other.GetPosition(1).x, 40);
  EXPECT_EQ(other.GetLayer(1)->GetPositionZ(), 100);
  EXPECT_EQ(other.GetPosition(2).x, 20);
  EXPECT_EQ(other.GetLayer(3)->GetPositionZ(), -50);
}

// Layer 2 is loaded first but has task id 4 against 2 for layer 1, so it is drawn later and green
// ends up on top at (5, 5). The deleted layer 3 was 20 x 20 in blue; (15, 15) lies outside the
// other two and stays 0 only if the thumbnail leaves it out.
TEST_F(CgManagerTest, ThumbnailsDrawEvenIdsInAscendingOrder) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadColor(2, true, 0xFF00FF00u, 10, 10));
  ASSERT_TRUE(m.LoadColor(1, true, 0xFFFF0000u, 10, 10));
  ASSERT_TRUE(m.LoadColor(3, true, 0xFF0000FFu, 20, 20));
  m.DeleteLayer(3, false);  // still drawn by the container until the next transition
  EXPECT_EQ(TaskIds(m), (std::vector<int>{2, 4}));
  InScene([&] { m.DrawLayersForCapture(); });
  EXPECT_EQ(BackPixel(5, 5), kGreen);
  EXPECT_EQ(BackPixel(15, 15), 0u);
}

}  // namespace
}  // namespace cg_test
