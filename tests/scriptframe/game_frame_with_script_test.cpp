/*
 * Runs a game frame built from a settings text and checks what each request leaves behind. A scene
 * request edits the game data's history at once but only queues the scene change, so the tests
 * read the history and the queue right after the request and the running scene after an update.
 * User scenes come from a ProbeFactory on the test's own stack, which records what was created and
 * what still lives. The frame is reset before that factory goes out of scope, and each row of a
 * case table gets a frame of its own.
 */
#include "scriptframe/game_frame_with_script.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <vector>

#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "pixel/surface.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "scriptframe/execute_scene.h"
#include "scriptframe_test_support.h"
#include "writers/audio_writer.h"
#include "support/trace_capture.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CGameData;
using VeskGameSDK4th::GameLibrary::INotifyUpdateConfig;
namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;

// User scenes that count what the frame's control asks of them.
struct ProbeScene : ITask {
  // The two counters tell a fast call from a plain one: a caller kept under a fast call is
  // suspended once and resumed once.
  int suspends = 0, resumes = 0;
  // Run on each draw if set. Calling an empty std::function throws, so Draw tests it first and a
  // probe without one paints nothing.
  std::function<void()> drawing;
  void OnAdd() override {}
  void Update() override {}
  void Draw() override {
    if (drawing) drawing();
  }
  void Restore() override {}
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void OnRemove() override {}
};

struct ProbeFactory : VeskGameSDK4th::GameBase::ITaskFactory {
  // Every kind ever asked for, in order and with repeats, so a scene made a second time shows up
  // as a second entry.
  std::vector<int> created;
  // The scenes not yet destroyed, oldest first. A pointer taken from here dangles once Destroy has
  // run for it.
  std::vector<ProbeScene*> alive;
  ITask* Create(int kind) override {
    created.push_back(kind);
    alive.push_back(new ProbeScene);
    return alive.back();
  }
  void Destroy(ITask* task) override {
    // The downcast holds because Create makes nothing but ProbeScene. The entry is dropped before
    // the delete, so the list holds no dead pointer.
    std::erase(alive, static_cast<ProbeScene*>(task));
    delete task;
  }
};

class GameFrameTest : public scriptframe_test::FrameTest {};

TEST_F(GameFrameTest, SettingsKeys) {
  struct Case {
    const char* name;
    const char* text;
    const char* entry;
    const char* label;
    int w, h, x, y;
    std::vector<std::string> phases;  // slots 0.. as far as given
  };
  // A later key overrides an earlier one: PhaseWinPosX 7 and then 8 gives 8. A key without a value
  // still counts as given, so the width becomes 0 instead of the default 160, and an empty script
  // name still sets the label "scene". In the last row the list is never closed, so "PhaseWinPosX
  // 5" is taken as a file name up to the blank and the position stays 0.
  const Case cases[] = {
      {"all keys", "EntryPointScriptFilename scene\\a.nut\nSaveSmallImageSizeW 200\nSaveSmallImageSizeH 150\n"
                   "PhaseWinPosX 7\nPhaseWinPosY 9\n#PhaseWinFilename\np0.bmp\np1.bmp\n##\nPhaseWinPosX 8\n",
       "scene\\a.nut", "scene", 200, 150, 8, 9, {"p0.bmp", "p1.bmp", ""}},
      {"keys without a value", "EntryPointScriptFilename\nSaveSmallImageSizeW\n", "", "scene", 0, 90, 0, 0, {""}},
      {"a second list fills from slot 0", "#PhaseWinFilename\na\nb\nc\n##\n#PhaseWinFilename\nd\n##\n", "", "", 160, 90,
       0, 0, {"d", "b", "c"}},
      {"a list ended by the end of the file", "#PhaseWinFilename\nlast.bmp\nPhaseWinPosX 5", "", "", 160, 90, 0, 0,
       {"last.bmp", "PhaseWinPosX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFrame(c.text);
    EXPECT_EQ(F().GetEntryPointScriptFilename(), c.entry);
    EXPECT_EQ(F().GetEntryPointScriptLabel(), c.label);
    EXPECT_EQ(F().m_SmallImageWidth, c.w);
    EXPECT_EQ(F().m_SmallImageHeight, c.h);
    EXPECT_EQ(F().m_PhaseWinPosX, c.x);
    EXPECT_EQ(F().m_PhaseWinPosY, c.y);
    for (std::size_t i = 0; i < c.phases.size(); ++i) EXPECT_EQ(F().m_PhaseWinFilename[i], c.phases[i]) << i;
    frame_.reset();
  }
}

TEST_F(GameFrameTest, LongPhaseListAndOutOfRangePhaseAreIgnored) {
  std::string list = "#PhaseWinFilename\n";
  // Five names more than the list has slots: p0 to p199 fill it, and p200 to p204 must be dropped
  // without disturbing the keys that follow.
  for (int i = 0; i < 205; ++i) list += "p" + std::to_string(i) + ".bmp\n";
  MakeFrame(list + "##\nPhaseWinPosX 3\n");
  EXPECT_EQ(F().m_PhaseWinFilename[199], "p199.bmp");
  EXPECT_EQ(F().m_PhaseWinPosX, 3);  // the keys after the list still count
  // The phase is system value 6; one outside the list keeps the window shown.
  const std::pair<int, const char*> phases[] = {
      {5, "p5.bmp"}, {-1, "p5.bmp"}, {200, "p5.bmp"}, {100000, "p5.bmp"}, {199, "p199.bmp"}};
  // The rows build on each other. Phase 5 shows p5.bmp, the three phases outside 0 to 199 must
  // leave it there, and the last row proves that a valid phase still changes the window after the
  // ignored ones.
  for (auto [phase, shown] : phases) {
    F().m_GameData.m_SystemValue[6] = phase;
    F().UpdatePhaseWindow();
    EXPECT_EQ(F().GetTalkManager(false)->GetPhaseWindowFilename(), shown) << phase;
    EXPECT_EQ(F().GetTalkManager(true)->GetPhaseWindowFilename(), shown) << phase;
  }
}

TEST_F(GameFrameTest, WithoutSettingsTheFrameRunsOnDefaults) {
  // Capturing has to start before the frame is built, because the message naming the settings file
  // comes out during the set-up.
  vesk_test::TraceCapture trace;
  MakeInitializer();
  frame_ = std::make_unique<CGameFrameWithScript>();
  ASSERT_NE(F().GetSceneTaskControl(), nullptr);
  EXPECT_TRUE(trace.Contains("cfg\\init.ini"));
  EXPECT_EQ(F().m_SmallImageWidth, 160);
  EXPECT_EQ(F().m_SmallImageHeight, 90);
  // This test builds the frame itself instead of going through MakeFrame, so it also has to hand
  // over the draw frame.
  F().m_pDrawFrame = DrawFrame();
  // Without its layout the screen is empty and waits for the cancel key.
  F().JumpScene(Kind::kSoundView, 0, 0);
  Updates(2);
  EXPECT_EQ(History(), std::vector<int>{Kind::kSoundView});
}

// Each request against the game data's history and the control's queue.
TEST_F(GameFrameTest, RequestsEditTheHistoryAndQueueWithATransition) {
  // The talk rows need a script that exists, since a talk request for a missing one returns false
  // and queues nothing.
  WriteScript("scr\\t.txt", "Wait i0=100000\n");
  struct Case {
    const char* name;
    std::function<void(CGameFrameWithScript&)> request;
    std::vector<int> history;  // from {0 "base" "main"}
    int requestKind;
    int sceneKind;
    // The frame's script file name after the request. Only the script requests change it; the
    // others leave "base".
    std::string nextFile;
  };
  // From a history holding one normal scene, a jump replaces the top entry, a call adds one and a
  // return takes one off. A user scene is kept as its negated number, so user scene 4 appears as
  // -4. Plain and fast calls leave the same history and differ only in the kind of request queued.
  const Case cases[] = {
      {"jump script", [](auto& f) { f.JumpScriptScene("s.nut", "go", 1, 30); }, {Kind::kNormal}, SceneRequest::kJump,
       Kind::kNormal, "s.nut"},
      {"call script", [](auto& f) { f.CallScriptScene("s.nut", "go", 1, 30); }, {Kind::kNormal, Kind::kNormal},
       SceneRequest::kCall, Kind::kNormal, "s.nut"},
      {"fast call script", [](auto& f) { f.CallFastScriptScene("s.nut", "go", 1, 30); }, {Kind::kNormal, Kind::kNormal},
       SceneRequest::kCallFast, Kind::kNormal, "s.nut"},
      {"jump", [](auto& f) { f.JumpScene(Kind::kSoundView, 1, 30); }, {Kind::kSoundView}, SceneRequest::kJump,
       Kind::kSoundView, "base"},
      {"call", [](auto& f) { f.CallScene(Kind::kSoundView, 1, 30); }, {Kind::kNormal, Kind::kSoundView},
       SceneRequest::kCall, Kind::kSoundView, "base"},
      {"fast call", [](auto& f) { f.CallFastScene(Kind::kSoundView, 1, 30); }, {Kind::kNormal, Kind::kSoundView},
       SceneRequest::kCallFast, Kind::kSoundView, "base"},
      {"jump user", [](auto& f) { f.JumpUserScene(4, 1, 30); }, {-4}, SceneRequest::kJump, -4, "base"},
      {"call user", [](auto& f) { f.CallUserScene(4, 1, 30); }, {Kind::kNormal, -4}, SceneRequest::kCall, -4, "base"},
      {"fast call user", [](auto& f) { f.CallFastUserScene(4, 1, 30); }, {Kind::kNormal, -4}, SceneRequest::kCallFast,
       -4, "base"},
      {"call talk", [](auto& f) { EXPECT_TRUE(f.CallTalkScene("scr\\t.txt", false, 1, 30)); },
       {Kind::kNormal, Kind::kTalk}, SceneRequest::kCall, Kind::kTalk, "base"},
      {"fast call replay talk", [](auto& f) { EXPECT_TRUE(f.CallFastTalkScene("scr\\t.txt", true, 1, 30)); },
       {Kind::kNormal, Kind::kTalkPlayView}, SceneRequest::kCallFast, Kind::kTalkPlayView, "base"},
      {"return", [](auto& f) { f.ReturnScene(1, 30); }, {}, SceneRequest::kReturn, -1, "base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFrame();
    F().m_GameData.PushScene(Kind::kNormal, "base", "main");
    F().m_ScriptFilename = "base";
    // Empties the queue after the set-up, so that the two entries counted below can only come from
    // the request under test.
    Control().ClearRequestQueue();
    c.request(F());
    EXPECT_EQ(History(), c.history);
    EXPECT_EQ(F().GetScriptFilename(), c.nextFile);
    const auto& queue = Control().GetRequestQueue();
    // The scene change comes first and the transition behind it, carrying the type 1 and the 30
    // frames given to the request.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].kind, c.requestKind);
    // A return names no scene, so the -1 in its row is not compared.
    if (c.requestKind != SceneRequest::kReturn) {
      EXPECT_EQ(queue[0].sceneKinds, std::vector<int>{c.sceneKind});
    }
    EXPECT_EQ(queue[1].kind, SceneRequest::kBeginTransition);
    EXPECT_EQ(queue[1].transitionType, 1);
    EXPECT_EQ(queue[1].frames, 30);
    // The transition already counts as running while it is only queued; no update has happened
    // yet.
    EXPECT_TRUE(F().IsTransition());
    frame_.reset();
  }
}

TEST_F(GameFrameTest, ReturnOnAnEmptyHistoryRemovesNothingAndTalkOnAMissingScriptQueuesNothing) {
  MakeFrame();
  Control().ClearRequestQueue();
  F().ReturnScene(0, 0);
  EXPECT_EQ(History(), std::vector<int>{});
  // Cleared again so that whatever the return queued is not mistaken for something queued by the
  // failed talk.
  Control().ClearRequestQueue();
  EXPECT_FALSE(F().CallFastTalkScene("scr\\none.txt", false, 0, 0));
  EXPECT_EQ(History(), std::vector<int>{});
  EXPECT_TRUE(Control().GetRequestQueue().empty());
}

TEST_F(GameFrameTest, AReturnRecreatesAPlainCallerAndResumesAFastOne) {
  // Both ways end with the same history, {-1}. The difference is in the factory: a plain call
  // gives up the caller and the return makes it anew from the history, while a fast call keeps the
  // same object suspended.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast call" : "plain call");
    MakeFrame();
    ProbeFactory user;
    F().m_pUserTaskFactory = &user;
    F().JumpUserScene(1, 0, 0);
    Updates(1);
    // Taken while the caller is certain to live. After a plain call it may point to a deleted
    // scene, so only the fast branch uses it again.
    ProbeScene* caller = user.alive.at(0);
    if (fast) {
      F().CallFastUserScene(2, 0, 0);
    } else {
      F().CallUserScene(2, 0, 0);
    }
    Updates(1);
    F().ReturnScene(0, 0);
    Updates(1);
    EXPECT_EQ(History(), std::vector<int>{-1});
    if (fast) {
      // Two creations, the caller and the called scene. The plain branch below has a third, the
      // caller's kind 1 made once more by the return.
      EXPECT_EQ(user.created, (std::vector<int>{1, 2}));
      ASSERT_EQ(user.alive.size(), 1u);
      EXPECT_EQ(user.alive[0], caller);
      EXPECT_EQ(caller->suspends, 1);
      EXPECT_EQ(caller->resumes, 1);
    } else {
      EXPECT_EQ(user.created, (std::vector<int>{1, 2, 1}));
    }
    frame_.reset();
  }
}

// The small image is taken on entering a menu screen from a scene that is
// none, and only then.
TEST_F(GameFrameTest, MenuEntryCapturesTheSmallImage) {
  // The long wait keeps the talk running, so it is still the current scene when each request is
  // made.
  WriteScript("scr\\t.txt", "Wait i0=100000\n");
  struct Case {
    const char* name;
    std::function<void(CGameFrameWithScript&)> request;
    bool captured;
  };
  std::vector<Case> cases;
  for (int kind = Kind::kFirstMenu; kind <= Kind::kLastMenu; ++kind)
    cases.push_back({"menu from talk", [kind](auto& f) { f.CallScene(kind, 0, 0); }, true});
  cases.push_back({"a non-menu call", [](auto& f) { f.CallScene(Kind::kScriptTool, 0, 0); }, false});
  // The number is negated into the scene kind, so user scene -7 becomes kind 7 and is treated as
  // the menu screen of that kind.
  cases.push_back({"user -7 is kind 7", [](auto& f) { f.CallUserScene(-7, 0, 0); }, true});
  cases.push_back({"jump to a menu", [](auto& f) { f.JumpScene(Kind::kLoad, 0, 0); }, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFrame();
    ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
    Updates(1);
    ASSERT_EQ(Control().GetCurrentScene(), Kind::kTalk);
    c.request(F());
    // Checked with no update in between: the image is taken inside the request itself, while the
    // scene being left is still the current one.
    EXPECT_EQ(F().m_SmallImage.IsCreated(), c.captured);
    frame_.reset();
  }

  // Save, then load from the save screen: one capture.
  MakeFrame();
  ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
  Updates(1);
  F().CallScene(Kind::kSave, 0, 0);
  ASSERT_TRUE(F().m_SmallImage.IsCreated());
  // Let go of the first capture, so that a second one, made by the call from the save screen to
  // the load screen, would be seen.
  F().m_SmallImage.Release();
  Control().Update();  // the save stand-in is entered, not yet returned
  ASSERT_EQ(Control().GetCurrentScene(), Kind::kSave);
  F().CallScene(Kind::kLoad, 0, 0);
  EXPECT_FALSE(F().m_SmallImage.IsCreated());
}

TEST_F(GameFrameTest, SmallImageIsAPointFilteredShrinkOfTheScreen) {
  // Every pixel of the screen its own colour, drawn by a user scene.
  const int w = width_, h = height_;
  // Red grows by 4 a column and green by 5 a row, so pixel (3, 2) is 0xFF0C0A40. Each pixel stays
  // distinct only while the screen is at most 64 wide and 52 high; beyond that the values spill
  // out of their bytes.
  auto colour = [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | (y * 5) << 8 | 0x40; };
  MakeFrame("SaveSmallImageSizeW 16\nSaveSmallImageSizeH 12\n");
  ProbeFactory user;
  F().m_pUserTaskFactory = &user;
  F().JumpUserScene(1, 0, 0);
  Updates(1);
  // The scene exists only after the update above, so its drawing is set here. It holds references
  // to this test's locals, which is another reason for the frame to go before the test ends.
  user.alive.at(0)->drawing = [&] {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        VeskGameSDK4th::Base::Graphics::DrawFillRect(Device(), colour(x, y), static_cast<float>(x),
                                                     static_cast<float>(y), static_cast<float>(x + 1),
                                                     static_cast<float>(y + 1));
  };
  // Nothing has been painted with the pattern yet: the request has to draw the running scene to
  // get the picture it shrinks.
  F().CallScene(Kind::kSave, 0, 0);
  auto& image = F().m_SmallImage;
  ASSERT_TRUE(image.IsCreated());
  EXPECT_EQ(image.GetSize().cx, 16);
  EXPECT_EQ(image.GetSize().cy, 12);
  int mismatches = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint32_t got = 0;
      // Rows are found through the pitch, which may be larger than 16 * 4 bytes.
      std::memcpy(&got, static_cast<BYTE*>(image.GetBits()) + y * image.GetPitch() + x * 4, 4);
      // Each small pixel takes the screen pixel under its middle: (x + 0.5) * w / 16, written in
      // whole numbers. On a screen 64 wide, x = 0 would read column 2 and x = 15 column 62.
      const std::uint32_t want = colour((2 * x + 1) * w / 32, (2 * y + 1) * h / 24);
      // The top byte is masked off, so only the colour is compared.
      if ((got & 0xFFFFFF) != (want & 0xFFFFFF)) {
        ++mismatches;
        ADD_FAILURE() << x << "," << y << std::hex << " got " << got << " want " << want;
      }
    }
  EXPECT_EQ(mismatches, 0);
  frame_.reset();  // before the user factory goes
}

TEST_F(GameFrameTest, ClearAndJumpScenesStayBlackThenStartAfresh) {
  for (int kind : {Kind::kClearJumpInit, Kind::kClearJumpTitle}) {
    SCOPED_TRACE(kind);
    WriteScript("scr\\t.txt", "Wait i0=100000\n");
    MakeFrame("EntryPointScriptFilename scene\\story.nut\nTitleSceneScriptFilename scene\\title.nut\n");
    ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
    Updates(1);
    // A mark in the old game's data. It has to survive all the black updates and be wiped only on
    // the 70th.
    F().m_GameData.m_SenarioValue[3] = 9;
    F().JumpScene(kind, 0, 0);
    Updates(1);  // created, its first update
    // Updates 2 to 69. The queue must stay empty through all of them, so a scene that moves on
    // early fails with the number of the update.
    for (int n = 2; n < 70; ++n) {
      Updates(1);
      ASSERT_TRUE(Control().GetRequestQueue().empty()) << n;
    }
    ASSERT_TRUE(Device()->BeginScene());
    // Cleared to grey first, so a black pixel can only come from the scene's own drawing.
    DrawFrame()->Clear(0xFF808080);
    F().Draw();
    ASSERT_TRUE(Device()->EndScene());
    EXPECT_EQ(BackPixel(3, 3), 0u);
    EXPECT_EQ(F().m_GameData.m_SenarioValue[3], 9);
    Updates(1);  // the 70th
    EXPECT_TRUE(F().GetTalkManager(false)->IsScriptEnd() || F().GetTalkManager(false)->GetScriptName().empty());
    EXPECT_EQ(F().m_GameData.m_SenarioValue[3], 0);
    ASSERT_EQ(F().m_GameData.m_SceneStack.size(), 1u);
    const CGameData::SCENE& top = F().m_GameData.m_SceneStack[0];
    EXPECT_EQ(top.kind, 0);
    // The init kind starts from the entry point script and the title kind from the title script,
    // each at the label "scene".
    EXPECT_EQ(top.script, kind == Kind::kClearJumpInit ? "scene\\story.nut" : "scene\\title.nut");
    EXPECT_EQ(top.label, "scene");
    EXPECT_TRUE(Control().GetSceneStack().empty());
    const auto& queue = Control().GetRequestQueue();
    // The fresh start is queued like any other request: the jump, then a transition of type 1 over
    // 20 frames.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].kind, SceneRequest::kJump);
    EXPECT_EQ(queue[1].transitionType, 1);
    EXPECT_EQ(queue[1].frames, 20);
    frame_.reset();
  }
}

TEST_F(GameFrameTest, LoadGameDataRebuildsTheSavedChainOrChangesNothing) {
  constexpr int kScript = Kind::kNormal, kTalk = Kind::kTalk, kRoom = Kind::kSoundView;
  struct Case {
    const char* name;
    std::vector<int> saved;
    bool damaged;
    bool ok;
    int current;
    std::vector<int> stack;  // top first
    std::vector<int> history;
  };
  // A save screen on top of the saved history is dropped, so loading {script, save} puts the
  // player back in the script. A sound room below a talk is kept. The damaged row expects the user
  // scene -4 that was running before the load, with its history untouched.
  const Case cases[] = {
      {"script, talk", {kScript, kTalk}, false, true, kTalk, {kScript}, {kScript, kTalk}},
      {"script, save drops the save screen", {kScript, Kind::kSave}, false, true, kScript, {}, {kScript}},
      {"script, sound room, talk", {kScript, kRoom, kTalk}, false, true, kTalk, {kRoom, kScript},
       {kScript, kRoom, kTalk}},
      {"damaged", {kScript, kTalk}, true, false, -4, {}, {-4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFrame();
    {
      CGameData saved;
      // Only script scenes carry a file and a label; the others are saved with empty ones.
      for (int kind : c.saved) saved.PushScene(kind, kind == kScript ? "saved.nut" : "", kind == kScript ? "here" : "");
      saved.m_SenarioValue[1] = 42;
      const std::string path = folder_.Path() + "/slot.sav";
      ASSERT_TRUE(saved.Save(path, false));
      if (c.damaged) {
        std::string bytes = folder_.Read("slot.sav");
        // Half the file is cut off, which must make the load fail as a whole and not after some
        // values were taken over.
        folder_.Write("slot.sav", bytes.substr(0, bytes.size() / 2));
      }
    }
    ProbeFactory user;
    F().m_pUserTaskFactory = &user;
    // Gives the frame a running scene before the load, so a failed load has something to keep and
    // a good one something to replace.
    F().JumpUserScene(4, 0, 0);
    Updates(1);
    F().m_GameData.m_SenarioValue[1] = 5;
    EXPECT_EQ(F().LoadGameData(folder_.Path() + "/slot.sav"), c.ok);
    EXPECT_EQ(F().m_GameData.m_SenarioValue[1], c.ok ? 42 : 5);
    // The load only prepares the chain; the saved scenes are in place after the next update.
    Updates(1);
    EXPECT_EQ(Control().GetCurrentScene(), c.current);
    EXPECT_EQ(ControlStack(), c.stack);
    EXPECT_EQ(History(), c.history);
    // With a script scene on top, the frame's own script file and label must come from the save as
    // well.
    if (c.ok && c.current == kScript) {
      EXPECT_EQ(F().GetScriptFilename(), "saved.nut");
      EXPECT_EQ(F().GetScriptLabel(), "here");
    }
    frame_.reset();
  }
}

TEST_F(GameFrameTest, SavingStampsTheYearAndKeepsTheTalkState) {
  CGameData::SetClock([] { return static_cast<std::time_t>(1700000000); });  // November 2023
  MakeFrame();
  F().m_GameData.PushScene(Kind::kNormal, "a.nut", "main");
  EXPECT_TRUE(F().SaveGameData(folder_.Path() + "/s.sav"));
  // The clock belongs to the class, not to one object, so the real one is put back before any
  // check can end the test.
  CGameData::SetClock(nullptr);
  // The year is stamped into the running game's data too, not just into the file.
  EXPECT_EQ(F().m_GameData.m_SystemValue[0], 2023);
  CGameData back;
  ASSERT_TRUE(back.Load(folder_.Path() + "/s.sav"));
  EXPECT_EQ(back.m_SystemValue[0], 2023);
  ASSERT_EQ(back.m_SceneStack.size(), 1u);
}

TEST_F(GameFrameTest, SystemSoundsPlayAtHalfTheEffectVolume) {
  folder_.WriteBytes("sys/004.ogg", vesk_test::OggVorbisBytes(2, 44100, vesk_test::Pattern16(2, 4410)));
  MakeFrame();
  ASSERT_TRUE(F().m_SystemSound1.Load("sys\\004.ogg"));
  // Volumes run from 0 to 100 and levels from 0 to 1000, so full volume would be level 1000 and
  // half of it is 500; volume 50 gives 250.
  for (auto [volume, level] : {std::pair{100, 500}, std::pair{0, 0}, std::pair{50, 250}}) {
    // Written straight into the configuration without applying it: the volume is read each time
    // the sound is played.
    F().m_ConfigData.m_Config[kConfigEffectVolume] = volume;
    F().PlaySystemSound1();
    EXPECT_EQ(F().m_SystemSound1.GetVolumeLevel(), level) << volume;
    EXPECT_EQ(F().m_SystemSound1.GetPanLevel(), 0);
  }
}

struct CountingListener : INotifyUpdateConfig {
  int calls = 0;
  int seenMode = -1;
  void OnUpdateConfig(const CConfigData& config) override {
    ++calls;
    // Read from the configuration passed in, which shows that the new mode is already stored when
    // listeners are told.
    seenMode = config.m_Config[kConfigDisplayMode];
  }
};

TEST_F(GameFrameTest, DisplayModeFollowsTheWindowWithinOneUpdate) {
  MakeFrame();
  CountingListener listener;
  F().AddNotifyUpdateConfig(&listener);
  modeWindow_.mode = 32;  // the window switched by itself
  Updates(1);
  EXPECT_EQ(F().m_ConfigData.m_Config[kConfigDisplayMode], 32);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.seenMode, 32);
  // The configuration follows the window; the window is not asked to change back to the old mode.
  EXPECT_EQ(modeWindow_.changes, 0);

  // A mode the window cannot take comes back as the window's own.
  F().m_ConfigData.m_Config[kConfigDisplayMode] = 24;
  // The mode 24 goes to the window as one change. The window does not end up in it, so the next
  // update copies its real mode, 0, back into the configuration and tells the listener.
  F().ApplyConfig();
  EXPECT_EQ(modeWindow_.changes, 1);
  Updates(1);
  EXPECT_EQ(F().m_ConfigData.m_Config[kConfigDisplayMode], 0);
  EXPECT_EQ(listener.seenMode, 0);
  // The listener lives on this test's stack and the frame outlives it, so it must be taken off
  // here.
  F().RemoveNotifyUpdateConfig(&listener);
}

TEST_F(GameFrameTest, PairingInputAgainReplacesTheTalkManagers) {
  MakeFrame();
  auto* first = F().GetTalkManager(false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(F().GetTalkManager(true), nullptr);
  EXPECT_FALSE(first->IsPlayView());
  EXPECT_TRUE(F().GetTalkManager(true)->IsPlayView());
  // From here on first points to a deleted manager. The new one is only tested for null, since it
  // could be given the same address.
  F().SetMouse(&mouse_);  // the old pair is deleted (the sanitizer build sees a leak otherwise)
  ASSERT_NE(F().GetTalkManager(false), nullptr);
}

TEST_F(GameFrameTest, TheConfigurationIsSavedWhenTheFrameGoes) {
  MakeFrame();
  F().m_ConfigData.m_GlobalValue[77] = 1234;
  // The save happens in the frame's destruction, so the file may be read only after this.
  frame_.reset();
  CConfigData config;
  ASSERT_TRUE(config.Load());
  EXPECT_EQ(config.m_GlobalValue[77], 1234);
}

}  // namespace
