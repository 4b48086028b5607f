/*
 * Checks the logic behind a track list and its volume slider without a window, a device or any
 * sound, on plain values. A track can be stepped to only when its played flag is set and its file
 * has not failed. Next and Previous walk such tracks in number order or, with shuffle mode on,
 * along a drawn order whose position follows the current track. The remaining tests feed in
 * coordinates and button states and compare the whole-number results, so the rounding of the
 * layout and slider sums is part of what they fix.
 */
#include "screens/sound_room/sound_view_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using sound_view::CSliderDrag;
using sound_view::CTrackList;

// A new list has no track played, so just the numbers in played get the flag. Failures are marked
// afterwards and leave that flag alone, which lets a case have a track that is both played and
// failed.
CTrackList MakeList(int count, const std::vector<int>& played, const std::vector<int>& failed = {}) {
  CTrackList list(count);
  for (int t : played) list.SetPlayed(t, true);
  for (int t : failed) list.MarkFailed(t);
  return list;
}

TEST(SoundViewTracks, NextAndPreviousSkipUnplayedAndFailedTracksAndWrap) {
  struct Case {
    std::string name;
    int count;
    std::vector<int> played;
    std::vector<int> failed;
    int start;  // -1: no current track
    bool forward;
    std::vector<int> expected;  // current after each step; -1 = no change possible
  };
  // Traced for the first failed-file case: from 1, track 2 is passed over for 3, then the walk
  // wraps to 0, 1 and again 3. A walk that comes full circle to a playable current track still
  // counts as a move, as the one-track case shows, while a current track that has itself failed
  // gives no move.
  const Case cases[] = {
      {"0 and 2 of 3, next", 3, {0, 2}, {}, 0, true, {2, 0, 2}},
      {"0 and 2 of 3, previous", 3, {0, 2}, {}, 0, false, {2, 0}},
      {"no current starts at the first played", 3, {1, 2}, {}, -1, true, {1, 2, 1}},
      {"no current, previous also starts forwards", 3, {1, 2}, {}, -1, false, {1, 2, 1}},
      {"none played", 3, {}, {}, -1, true, {-1, -1}},
      {"failed file is skipped", 4, {0, 1, 2, 3}, {2}, 1, true, {3, 0, 1, 3}},
      {"failed file is skipped backwards", 4, {0, 1, 2, 3}, {2}, 3, false, {1, 0, 3}},
      {"all failed", 3, {0, 1, 2}, {0, 1, 2}, -1, true, {-1}},
      {"current failed, others unplayed", 3, {1}, {1}, 1, true, {-1}},
      {"one track", 1, {0}, {}, 0, true, {0, 0}},
      {"one track unplayed", 1, {}, {}, -1, false, {-1}},
      {"two tracks", 2, {0, 1}, {}, 1, true, {0, 1}},
      {"twenty, only the ends played", 20, {0, 19}, {}, 0, false, {19, 0, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTrackList list = MakeList(c.count, c.played, c.failed);
    list.SetCurrent(c.start);
    // Keeps the last track reached, because a step that returns false must leave the current track
    // as it was.
    int expectedCurrent = c.start;
    for (int want : c.expected) {
      const bool moved = c.forward ? list.Next() : list.Previous();
      EXPECT_EQ(moved, want != -1);
      if (want != -1) expectedCurrent = want;
      EXPECT_EQ(list.GetCurrent(), expectedCurrent);
    }
  }
}

TEST(SoundViewTracks, FailureIsReportedOnceAndLeavesThePlayedFlag) {
  CTrackList list = MakeList(3, {0, 1});
  EXPECT_EQ(list.FirstPlayable(), 0);
  EXPECT_TRUE(list.MarkFailed(0));
  EXPECT_FALSE(list.MarkFailed(0));
  // Track 7 is outside the list of three, so there is nothing to mark and nothing to report.
  EXPECT_FALSE(list.MarkFailed(7));
  EXPECT_TRUE(list.IsPlayed(0));
  EXPECT_FALSE(list.IsPlayable(0));
  EXPECT_EQ(list.FirstPlayable(), 1);
  EXPECT_TRUE(list.AnyPlayed());
  EXPECT_FALSE(MakeList(3, {}).AnyPlayed());
  // An empty list answers with -1 and false.
  EXPECT_EQ(MakeList(0, {}).FirstPlayable(), -1);
  EXPECT_FALSE(MakeList(0, {}).Next());
}

TEST(SoundViewTracks, ShuffleDrawsAPermutationAndStepsFollowIt) {
  constexpr int kCount = 8;
  CTrackList list = MakeList(kCount, {0, 1, 2, 3, 5, 6, 7});  // 4 unplayed
  VeskGameSDK4th::Base::CRandom random;
  random.SetSeed(1234);
  list.SetShuffleMode(true);
  list.SetCurrent(5);
  list.Shuffle(random);
  std::vector<int> order = list.GetShuffleOrder();
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(kCount);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity);
  EXPECT_EQ(order[static_cast<size_t>(list.GetShufflePosition())], 5);

  // The same seed draws the same order; each draw after that a new one.
  VeskGameSDK4th::Base::CRandom again;
  again.SetSeed(1234);
  CTrackList other = MakeList(kCount, {});
  // This list has no played tracks and no current one, yet must give the same order: the draw
  // depends on the seed and the track count alone. With no current track the position is 0, where
  // the first list stands at 3, the place of track 5.
  other.Shuffle(again);
  EXPECT_EQ(other.GetShuffleOrder(), order);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 7, 5, 1, 3, 6, 0}));  // Next mod 8, exchanged in place
  EXPECT_EQ(other.GetShufflePosition(), 0);
  other.Shuffle(again);
  EXPECT_NE(other.GetShuffleOrder(), order);

  // A full pass forwards visits every played track once in the shuffled
  // order, skipping track 4; backwards retraces it.
  std::vector<int> expected;
  // Worked out before any step, while the position still stands at 3. Step 8 comes back to track 5
  // itself, so the expected walk is 1, 3, 6, 0, 2, 7, 5.
  for (int step = 1; step <= kCount; ++step) {
    const int t = order[static_cast<size_t>((list.GetShufflePosition() + step) % kCount)];
    if (t != 4) expected.push_back(t);
  }
  std::vector<int> seen;
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_TRUE(list.Next());
    seen.push_back(list.GetCurrent());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(list.GetCurrent(), 5);
  ASSERT_TRUE(list.Previous());
  EXPECT_EQ(list.GetCurrent(), expected[expected.size() - 2]);

  // Without a current track the first played one of the order starts, for
  // previous too.
  list.SetCurrent(-1);
  ASSERT_TRUE(list.Previous());
  // Track 4 is unplayed, so if it headed the order the second entry would start instead. With this
  // seed the order begins with 2.
  const int first = order[0] == 4 ? order[1] : order[0];
  EXPECT_EQ(list.GetCurrent(), first);

  // Choosing a track moves the position to it.
  list.SetCurrent(order[6]);
  EXPECT_EQ(list.GetShufflePosition(), 6);
}

TEST(SoundViewTracks, LayoutHasAThirdOfTheTracksPerColumnAndAtLeastOneRow) {
  struct Case {
    int count;
    int track;
    int x;
    int y;
  };
  // Rows are the whole third of the count, and tracks fill a column downwards before the next one,
  // 279 to the right. Of 20 tracks each column takes 6, so 18 and 19 spill into a fourth column at
  // 163 + 3 * 279 = 1000.
  const Case cases[] = {
      {20, 0, 163, 108},  {20, 5, 163, 108 + 47 * 5}, {20, 6, 442, 108},
      {20, 17, 721, 108 + 47 * 5}, {20, 18, 1000, 108}, {20, 19, 1000, 155},
      {6, 5, 721, 155},   {1, 0, 163, 108},            {2, 1, 442, 108},
  };
  for (const Case& c : cases) {
    const POINT p = sound_view::TrackPosition(c.track, c.count);
    EXPECT_EQ(p.x, c.x) << c.count << " tracks, track " << c.track;
    EXPECT_EQ(p.y, c.y) << c.count << " tracks, track " << c.track;
  }
  EXPECT_EQ(sound_view::TrackRows(0), 1);
  EXPECT_EQ(sound_view::TrackRows(2), 1);
  EXPECT_EQ(sound_view::TrackRows(20), 6);
}

TEST(SoundViewTracks, SliderLevelRectFillAndKnob) {
  struct Case {
    float s;
    int x;
    int level;
  };
  // At scale 1 the knob travels 112 pixels from 187, and the level is cut to a whole number: 198
  // gives 11 / 112, or 9. At 0.625 the travel is 70 and its left end, 116.875, counts as 116, so
  // 151 gives 35 / 70, or 50. Positions beyond the ends are held to 0 and 100.
  const Case cases[] = {{1.0f, 187, 0},   {1.0f, 243, 50}, {1.0f, 299, 100}, {1.0f, 100, 0},
                        {1.0f, 400, 100}, {1.0f, 188, 0},  {1.0f, 198, 9},   {0.625f, 116, 0},
                        {0.625f, 151, 50}, {0.625f, 186, 100}};
  for (const Case& c : cases) EXPECT_EQ(sound_view::SliderLevel(c.x, c.s), c.level) << c.s << " " << c.x;

  const RECT r = sound_view::SliderRect(SIZE{200, 61}, 0.625f);
  EXPECT_EQ(r.left, 84);    // 84.375
  EXPECT_EQ(r.top, 369);    // 369.375
  EXPECT_EQ(r.right, 84 + 125);
  EXPECT_EQ(r.bottom, 369 + 38);  // 38.125
  // 60 percent of 99 is 59.4, cut to 59.
  EXPECT_EQ(sound_view::FillWidth(60, 99), 59);
  EXPECT_EQ(sound_view::FillWidth(100, 99), 99);
  EXPECT_FLOAT_EQ(sound_view::KnobX(50), 243.0f);
}

TEST(SoundViewTracks, DragStartsOnlyWithAPressInsideAndEndsWithTheButton) {
  // The slider's rectangle at scale 1 for a 200 x 61 picture. Update takes the press of this frame
  // first and the held state second, and returns -1 when no level is to be set.
  const RECT rect{135, 591, 335, 652};
  CSliderDrag drag;
  // Pressed outside, then moved in while held: no drag.
  EXPECT_EQ(drag.Update(true, true, POINT{100, 600}, rect, 1.0f), -1);
  EXPECT_EQ(drag.Update(false, true, POINT{200, 600}, rect, 1.0f), -1);
  EXPECT_FALSE(drag.IsDragging());
  // Pressed inside: dragging past either end gives 0 and 100, even outside.
  EXPECT_EQ(drag.Update(true, true, POINT{243, 600}, rect, 1.0f), 50);
  EXPECT_EQ(drag.Update(false, true, POINT{20, 700}, rect, 1.0f), 0);
  EXPECT_EQ(drag.Update(false, true, POINT{900, 10}, rect, 1.0f), 100);
  EXPECT_TRUE(drag.IsDragging());
  // Released: the last position counts, then the drag is over.
  EXPECT_EQ(drag.Update(false, false, POINT{299, 600}, rect, 1.0f), 100);
  EXPECT_EQ(drag.Update(false, false, POINT{200, 600}, rect, 1.0f), -1);
  // The decision key on the keyboard over the slider sets the level once.
  EXPECT_EQ(drag.Update(true, false, POINT{243, 600}, rect, 1.0f), 50);
  // The press came without a held button, so no drag is left to follow the pointer in later
  // frames.
  EXPECT_FALSE(drag.IsDragging());
  // Right and bottom edges are outside.
  EXPECT_EQ(drag.Update(true, true, POINT{335, 600}, rect, 1.0f), -1);
  EXPECT_EQ(drag.Update(true, true, POINT{200, 652}, rect, 1.0f), -1);
}

TEST(SoundViewTracks, VolumeReachesTheMusicOnlyWhenItChanges) {
  sound_view::CVolumeFollower follower;
  // A new follower counts as standing at 0, so a first volume of 0 is no change. Levels are ten
  // times the volume.
  EXPECT_FALSE(follower.Changed(0));
  EXPECT_TRUE(follower.Changed(60));
  EXPECT_FALSE(follower.Changed(60));
  EXPECT_TRUE(follower.Changed(0));
  EXPECT_EQ(sound_view::CVolumeFollower::Level(60), 600);
  EXPECT_EQ(sound_view::CVolumeFollower::Level(33), 330);
}

}  // namespace
