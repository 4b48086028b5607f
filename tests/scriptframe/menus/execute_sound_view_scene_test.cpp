#include "scriptframe/menus/execute_sound_view_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scriptframe/scriptframe_test_support.h"
#include "sound/sound_ex.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_sound_manager.h"
#include "writers/audio_writer.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using namespace VeskGameSDK4th::GameLibrary;
using Scene = CExecuteSoundViewScene;
using VeskGameSDK4th::Base::CSoundEx;

std::string Button(const std::string& key, int x, int y) {
  std::string s = key + "\nsys\\b.bmp\n" + std::to_string(x) + " " + std::to_string(y) + "\n1 5\n";
  for (int look = 0; look < 5; ++look) s += "0 " + std::to_string(look) + "\n";
  return s + "##\n";
}

// Twelve places of 20 x 20 from (0, 40): three columns 30 apart, four rows
// 20 apart. The navigation on the top row, the controls at y 140, the sub
// pages at y 200.
std::string Layout(const std::string& grid = "3 4") {
  std::string s = "#page_sound\n" + grid + "\n0 40\n30 20\n200 40\n##\n";
  s += "#state_play\nsys\\state.bmp\n200 10\n1 3\n0 0\n##\n";
  s += "#state_pause\nsys\\state.bmp\n200 10\n1 3\n0 1\n##\n";
  s += "#state_stop\nsys\\state.bmp\n200 10\n1 3\n0 2\n##\n";
  s += "#page_show_object\n0 1\nsys\\pic.bmp\n0 0\n1 1\n0 0\n##\n";
  s += "#page_show_object\n12 0\nsys\\pic.bmp\n0 0\n1 1\n0 0\n##\n";  // outside 0..9: ignored
  const char* nav[] = {"#button_gotosave",    "#button_gotoload",      "#button_gotocgview",
                       "#button_gotoplayview", "#button_gotosoundview", "#button_gotoconfig",
                       "#button_gototitle",   "#button_gotoexit",      "#button_return"};
  for (int i = 0; i < 9; ++i) s += Button(nav[i], 24 * i, 0);
  const char* controls[] = {"#button_play", "#button_pause",  "#button_stop",  "#button_prev",
                            "#button_next", "#button_random", "#button_repeat"};
  for (int i = 0; i < 7; ++i) s += Button(controls[i], 24 * i, 140);
  for (int j = 0; j < 10; ++j) {
    char key[32];
    std::snprintf(key, sizeof key, "#button_sub_page%02d", j + 1);
    s += Button(key, 24 * j, 200);
  }
  s += Button("#button_category_page01", 250, 200);
  return s;
}

std::string TrackFile(int i) { return "bgm\\t" + std::to_string(i) + ".wav"; }

class SoundViewTest : public scriptframe_test::MenuScreenTest<> {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    WriteSolid("sys/b.bmp", 20, 100, 0xFF808080);
    WriteSolid("sys/state.bmp", 40, 30, 0xFF00FF00);
    WriteSolid("sys/pic.bmp", 8, 8, 0xFF0000FF);
    WriteScript("scr\\t.txt", "Wait i0=100000\n");
    folder_.Write("cfg/SoundViewScene.ini", Layout());
    Scene::SeedShuffle(7);
  }
  // A table of n entries, each with its button and picture; `missing`
  // entries have no sound file.
  void WriteTable(int n, const std::set<int>& missing = {}) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      list += TrackFile(i) + " sys\\b.bmp sys\\pic.bmp 1 5 0 0 0 1 0 2 0 3 0 4\n";
      if (missing.count(i) == 0) {
        std::string path = TrackFile(i);
        path[3] = '/';
        // 50 ms.
        folder_.WriteBytes(path, vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 2205))));
      }
    }
    folder_.Write("cfg/sound_view.ini", list);
  }
  // The frame with a talk scene, the given entries heard, then the sound view.
  void Start(const std::set<int>& heard) {
    MakeFrame();
    AttachInput();
    for (int i : heard) F().m_ConfigData.SetSoundViewPlayed(TrackFile(i));
    ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
    Updates(1);
    F().CallScene(FrameSceneKind::kSoundView, 0, 0);
    Updates(2);
    scene_ = Find();
    ASSERT_NE(scene_, nullptr);
  }
  Scene* Find() { return FindTask<Scene>(); }
  void ClickButton(int index) { ClickAt(24 * (index % 10) + 5, index >= 30 ? 145 : index >= 20 ? 205 : 5); }
  void ClickPlace(int place) {
    const POINT at = scene_->PlacePosition(place);
    ClickAt(at.x + 5, at.y + 5);
  }
  CGameScript_ButtonSpriteTask& B(int index) { return *scene_->GetKit()->GetButton(index); }
  bool Shown(int place) { return scene_->GetTrackButton(place)->GetButton() != nullptr; }
  bool Checked(int place) { return scene_->GetTrackButton(place)->IsCheck(); }
  // Lets the music run to its end.
  void RunOut() { pump_.Pump(8820); }
  CSoundEx& Music() { return scene_->GetMusic(); }

  Scene* scene_ = nullptr;
};

}  // namespace

TEST_F(SoundViewTest, PlacesFillColumnsAndPagesFollowTheTable) {
  WriteTable(25);
  std::set<int> heard;
  for (int i = 0; i < 25; ++i)
    if (i != 1) heard.insert(i);
  Start(heard);
  // Place 5 is column 1, row 1.
  EXPECT_EQ(scene_->PlacePosition(5).x, 30);
  EXPECT_EQ(scene_->PlacePosition(5).y, 60);
  EXPECT_EQ(scene_->PlacePosition(3).x, 0);
  EXPECT_EQ(scene_->PlacePosition(4).x, 30);
  EXPECT_EQ(scene_->GetTrackButton(5)->GetPosition().x, 30);
  // 25 entries on 3 x 4: three sub pages; the other buttons are off and not drawn.
  EXPECT_EQ(scene_->SubPageCount(), 3);
  for (int j = 0; j < 10; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(B(20 + j).IsDisable(), j >= 3);
    EXPECT_EQ(B(20 + j).m_Bright, j >= 3 ? 0 : 255);
  }
  EXPECT_TRUE(B(20).IsCheck());
  // The unheard entry leaves a gap; the others keep their places.
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  EXPECT_TRUE(Shown(2));
  EXPECT_TRUE(Shown(11));
  EXPECT_FALSE(Shown(12));
  // Entry 12 is place 0 of sub page 1; the third page holds one entry.
  scene_->SelectTrack(12);
  EXPECT_EQ(scene_->GetSubPage(), 1);
  EXPECT_TRUE(Checked(0));
  EXPECT_TRUE(B(21).IsCheck());
  EXPECT_FALSE(B(20).IsCheck());
  ClickButton(22);
  EXPECT_EQ(scene_->GetSubPage(), 2);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  // The page picture of category 0, sub page 1 shows only on that page.
  ASSERT_NE(scene_->GetPagePicture(1), nullptr);
  EXPECT_EQ(scene_->GetPagePicture(1)->m_Bright, 0);
  ClickButton(21);
  EXPECT_EQ(scene_->GetPagePicture(1)->m_Bright, 255);
  EXPECT_TRUE(Checked(0));  // the chosen track's button, shown again
}

TEST_F(SoundViewTest, PlayStatesDriveTheControlsAndTheStatePicture) {
  WriteTable(4);
  Start({1, 2});
  struct Want {
    bool playing, paused;
    bool play, pauseChecked, pauseDisabled, stop;
    int state;
  };
  const auto check = [this](const Want& w) {
    EXPECT_EQ(scene_->IsPlaying(), w.playing);
    EXPECT_EQ(scene_->IsPaused(), w.paused);
    EXPECT_EQ(B(30).IsCheck(), w.play);
    EXPECT_EQ(B(31).IsDisable(), w.pauseDisabled);
    if (!w.pauseDisabled) {
      EXPECT_EQ(B(31).IsCheck(), w.pauseChecked);
    }
    EXPECT_EQ(B(32).IsCheck(), w.stop);
    EXPECT_EQ(scene_->ShownState(), w.state);
  };
  {
    SCOPED_TRACE("entered: stopped, nothing chosen");
    check({false, false, false, false, true, true, -1});
  }
  // Play with nothing chosen takes the first heard entry.
  ClickButton(30);
  EXPECT_EQ(scene_->GetCurrentTrack(), 1);
  EXPECT_TRUE(Music().IsPlay());
  {
    SCOPED_TRACE("playing");
    check({true, false, true, false, false, false, Scene::kStatePlay});
  }
  ASSERT_NE(scene_->GetTrackPicture(), nullptr);
  EXPECT_TRUE(scene_->GetTrackPicture()->IsLoaded());
  EXPECT_EQ(scene_->GetTrackPicture()->m_PosX, 200);
  ClickButton(31);
  {
    SCOPED_TRACE("paused");
    check({true, true, false, true, false, false, Scene::kStatePause});
  }
  // Stop keeps the track chosen: its button stays checked, the stop picture shows.
  ClickButton(32);
  {
    SCOPED_TRACE("stopped with a track");
    check({false, false, false, false, true, true, Scene::kStateStop});
  }
  EXPECT_FALSE(Music().IsPlay());
  EXPECT_EQ(scene_->GetCurrentTrack(), 1);
  EXPECT_TRUE(Checked(1));
}

TEST_F(SoundViewTest, AClickPlaysWhenStoppedAndOnlyLoadsWhenPaused) {
  WriteTable(4);
  Start({0, 1, 2});
  ClickPlace(1);
  EXPECT_EQ(scene_->GetCurrentTrack(), 1);
  EXPECT_TRUE(scene_->IsPlaying());
  EXPECT_TRUE(Music().IsPlay());
  EXPECT_EQ(Music().GetFileName(), TrackFile(1));
  // The music plays at config [8] x 10.
  EXPECT_EQ(Music().GetVolumeLevel(), Config(kConfigMusicVolume) * 10);
  ClickButton(31);
  ClickPlace(2);
  EXPECT_EQ(scene_->GetCurrentTrack(), 2);
  EXPECT_TRUE(scene_->IsPaused());
  EXPECT_EQ(Music().GetFileName(), TrackFile(2));
  EXPECT_FALSE(Music().IsPlay());
  EXPECT_TRUE(Checked(2));
  EXPECT_FALSE(Checked(1));
  ClickButton(30);
  EXPECT_TRUE(Music().IsPlay());
  EXPECT_FALSE(scene_->IsPaused());
  // While playing, another track starts at once.
  ClickPlace(0);
  EXPECT_EQ(Music().GetFileName(), TrackFile(0));
  EXPECT_TRUE(Music().IsPlay());
  // A configuration notice sets the music's level at once.
  Config(kConfigMusicVolume) = 30;
  F().m_ConfigData.NotifyUpdateConfig();
  EXPECT_EQ(Music().GetVolumeLevel(), 300);
  // The screen's own navigation button is checked and takes no click.
  EXPECT_TRUE(B(4).IsCheck());
  ClickButton(4);
  Updates(30);
  EXPECT_EQ(Find(), scene_);
  EXPECT_FALSE(scene_->IsMusicFaded());
}

TEST_F(SoundViewTest, RandomAndRepeatExcludeEachOther) {
  WriteTable(3);
  Start({0});
  ClickButton(35);
  EXPECT_TRUE(scene_->IsRandom());
  ClickButton(36);
  EXPECT_TRUE(scene_->IsRepeat());
  EXPECT_FALSE(scene_->IsRandom());
  EXPECT_FALSE(B(35).IsCheck());
  ClickButton(35);
  EXPECT_TRUE(scene_->IsRandom());
  EXPECT_FALSE(scene_->IsRepeat());
  EXPECT_FALSE(B(36).IsCheck());
  // Unchecking turns it off alone.
  ClickButton(35);
  EXPECT_FALSE(scene_->IsRandom());
  EXPECT_FALSE(scene_->IsRepeat());
  ClickButton(36);
  ClickButton(36);
  EXPECT_FALSE(scene_->IsRepeat());
  EXPECT_FALSE(scene_->IsRandom());
}

TEST_F(SoundViewTest, TheEndOfATrackFollowsTheMode) {
  WriteTable(6);
  Start({0, 2, 3, 5});
  ClickPlace(2);
  ASSERT_TRUE(Music().IsPlay());
  // Neither: the same track again.
  RunOut();
  Updates(1);
  EXPECT_EQ(scene_->GetCurrentTrack(), 2);
  EXPECT_TRUE(Music().IsPlay());
  // Repeat: the next heard one in table order, wrapping.
  scene_->SetRepeat(true);
  const int want[] = {3, 5, 0, 2};
  for (int w : want) {
    RunOut();
    Updates(1);
    EXPECT_EQ(scene_->GetCurrentTrack(), w);
    EXPECT_TRUE(Music().IsPlay());
  }
  // Random: the next heard one in the shuffle order.
  scene_->SetRandom(true);
  const std::vector<int> order = scene_->GetShuffleOrder();
  ASSERT_EQ(order.size(), 6u);
  std::vector<int> heardOrder;
  for (int e : order)
    if (e == 0 || e == 2 || e == 3 || e == 5) heardOrder.push_back(e);
  const std::size_t at = static_cast<std::size_t>(std::find(heardOrder.begin(), heardOrder.end(), 2) - heardOrder.begin());
  for (std::size_t k = 1; k <= 4; ++k) {
    RunOut();
    Updates(1);
    EXPECT_EQ(scene_->GetCurrentTrack(), heardOrder[(at + k) % 4]);
  }
}

TEST_F(SoundViewTest, NextAndPreviousWithNothingChosenAndAcrossPages) {
  WriteTable(20);
  Start({3, 8, 14});
  scene_->SelectPrev();
  EXPECT_EQ(scene_->GetCurrentTrack(), 14);
  EXPECT_EQ(scene_->GetSubPage(), 1);  // the track's page is shown
  EXPECT_TRUE(Checked(2));
  scene_->SelectNext();
  EXPECT_EQ(scene_->GetCurrentTrack(), 3);
  EXPECT_EQ(scene_->GetSubPage(), 0);
  ClickButton(34);
  EXPECT_EQ(scene_->GetCurrentTrack(), 8);
  ClickButton(33);
  EXPECT_EQ(scene_->GetCurrentTrack(), 3);
  EXPECT_FALSE(scene_->IsPlaying());  // choosing alone does not play

  // With random on: next with nothing chosen still takes the first heard
  // entry in table order; Play takes the first heard of a new shuffle.
  frame_.reset();
  Start({3, 8, 14});
  scene_->SetRandom(true);
  scene_->SelectNext();
  EXPECT_EQ(scene_->GetCurrentTrack(), 3);
  frame_.reset();
  Start({3, 8, 14});
  scene_->SetRandom(true);
  Scene::SeedShuffle(11);
  scene_->Play();
  const std::vector<int> order = scene_->GetShuffleOrder();
  int first = -1;
  for (int e : order)
    if (e == 3 || e == 8 || e == 14) {
      first = e;
      break;
    }
  EXPECT_EQ(scene_->GetCurrentTrack(), first);
  EXPECT_TRUE(scene_->IsPlaying());
}

TEST_F(SoundViewTest, NothingHeardLeavesOnlyTheNavigation) {
  WriteTable(5);
  Start({});
  for (int j = 0; j < 10; ++j) {
    SCOPED_TRACE(j);
    EXPECT_TRUE(B(20 + j).IsDisable() || B(20 + j).GetButton() == nullptr);
    EXPECT_EQ(B(20 + j).GetButton(), nullptr);  // released: they vanish
  }
  EXPECT_TRUE(B(10).IsDisable());
  for (int i = 30; i <= 36; ++i) EXPECT_TRUE(B(i).IsDisable()) << i;
  for (int k = 0; k < 12; ++k) EXPECT_FALSE(Shown(k)) << k;
  ClickButton(30);
  EXPECT_FALSE(scene_->IsPlaying());
  scene_->Play();
  EXPECT_EQ(scene_->GetCurrentTrack(), -1);
  // The navigation still works.
  ClickButton(8);
  EXPECT_TRUE(scene_->IsMusicFaded());
}

TEST_F(SoundViewTest, ATrackThatDoesNotLoadStopsOrMovesOn) {
  WriteTable(4, {1, 2});
  Start({0, 1, 2, 3});
  vesk_test::TraceCapture trace;
  ClickPlace(1);
  // Stopped, traced once with its name; the end-of-track rule does not retry it.
  EXPECT_FALSE(scene_->IsPlaying());
  EXPECT_EQ(scene_->ShownState(), Scene::kStateStop);
  Updates(5);
  ClickButton(30);
  EXPECT_FALSE(scene_->IsPlaying());
  int traced = 0;
  for (const std::string& line : trace.Lines())
    if (line.find("bgm\\t1.wav") != std::string::npos) ++traced;
  EXPECT_EQ(traced, 1);
  // With repeat, the next heard track that loads plays.
  scene_->SetRepeat(true);
  scene_->Play();
  EXPECT_TRUE(scene_->IsPlaying());
  EXPECT_EQ(scene_->GetCurrentTrack(), 3);
  EXPECT_EQ(Music().GetFileName(), TrackFile(3));
}

TEST_F(SoundViewTest, LeavingFadesTheMusicOnceAndBringsTheTalkSoundsBack) {
  WriteTable(3);
  MakeFrame();
  ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
  Updates(1);
  // A talk music channel: the screen silences the talk sounds while it is shown.
  std::string path = TrackFile(2);
  path[3] = '/';
  CTalkSoundManager* sounds = F().GetTalkManager(false)->GetSoundManager();
  ASSERT_TRUE(sounds->Load(0, 0, TrackFile(2)));
  const auto talkLevel = [&sounds] {
    sounds->SetVolume(0, 0, 100);
    return sounds->GetSound(0, 0)->GetVolumeLevel();
  };
  EXPECT_GT(talkLevel(), 0);
  frame_.reset();

  Start({0, 1});
  sounds = F().GetTalkManager(false)->GetSoundManager();
  ASSERT_TRUE(sounds->Load(0, 0, TrackFile(2)));
  EXPECT_EQ(talkLevel(), 0);
  ClickPlace(0);
  ASSERT_TRUE(Music().IsPlay());
  // The cancel key returns and fades the music; the talk sounds come back.
  Control().ClearRequestQueue();
  Step(-50, -50, false, true);
  ExpectReturnOverTwentyFrames();
  EXPECT_TRUE(scene_->IsMusicFaded());
  EXPECT_GT(talkLevel(), 0);
  // The end-of-track rule starts nothing any more.
  RunOut();
  Step(-50, -50);
  EXPECT_FALSE(Music().IsPlay());
}

// Reached by a jump, the screen has no scene to go back to: its cancel key
// and its Return button are refused, and the music plays on with the talk
// sounds still silenced.
TEST_F(SoundViewTest, ARefusedReturnLeavesTheMusicPlaying) {
  WriteTable(3);
  MakeFrame();
  AttachInput();
  F().m_ConfigData.SetSoundViewPlayed(TrackFile(0));
  F().JumpScene(FrameSceneKind::kSoundView, 0, 0);
  Updates(2);
  scene_ = Find();
  ASSERT_NE(scene_, nullptr);
  CTalkSoundManager* sounds = F().GetTalkManager(false)->GetSoundManager();
  ASSERT_TRUE(sounds->Load(0, 0, TrackFile(2)));
  const auto talkLevel = [&sounds] {
    sounds->SetVolume(0, 0, 100);
    return sounds->GetSound(0, 0)->GetVolumeLevel();
  };
  ClickPlace(0);
  ASSERT_TRUE(Music().IsPlay());
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel key" : "Return button");
    if (cancel) {
      Step(-50, -50, false, true);
    } else {
      ClickButton(8);
    }
    Updates(5);
    EXPECT_EQ(Find(), scene_);
    EXPECT_TRUE(Control().GetRequestQueue().empty());
    EXPECT_FALSE(scene_->IsMusicFaded());
    EXPECT_TRUE(Music().IsPlay());
    EXPECT_EQ(talkLevel(), 0);
  }
}

TEST_F(SoundViewTest, LayoutFaultsAreContained) {
  // No usable grid: no track buttons and one page.
  WriteTable(150);
  folder_.Write("cfg/SoundViewScene.ini", Layout("0 4"));
  std::set<int> heard;
  for (int i = 0; i < 150; ++i) heard.insert(i);
  Start(heard);
  EXPECT_EQ(scene_->SubPageCount(), 1);
  for (int k = 0; k < 12; ++k) EXPECT_FALSE(Shown(k));
  // The shuffle order covers a table of more than 100 entries.
  EXPECT_EQ(scene_->GetShuffleOrder().size(), 150u);
  std::vector<int> sorted = scene_->GetShuffleOrder();
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 150; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
  scene_->SelectTrack(149);
  EXPECT_EQ(scene_->GetCurrentTrack(), 149);
  // The page picture outside 0..9 was ignored.
  EXPECT_EQ(scene_->GetPagePicture(20), nullptr);
  frame_.reset();

  // A grid over 500 places is cut to whole columns within 500.
  folder_.Write("cfg/SoundViewScene.ini", Layout("40 20"));
  Start(heard);
  EXPECT_LE(scene_->PlacesPerPage(), Scene::kMaxPlaces);
  EXPECT_EQ(scene_->PlacesPerPage(), 500);
  EXPECT_TRUE(Shown(149));
  scene_->SelectTrack(149);
  EXPECT_TRUE(Checked(149));
}

TEST_F(SoundViewTest, AMissingLayoutLeavesAScreenThatStillReturns) {
  WriteTable(3);
  std::filesystem::remove(folder_.Path() + "/cfg/SoundViewScene.ini");
  Start({0});
  EXPECT_EQ(scene_->GetShuffleOrder().size(), 0u);
  EXPECT_NE(scene_->GetKit()->GetMessageBox(), nullptr);
  Step(-50, -50, false, true);
  Updates(30);
  EXPECT_EQ(Find(), nullptr);
}
