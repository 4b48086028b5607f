// Scene scripts running in the frame: the script task's core natives, the
// frame's scene and value natives, the frame-by-frame run with "Suspend",
// and the maker's one-line messages for compile and run-time errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "base/debug_window.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "base/virtual_key.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/game_script.h"
#include "scriptframe_test_support.h"
#include "support/trace_capture.h"
#include "talk/game_data.h"
#include "talk/talk_manager.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CExecuteScriptScene;
using VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;
using VeskGameSDK4th::GameFrameWithScript::CGameScript;
using VeskGameSDK4th::GameLibrary::CGameData;
namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;

// A user scene factory whose scenes idle until the test returns from them.
struct IdleUserScenes : VeskGameSDK4th::GameBase::ITaskFactory {
  struct Idle : VeskGameSDK4th::GameBase::ITask {
    void OnAdd() override {}
    void Update() override {}
    void Draw() override {}
    void Restore() override {}
    void Suspend() override {}
    void Resume() override {}
    void OnRemove() override {}
  };
  VeskGameSDK4th::GameBase::ITask* Create(int) override { return new Idle; }
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override { delete task; }
};

// ---- natives called directly --------------------------------------------------------------------

// Remembers which code was asked how.
class AskedKeyboard : public VeskGameSDK4th::Base::IKeyboard {
 public:
  bool Update() override { return true; }
  bool IsPush(int code) override { return Ask("push", code); }
  bool IsTrigger(int code) override { return Ask("trigger", code); }
  bool IsRelease(int code) override { return Ask("release", code); }
  int GetState(int) override { return 0; }
  void SetGuardTime(DWORD) override {}
  void SetGuardFrames(DWORD) override {}
  bool IsGuard() override { return false; }
  bool IsCreated() override { return true; }
  bool Ask(const char* how, int code) {
    asked = std::string(how) + " " + std::to_string(code);
    return true;
  }
  std::string asked;
};

TEST(ScriptNatives, KeyNamesAndModes) {
  CGameScript script;
  AskedKeyboard keyboard;
  VeskGameSDK4th::Base::CVirtualKey keys;
  keys.Add(4, &keyboard, 0x53);
  script.m_pKeyboard = &keyboard;
  script.m_pVirtualKey = &keys;
  struct Case {
    const char* name;
    int mode;
    bool answer;
    const char* asked;
  };
  const Case cases[] = {
      {"VK_A", 0, true, "push 65"},         {"VK_A", 1, true, "trigger 65"},   {"VK_A", 2, true, "release 65"},
      {"VK_A", 3, false, ""},               {"vk_a", 0, true, "push 0"},       {"VK_0", 1, true, "trigger 48"},
      {"VK_LBUTTON", 0, true, "push 1"},    {"VK_F24", 0, true, "push 135"},   {"VK_OEM_CLEAR", 0, true, "push 254"},
      {"VK_NUMPAD9", 0, true, "push 105"},  {"VK_ESCAPE", 2, true, "release 27"}, {"", 0, true, "push 0"},
  };
  for (const Case& c : cases) {
    keyboard.asked.clear();
    EXPECT_EQ(script.IsPushKey(c.name, c.mode), c.answer) << c.name << " " << c.mode;
    EXPECT_EQ(keyboard.asked, c.asked) << c.name << " " << c.mode;
  }
  // Game keys go through the virtual keys: "GK_SKIP" is key 4.
  keyboard.asked.clear();
  EXPECT_TRUE(script.IsPushGameKey("GK_SKIP", 1));
  EXPECT_EQ(keyboard.asked, "trigger 83");
  EXPECT_EQ(CGameScript::FindGameKey("GK_PAGEUP"), 2);
  EXPECT_EQ(CGameScript::FindGameKey("GK_PAGEDOWN"), 3);
  EXPECT_EQ(CGameScript::FindGameKey("gk_skip"), 0);
  EXPECT_FALSE(script.IsPushGameKey("GK_SKIP", 5));
}

TEST(ScriptNatives, SineRandomAndCounters) {
  CGameScript script;
  EXPECT_FLOAT_EQ(script.GetSin(128), 1.0f);
  EXPECT_FLOAT_EQ(script.GetSin(640), script.GetSin(128));
  EXPECT_FLOAT_EQ(script.GetCos(0), 1.0f);
  EXPECT_FLOAT_EQ(script.GetCos(256), -1.0f);
  EXPECT_EQ(script.GetRandom(0), 0);
  EXPECT_EQ(script.GetRandom(-5), 0);
  CGameScript::GetSharedRandom().SetSeed(5);
  for (int i = 0; i < 50; ++i) {
    const int r = script.GetRandom(3);
    EXPECT_TRUE(r >= 0 && r < 3) << r;
  }

  EXPECT_TRUE(script.CreateCounter(1, 0));
  script.SetCounter(1, 0, 100, 11);
  EXPECT_EQ(script.GetCounterValue(1, 10), 100);
  EXPECT_EQ(script.GetCounterValue(1, 20), 100);
  EXPECT_EQ(script.GetCounterValue(1, 5), 50);
  // The count is how many positions the script reads: one step fewer.
  struct Steps : VeskGameSDK4th::Base::CLinearCounter {
    void Set(int start, int end, int steps) override {
      set = steps;
      CLinearCounter::Set(start, end, steps);
    }
    int set = 99;
  };
  auto* steps = new Steps;
  script._AddCounter(7, std::unique_ptr<VeskGameSDK4th::Base::ICounter>(steps));
  for (auto [count, set] : {std::pair{-1, -1}, {0, 0}, {1, 1}, {-5, -4}, {2, 1}, {11, 10}}) {
    script.SetCounter(7, 0, 100, count);
    EXPECT_EQ(steps->set, set) << count;
  }
  EXPECT_FALSE(script.CreateCounter(2, 4));
  EXPECT_EQ(script._FindCounter(2), nullptr);
  for (int kind = 0; kind < 4; ++kind) EXPECT_TRUE(script.CreateCounter(10 + kind, kind));
  // A counter made again under an id replaces the old one.
  auto* before = script._FindCounter(10);
  EXPECT_TRUE(script.CreateCounter(10, 1));
  EXPECT_NE(script._FindCounter(10), before);
  script.ReleaseCounter(1);
  EXPECT_EQ(script.GetCounterValue(1, 3), 0);
  script.SetCounter(1, 0, 5, 5);  // no counter: nothing happens
}

TEST(ScriptNatives, SceneAndTransitionNames) {
  const std::pair<const char*, int> scenes[] = {
      {"Normal", 0},  {"Talk", 1},  {"Talk_PlayView", 2}, {"Config", 3},        {"CgView", 4},
      {"PlayView", 5}, {"SoundView", 6}, {"Save", 7},      {"Load", 8},          {"CgView_Inner", 9},
      {"ScriptTool", 10}, {"Clear_JumpInitScene", 11},   {"Clear_JumpTitleScene", 12}};
  for (auto [name, kind] : scenes) {
    int found = -1;
    EXPECT_TRUE(CGameFrameWithScript::FindSceneKind(name, &found)) << name;
    EXPECT_EQ(found, kind) << name;
  }
  int found = -1;
  EXPECT_FALSE(CGameFrameWithScript::FindSceneKind("normal", &found));
  EXPECT_FALSE(CGameFrameWithScript::FindSceneKind("scene\\main.txt", &found));

  // Every row of the table, in its order, then names it does not hold.
  const std::pair<const char*, int> transitions[] = {
      {"Trans_None", 0}, {"Trans_Fade", 1}, {"Trans_BitmapFade", 2}, {"Trans_Bit1", 3}, {"Trans_Bit2", 4},
      {"Trans_Bit3", 5}, {"Trans_Mosaic1", 6}, {"Trans_MosaicFade1", 7}, {"Trans_Mosaic2", 8},
      {"Trans_MosaicFade2", 9}, {"Trans_Mosaic3", 10}, {"Trans_MosaicFade3", 11}, {"Trans_Wave1", 12},
      {"Trans_Wave2", 13}, {"Trans_Wave3", 14}, {"Trans_Wave4", 15}, {"Trans_Wave5", 16}, {"Trans_Wave6", 17},
      {"Trans_Zoom1", 18}, {"Trans_ZoomFade1", 19}, {"Trans_Zoom2", 20}, {"Trans_ZoomFade2", 21},
      {"Trans_RotateZoom1", 22}, {"Trans_RotateZoomFade1", 23}, {"Trans_RotateZoom2", 24},
      {"Trans_RotateZoomFade2", 25}, {"Trans_RotateZoom3", 26}, {"Trans_RotateZoomFade3", 27},
      {"Trans_RotateZoom4", 28}, {"Trans_RotateZoomFade4", 29}, {"Trans_TriangleBreak1", 30},
      {"Trans_TriangleBreakFade1", 31}, {"Trans_TriangleBreak2", 32}, {"Trans_TriangleBreakFade2", 33},
      {"Trans_TriangleBreak3", 34}, {"Trans_TriangleBreakFade3", 35}, {"Trans_TriangleBreak4", 36},
      {"Trans_TriangleBreakFade4", 37}, {"Trans_Blur1", 38}, {"Trans_Blur2", 39}, {"Trans_Blur3", 40},
      {"Trans_Blind1", 41}, {"Trans_BlindFade1", 42}, {"Trans_Blind2", 43}, {"Trans_BlindFade2", 44},
      {"Trans_Blind3", 45}, {"Trans_BlindFade3", 46}, {"Trans_Blind4", 47}, {"Trans_BlindFade4", 48},
      {"Trans_Blind5", 49}, {"Trans_BlindFade5", 50}, {"Trans_Blind6", 51}, {"Trans_BlindFade6", 52},
      {"Trans_Zoom3", 53}, {"Trans_ZyamiZyami1", 54}, {"Trans_ZyamiZyami2", 55}, {"Trans_Flush", -1},
      {"trans_fade", 0}, {"Trans_Fade ", 0}, {"", 0},
  };
  for (auto [name, kind] : transitions) EXPECT_EQ(CGameFrameWithScript::FindTransition(name), kind) << name;
}

// ---- scripts in the frame -----------------------------------------------------------------------

class ScriptSceneTest : public scriptframe_test::FrameTest {
 protected:
  // Writes the scene script and starts it at `label` in a new frame.
  void Start(const std::string& source, const std::string& label = "main", const std::string& file = "s.nut") {
    folder_.Write(file, source);
    MakeFrame();
    F().m_pUserTaskFactory = userFactory_;
    F().JumpScriptScene(file, label, 0, 0);
    Updates(1);
  }
  // Handed to every frame Start makes: the game's user scenes.
  VeskGameSDK4th::GameBase::ITaskFactory* userFactory_ = nullptr;
  int Senario(int i) { return F().m_GameData.m_SenarioValue.at(static_cast<std::size_t>(i)); }
  // The running script scene (the first the frame's control holds).
  CExecuteScriptScene* Scene() {
    auto& tasks = Control().GetTaskControl();
    for (int n = 0; n < tasks.GetTaskCount(); ++n)
      if (auto* s = dynamic_cast<CExecuteScriptScene*>(tasks.GetTask(tasks.GetTaskIdAt(n)))) return s;
    return nullptr;
  }
};

TEST_F(ScriptSceneTest, ASuspendingLoopAdvancesOncePerUpdate) {
  Start("x <- 0;\nfunction main() {\n  while (true) {\n    x++;\n    SetLocalSenarioData(0, x);\n"
        "    Suspend();\n  }\n}\n");
  // The scene's first update follows its start in the same frame.
  const int first = Senario(0);
  EXPECT_GE(first, 1);
  Updates(3);
  EXPECT_EQ(Senario(0), first + 3);
  ASSERT_NE(Scene(), nullptr);
  EXPECT_TRUE(Scene()->GetScript().m_Squirrel.IsSuspended());
}

TEST_F(ScriptSceneTest, AScriptWithoutSuspendEndsInsideItsStart) {
  Start("function main() { SetLocalSenarioData(0, GetLocalSenarioData(0) + 1); }");
  EXPECT_EQ(Senario(0), 1);
  Updates(3);
  EXPECT_EQ(Senario(0), 1);
  ASSERT_NE(Scene(), nullptr);
  EXPECT_FALSE(Scene()->GetScript().m_Squirrel.IsSuspended());
}

TEST_F(ScriptSceneTest, SuspendInTopLevelCodeOnlyWarns) {
  vesk_test::TraceCapture trace;
  Start("SetLocalSenarioData(0, 1);\nSuspend();\nSetLocalSenarioData(1, 2);\n"
        "function main() { SetLocalSenarioData(2, 3); }");
  EXPECT_EQ(Senario(1), 2);
  EXPECT_EQ(Senario(2), 3);
  EXPECT_TRUE(trace.Contains("vesk: script warning: s.nut:2: Suspend")) << testing::PrintToString(trace.Lines());
}

TEST_F(ScriptSceneTest, ValuesRoundTripAndIndexesOutsideTheTablesChangeNothing) {
  Start(R"(function main() {
  SetGlobalData(9999, 7); SetLocalSystemData(9999, 8); SetLocalSenarioData(9999, 9); SetConfigData(999, 10);
  SetGlobalString(999, "g"); SetLocalSystemString(9999, "y"); SetLocalSenarioString(999, "n");
  SetLocalSenarioData(0, GetGlobalData(9999) + GetLocalSystemData(9999) + GetConfigData(999));
  SetLocalSenarioString(0, GetGlobalString(999) + GetLocalSystemString(9999) + GetLocalSenarioString(999));
  SetGlobalData(10000, 1); SetGlobalData(-1, 1); SetConfigData(1000, 1); SetLocalSenarioString(1000, "x");
  SetLocalSystemData(10000, 1); SetGlobalString(1000, "x"); SetLocalSystemString(10000, "x");
  SetLocalSenarioData(1, GetLocalSenarioData(10000) + GetGlobalData(-5) + GetConfigData(1000));
  SetLocalSenarioString(1, GetGlobalString(1000) + GetLocalSenarioString(-1) + "|");
  SetLocalSenarioData(2, 2.5);
  SetConfigData(8, 2147483647); SetConfigData(4, -2147483647 - 1);
})");
  // A setting with a range is held to it.
  EXPECT_EQ(F().m_ConfigData.m_Config.at(8), 100);
  EXPECT_EQ(F().m_ConfigData.m_Config.at(4), 0);
  EXPECT_EQ(F().m_ConfigData.m_GlobalValue.at(9999), 7);
  EXPECT_EQ(F().m_GameData.m_SystemValue.at(9999), 8);
  EXPECT_EQ(Senario(9999), 9);
  EXPECT_EQ(F().m_ConfigData.m_Config.at(999), 10);
  EXPECT_EQ(Senario(0), 25);
  EXPECT_EQ(F().m_GameData.m_SenarioString.at(0), "gyn");
  EXPECT_EQ(Senario(1), 0);
  EXPECT_EQ(F().m_GameData.m_SenarioString.at(1), "|");
  EXPECT_EQ(F().m_ConfigData.m_GlobalValue.size(), 10000u);
  EXPECT_EQ(F().m_GameData.m_SenarioString.size(), 1000u);
  // A float where an int is read gives 0.
  EXPECT_EQ(Senario(2), 0);

  CGameData::SetClock([] { return static_cast<std::time_t>(1700000000); });  // November 2023
  EXPECT_TRUE(F().SaveGameData(folder_.Path() + "/s.sav"));
  CGameData::SetClock(nullptr);
  EXPECT_EQ(F().GetLocalSystemData(0), 2023);
}

TEST_F(ScriptSceneTest, SceneNativesQueueTheFramesRequests) {
  WriteScript("scr\\t.txt", "Wait i0=100000\n");
  folder_.Write("other.nut", "function scene() { Suspend(); }\n");
  struct NoScene : VeskGameSDK4th::GameBase::ITaskFactory {
    VeskGameSDK4th::GameBase::ITask* Create(int) override { return nullptr; }
    void Destroy(VeskGameSDK4th::GameBase::ITask*) override {}
  } user;
  userFactory_ = &user;
  struct Case {
    const char* call;
    std::vector<int> history;  // after the next update
    int transition;
  };
  const Case cases[] = {
      {"CallTalkScene(\"scr\\\\t.txt\", false, \"Trans_Fade\", 10)", {0, 1}, 1},
      {"CallTalkScene(\"scr\\\\t.txt\", true, \"trans_fade\", 10)", {0, 2}, 0},
      {"CallScene(\"Config\", \"Trans_Flush\", 10)", {0, 3}, -1},
      {"JumpScene(\"other.nut\", \"Trans_Wave1\", 10)", {0}, 12},
      {"CallFastUserScene(3, \"Trans_None\", 10)", {0, -3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Start(std::string("function main() { ") + c.call + "; Suspend(); }");
    const auto& queue = Control().GetRequestQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1].transitionType, c.transition);
    EXPECT_EQ(History(), c.history);
    frame_.reset();
  }
  // The lowest int names no user scene: one line each, and nothing queued.
  for (const char* native : {"JumpUserScene", "CallUserScene", "CallFastUserScene"}) {
    SCOPED_TRACE(native);
    vesk_test::TraceCapture trace;
    Start(std::string("function main() { ") + native + "(-2147483647 - 1, \"Trans_None\", 10); Suspend(); }");
    EXPECT_TRUE(Control().GetRequestQueue().empty());
    EXPECT_EQ(History(), std::vector<int>{0});
    EXPECT_TRUE(trace.Contains(std::string(native) + "(-2147483648): no such scene"));
    frame_.reset();
  }
  // The talk script plays on its manager before the talk scene exists.
  Start("function main() { CallTalkScene(\"scr\\\\t.txt\", true, \"\", 0); Suspend(); }");
  EXPECT_EQ(F().GetTalkManager(true)->GetScriptName(), "scr\\t.txt");
  EXPECT_FALSE(F().GetTalkManager(true)->IsScriptEnd());
  EXPECT_NE(F().GetTalkManager(false)->GetScriptName(), "scr\\t.txt");
}

TEST_F(ScriptSceneTest, JumpNormalRestartsAtTheLabelAndReturnsRestartOrResume) {
  // Counts its starts and, on the first, jumps to "Normal" (itself).
  Start("function main() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n"
        "  if (GetLocalSenarioData(0) == 1) JumpScene(\"Normal\", \"\", 0);\n"
        "  while (true) { SetLocalSenarioData(1, GetLocalSenarioData(1) + 1); Suspend(); }\n}\n");
  Updates(2);
  EXPECT_EQ(Senario(0), 2);

  IdleUserScenes user;  // idles until the test returns from it
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast call" : "plain call");
    frame_.reset();
    Start("function main() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n"
          "  while (true) { SetLocalSenarioData(1, GetLocalSenarioData(1) + 1); Suspend(); }\n}\n");
    F().m_pUserTaskFactory = &user;
    if (fast) {
      F().CallFastUserScene(1, 0, 0);
    } else {
      F().CallUserScene(1, 0, 0);
    }
    Updates(2);
    F().ReturnScene(0, 0);
    Updates(2);
    // A plain call's return starts the script again; a fast call's goes on.
    EXPECT_EQ(Senario(0), fast ? 1 : 2);
  }
}

// ---- errors -------------------------------------------------------------------------------------

TEST_F(ScriptSceneTest, ErrorsNameTheMakersFileAndLine) {
  struct Case {
    const char* name;
    const char* main;
    const char* inc;
    const char* line;
    bool idle;
  };
  const Case cases[] = {
      {"compile error in an include after line comments",
       "// one\n#include \"sub/inc.nut\"\nfunction main() { SetLocalSenarioData(0, 1); }\n",
       "// a\n// b\nlocal a = 1; /* joined\n lines */\nlocal = ;\n", "vesk: script error: sub\\inc.nut:5: ", true},
      {"run-time error in an include",
       "#include \"sub/inc.nut\"\nfunction main() {\n  SetLocalSenarioData(0, 1);\n  Fail();\n}\n",
       "// comment\n/* two\n lines */ function Fail() {\n  local t = {};\n  return t.foo;\n}\n",
       "vesk: script error: sub\\inc.nut:5: the index 'foo' does not exist", false},
      {"run-time error after a wake-up",
       "function main() {\n  SetLocalSenarioData(0, 1);\n  Suspend();\n\n  null.x();\n}\n", "",
       "vesk: script error: s.nut:5: ", false},
      {"a runaway loop", "function main() {\n  SetLocalSenarioData(0, 1);\n  while (true) {}\n}\n", "",
       "vesk: script error: s.nut:3: step limit exceeded", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_test::TraceCapture trace;
    folder_.Write("sub/inc.nut", c.inc);
    testing::internal::CaptureStderr();
    Start(c.main);
    Updates(3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    int lines = 0;
    for (std::size_t at = err.find("vesk: script error"); at != std::string::npos;
         at = err.find("vesk: script error", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1) << err;
    EXPECT_TRUE(trace.Contains(c.line)) << testing::PrintToString(trace.Lines());
    // A compile error leaves nothing run; a run-time error what ran before it.
    EXPECT_EQ(Senario(0), c.idle ? 0 : 1);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_FALSE(Scene()->GetScript().m_Squirrel.IsSuspended());
    // The frame goes on.
    Updates(2);
    InScene([&] { F().Draw(); });
    frame_.reset();
  }
}

// A maker's mistake that a scene script makes: one line on stderr that names
// it with the script's file and line, and the game goes on.
TEST_F(ScriptSceneTest, MakersMistakesAreOneLineAtTheScriptsLine) {
  struct Case {
    const char* name;
    const char* file;
    const char* source;
    const char* line;
  };
  const Case cases[] = {
      {"no entry function", "x.nut", "function Main() { SetLocalSenarioData(0, 1); }\n",
       "vesk: script error: x.nut: no function 'main'"},
      {"a missing include", "x.nut", "// one\n#include \"nothere.nut\"\nfunction main() {}\n",
       "vesk: script error: x.nut:2: cannot include nothere.nut"},
      {"too many arguments", "s.nut", "function main() {\n  SetLocalSenarioData(5, 7, 9);\n}\n",
       "vesk: s.nut:2: SetLocalSenarioData takes 2 arguments, given 3"},
      {"too few arguments", "s.nut", "function main() {\n\n  SetLocalSenarioData(5);\n}\n",
       "vesk: s.nut:3: SetLocalSenarioData takes 2 arguments, given 1"},
      {"a misspelt transition", "s.nut", "function main() {\n  CallScene(\"Talk\", \"Trans_Fdae\", 10);\n}\n",
       "vesk: s.nut:2: CallScene: no transition 'Trans_Fdae'; the scene changes without one"},
      {"a return with no calling scene", "s.nut", "function main() {\n  ReturnScene(\"Trans_Fade\", 10);\n}\n",
       "vesk: s.nut:2: ReturnScene: no scene called this one; the scene stays"},
      {"an unknown scene name", "s.nut", "function main() {\n  JumpScene(\"Titel\", \"\", 0);\n}\n",
       "vesk: s.nut:2: JumpScene: 'Titel' is no scene name and no script file that opens; the scene stays"},
      {"no user scenes", "s.nut", "function main() {\n  JumpUserScene(1, \"\", 0);\n}\n",
       "vesk: s.nut:2: JumpUserScene: this game has no user scenes; the scene stays"},
      {"a missing talk script", "s.nut", "function main() {\n  CallTalkScene(\"scr\\\\no.txt\", false, \"\", 0);\n}\n",
       "vesk: s.nut:2: CallTalkScene: cannot play the talk script scr\\no.txt: it is missing; the scene stays"},
      {"a missing picture", "s.nut", "function main() {\n  LoadSprite(1, \"obj\\\\no.bmp\", false);\n}\n",
       "vesk: s.nut:2: cannot load the picture obj\\no.bmp: it is missing"},
      {"a missing divided picture", "s.nut",
       "function main() {\n  LoadDivideSprite(1, \"obj\\\\no.bmp\", false, 2, 2);\n}\n",
       "vesk: s.nut:2: cannot load the picture obj\\no.bmp: it is missing"},
      {"a missing sound", "s.nut", "function main() {\n  LoadSound(1, \"se\\\\no.ogg\", 0);\n}\n",
       "vesk: s.nut:2: cannot load the sound se\\no.ogg: it is missing"},
  };
  // The talk scene called in one case reads the question box's layout.
  folder_.Write("cfg/MessageBox.ini", "#msgbox_exit\n##\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_test::TraceCapture trace;
    testing::internal::CaptureStderr();
    Start(c.source, "main", c.file);
    Updates(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(c.line) + "\n");
    EXPECT_TRUE(trace.Contains(c.line)) << testing::PrintToString(trace.Lines());
    // The frame goes on.
    InScene([&] { F().Draw(); });
    frame_.reset();
  }
  // The call with too many arguments ran with its first two.
  Start("function main() { SetLocalSenarioData(5, 7, 9); }");
  EXPECT_EQ(Senario(5), 7);
}

// A value of another kind than a native reads: one line naming the native,
// the argument, the kind it takes and the kind given, at the script's line,
// once per place; the call goes on with the neutral value. So for a value of
// the right kind that the native cannot use (a negative id, a key's name).
TEST_F(ScriptSceneTest, ValuesOfTheWrongKindAreNamedAtTheScriptsLine) {
  struct Case {
    const char* name;
    const char* call;
    const char* line;
  };
  const Case cases[] = {
      {"a string for an int", "SetSpritePos(1, \"100\", 200)",
       "SetSpritePos argument 2 takes an int, given a string (\"100\"); it reads as 0"},
      {"a table for a picture name", "LoadSprite(2, {}, true)",
       "LoadSprite argument 2 takes a string, given a table; it reads as \"\""},
      {"null", "SetSpriteBright(1, null)", "SetSpriteBright argument 2 takes an int, given null; it reads as 0"},
      {"an int for a bool", "SetSpriteLinear(1, 1)",
       "SetSpriteLinear argument 2 takes a bool, given an int (1); it reads as false"},
      {"an int for a float", "SetSpriteScale(1, 2, 2.0, 0, 0)",
       "SetSpriteScale argument 2 takes a float, given an int (2; write 2.0); it reads as 0.0"},
      {"a float past the int range", "SetSpritePos(1, 0, 3e9)",
       "SetSpritePos argument 3 takes an int, given a float (3e+09, past the int range); it reads as 0"},
      {"ints for the message box's texts", "MessageBox(1, 2, 3, 4)",
       "MessageBox argument 1 takes a string, given an int (1); it reads as \"\""},
      {"a negative id", "LoadSound(-3, \"se\\\\no.ogg\", 0)",
       "LoadSound: id -3 is negative; ids are 0 or more (the call goes on)"},
      {"a sound never loaded", "PlaySound(77, 0, 0.0)",
       "PlaySound: sound 77 was never loaded (LoadSound); the call does nothing"},
      {"a misspelt key", "IsPushKey(\"RETRUN\", 1)",
       "IsPushKey: no key 'RETRUN' (the nearest is VK_RETURN); it is never pushed"},
      {"a misspelt game key", "IsPushGameKey(\"Decied\", 0)",
       "IsPushGameKey: no game key 'Decied' (GK_OK, GK_NO, GK_SKIP, GK_PAGEUP or GK_PAGEDOWN); it reads as GK_OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    // Twice a frame, for three frames: said once.
    Start(std::string("function main() {\n  while (true) {\n    ") + c.call + ";\n    " + c.call +
          ";\n    Suspend();\n  }\n}\n");
    Updates(3);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = std::string("vesk: s.nut:3: ") + c.line + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_NE(err.find(std::string("vesk: s.nut:4: ") + c.line + "\n"), std::string::npos) << err;
    frame_.reset();
  }
  // A number written past the int range wraps: said once, at its line, as
  // the script loads.
  testing::internal::CaptureStderr();
  Start("// positions\nfunction main() {\n  SetSpritePos(1, 3000000000, 0);\n}\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: s.nut:3: the number 3000000000 is past the int range (it wraps to -1294967296)\n");
  frame_.reset();
  // A value that changes every frame is said once all the same (in a file
  // of its own: s.nut:3 said its SetSpritePos argument 2 above, for the run).
  testing::internal::CaptureStderr();
  Start("function main() {\n  for (local i = 0; ; ++i) {\n    SetSpritePos(1, i.tofloat(), 0);\n    Suspend();\n  }\n}\n",
        "main", "v.nut");
  Updates(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: v.nut:3: SetSpritePos argument 2 takes an int, given a float (0); it reads as 0\n");
  frame_.reset();
  // The sound loaded, released and asked for again is no mistake of that kind.
  testing::internal::CaptureStderr();
  Start("function main() {\n  LoadSound(4, \"x.ogg\", 0);\n  ReleaseSound(4);\n  PlaySound(4, 0, 0.0);\n}\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vesk: s.nut:2: cannot load the sound x.ogg: it is missing\n");
}

// A script that starts itself again and again (a jump to itself, a fast call
// of itself, which is made plainly) says each of its lines once for the run,
// as does a native called with too few arguments every frame.
TEST_F(ScriptSceneTest, AScriptThatStartsItselfAgainSaysEachLineOnceForTheRun) {
  struct Case {
    const char* file;
    const char* end;  // how the scene goes on after its first frame
  };
  const Case cases[] = {
      {"j.nut", "  JumpScene(\"j.nut\", \"\", 0);\n"},
      {"f.nut", "  CallFastScene(\"f.nut\", \"\", 0);\n"},
      {"w.nut", "  while (true) {\n    GetSin();\n    Suspend();\n  }\n"},
      {"e.nut", "  CallFastScene(\"e.nut\", \"\", 0);\n  local none = null;\n  none.x = 1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = c.file;
    testing::internal::CaptureStderr();
    // A sound is named once per name: each case has its own.
    Start("function scene() {\n  SetSpritePos(1, \"100\", 0);\n  GetSin();\n  LoadSound(-1, \"" + file +
              ".ogg\", 0);\n  JumpScene(\"Titel\", \"\", 0);\n  local big = 3000000000;\n"
          "  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n  Suspend();\n" +
              std::string(c.end) + "}\n",
          "scene", file);
    Updates(12);
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> expected = {
        "vesk: " + file + ":6: the number 3000000000 is past the int range (it wraps to -1294967296)",
        "vesk: " + file + ":2: SetSpritePos argument 2 takes an int, given a string (\"100\"); it reads as 0",
        "vesk: " + file + ":3: GetSin takes 1 argument, given 0",
        "vesk: " + file + ":4: LoadSound: id -1 is negative; ids are 0 or more (the call goes on)",
        "vesk: " + file + ":4: cannot load the sound " + file + ".ogg: it is missing",
        "vesk: " + file + ":5: JumpScene: 'Titel' is no scene name and no script file that opens; the scene stays",
    };
    if (file == "f.nut" || file == "e.nut")
      expected.push_back("vesk: " + file + ":9: a fast call of a scene of the caller's own kind cannot keep the "
                         "caller; it is called plainly, and the caller starts again when it returns");
    if (file == "e.nut") expected.push_back("vesk: script error: e.nut:11: trying to set 'null'");
    if (file == "w.nut") {
      expected.push_back("vesk: w.nut:10: GetSin takes 1 argument, given 0");
      EXPECT_EQ(Senario(0), 1);
    } else {
      EXPECT_GE(Senario(0), 5);  // started again and again
    }
    std::string want;
    for (const std::string& line : expected) want += line + "\n";
    EXPECT_EQ(err, want);
    frame_.reset();
  }
}

// A picture asked for every frame is named once.
TEST_F(ScriptSceneTest, AMissingPictureIsNamedOnce) {
  testing::internal::CaptureStderr();
  Start("function main() {\n  while (true) {\n    LoadSprite(1, \"no.bmp\", false);\n    Suspend();\n  }\n}\n");
  Updates(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vesk: s.nut:3: cannot load the picture no.bmp: it is missing\n");
}

// A fast call keeps its caller under the scene's kind, so a script scene
// cannot keep a script scene: the call is made plainly and the called script
// runs; returning starts the caller again.
TEST_F(ScriptSceneTest, AFastCallOfAScriptSceneFromAScriptSceneRunsIt) {
  folder_.Write("b.nut", "function scene() { SetLocalSenarioData(1, 1); ReturnScene(\"\", 0); }\n");
  testing::internal::CaptureStderr();
  Start("function main() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n"
        "  if (GetLocalSenarioData(0) == 1) CallFastScene(\"b.nut\", \"\", 0);\n  Suspend();\n}\n");
  Updates(4);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("vesk: s.nut:3: a fast call of a scene of the caller's own kind cannot keep the caller", 0), 0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(Senario(1), 1);
  EXPECT_EQ(Senario(0), 2);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A title script that calls a scene and returns in the same step: the
// called scene is made and starts (with the script its request named), and
// what it asks for as it starts is carried out at the next frame, after the
// return has made the title again.
TEST_F(ScriptSceneTest, ASceneCalledAndReturnedFromInOneStepStillLeadsOn) {
  folder_.Write("scene/p.nut", "function scene() { JumpScene(\"Config\", \"\", 0); }\n");
  folder_.Write("scene/title.nut", "function scene() { CallScene(\"scene\\\\p.nut\", \"\", 0); ReturnScene(\"\", 0); }\n");
  MakeFrame();
  F().JumpScriptScene("scene\\title.nut", "scene", 0, 0);
  Updates(8);
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  EXPECT_EQ(Control().GetCurrentScene(), 3);
  EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(3));
  EXPECT_EQ(Control().GetTaskControl().GetTaskCount(), 1);
  EXPECT_TRUE(ControlStack().empty());
  EXPECT_EQ(History(), std::vector<int>{3});
}

// Counts the scenes the frame's factory makes, by kind, standing in the
// frame's place of the factory. The scenes it made keep it as theirs, so the
// frame goes with it: a test that stops early (a failed assertion) leaves no
// frame behind that would destroy its scenes through a factory freed.
struct CountingScenes : VeskGameSDK4th::GameBase::ITaskFactory {
  using Frame = VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;
  explicit CountingScenes(std::unique_ptr<Frame>& frame)
      : frame(frame), inner(frame->GetSceneTaskControl()->GetSceneFactory()) {
    frame->GetSceneTaskControl()->SetSceneFactory(this);
  }
  ~CountingScenes() override { frame.reset(); }
  CountingScenes(const CountingScenes&) = delete;
  CountingScenes& operator=(const CountingScenes&) = delete;
  VeskGameSDK4th::GameBase::ITask* Create(int kind) override {
    ++made[kind];
    return inner->Create(kind);
  }
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override { inner->Destroy(task); }
  int All() const {
    int n = 0;
    for (const auto& [kind, count] : made) n += count;
    return n;
  }
  std::unique_ptr<Frame>& frame;
  VeskGameSDK4th::GameBase::ITaskFactory* inner;
  std::map<int, int> made;
};

// A script that asks, as it starts, for scenes that do the same (calls itself
// and returns, at its start or every frame, or jumps to itself twice every
// frame) doubles its requests every frame, and every scene it makes compiles
// its script. After the handful a step may ask at once it makes two scenes a
// frame; the rest of a frame's requests are dropped with one line at each
// place. (A fast call of the caller's own kind is a plain call; a picture
// called instead runs as a script that does not compile and asks for
// nothing.) Nothing grows. A game's handful of requests in one step is
// carried out whole.
TEST_F(ScriptSceneTest, ARunawayMakesTwoScenesAFrameAndAStepsHandfulIsCarriedOutWhole) {
  folder_.Write("bg/pic.bmp", "BM");
  constexpr int burst = CGameFrameWithScript::kSceneRequestBurst;
  constexpr int perUpdate = CGameFrameWithScript::kSceneRequestsPerUpdate;
  const std::string held = "scene requests come faster than a game asks them (16 at once, then 2 a frame)";
  // Each case a script of its own: a line is said once per place for the run.
  struct Case {
    const char* script;
    const char* body;     // %s: the script's own file
    const char* line;     // said once at line 2 besides the argument count
    bool held;            // a runaway: held to two scenes a frame
  };
  const Case cases[] = {
      {"p1", "  CallScene(\"%s\", \"\", 0); ReturnScene();\n", nullptr, true},
      {"e1", "  while (true) {\n    CallScene(\"%s\", \"\", 0);\n    ReturnScene(\"\", 0);\n    Suspend();\n  }\n",
       nullptr, true},
      {"j1", "  while (true) {\n    JumpScene(\"%s\", \"\", 0);\n    JumpScene(\"%s\", \"\", 0);\n    Suspend();\n  }\n",
       nullptr, true},
      // The scene that asks is gone by then: the return has made another of
      // its kind, which the fast call would keep.
      {"p2", "  CallFastScene(\"%s\", \"\", 0); ReturnScene();\n",
       "CallFastScene: the scene requests before it make a scene of this kind", false},
      {"p3", "  CallFastScene(\"bg\\\\pic.bmp\", \"\", 0); ReturnScene();\n", "vesk: script error: bg\\pic.bmp", false},
  };
  for (const Case& c : cases) {
    const std::string file = std::string("scene\\") + c.script + ".nut";
    std::string body = c.body;
    for (std::size_t at; (at = body.find("%s")) != std::string::npos;)
      body.replace(at, 2, "scene\\\\" + std::string(c.script) + ".nut");
    SCOPED_TRACE(body);
    folder_.Write(std::string("scene/") + c.script + ".nut", "function scene() {\n" + body + "}\n");
    testing::internal::CaptureStderr();
    MakeFrame();
    CountingScenes scenes(frame_);
    F().JumpScriptScene(file, "scene", 0, 0);
    int most = 0;
    for (int frame = 0; frame < 60; ++frame) {
      const int before = scenes.All();
      F().Update();
      const int made = scenes.All() - before;
      ASSERT_LE(made, burst);
      // Past the first frames, what one frame gives back.
      if (frame >= burst) most = std::max(most, made);
      ASSERT_LE(Control().GetRequestQueue().size(), 2u * burst);
      ASSERT_LE(Control().GetSceneStack().size(), 1u);
      ASSERT_LE(Control().GetTaskControl().GetTaskCount(), 2);
      ASSERT_LE(History().size(), 2u);
    }
    EXPECT_LE(most, perUpdate);
    EXPECT_LE(scenes.All(), burst + 60 * perUpdate);
    if (c.held) {
      EXPECT_GE(scenes.All(), 60);  // it keeps going
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string at = "vesk: " + file + ":";
    // Once at each place that asks.
    EXPECT_GE(Count(err, held), c.held ? 1 : 0) << err.substr(0, 2000);
    EXPECT_LE(Count(err, held), c.held ? 2 : 0) << err.substr(0, 2000);
    EXPECT_LE(Count(err, at + "2: ReturnScene takes 2 arguments, given 0"), 1) << err.substr(0, 2000);
    if (c.line != nullptr) {
      const std::string line = c.line;
      EXPECT_EQ(Count(err, line.rfind("vesk: ", 0) == 0 ? line : at + "2: " + line), 1) << err.substr(0, 2000);
    }
    // The calls dropped leave the returns after them no caller: the drop is
    // what is said.
    if (c.held) {
      EXPECT_EQ(Count(err, "no scene called this one"), 0) << err.substr(0, 2000);
    }
    frame_.reset();
  }

  // A title script's step of eight scene requests, each made scene starting.
  folder_.Write("scene/b.nut", "function scene() { SetLocalSenarioData(1, 1); while (true) Suspend(); }\n");
  folder_.Write("scene/c.nut", "function scene() { SetLocalSenarioData(2, 1); while (true) Suspend(); }\n");
  folder_.Write("scene/t.nut", "function scene() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n"
                               "  if (GetLocalSenarioData(0) > 1) while (true) Suspend();\n"
                               "  CallScene(\"Config\", \"\", 0); ReturnScene(\"\", 0);\n"
                               "  CallScene(\"Save\", \"\", 0); ReturnScene(\"\", 0);\n"
                               "  CallScene(\"scene\\\\b.nut\", \"\", 0); ReturnScene(\"\", 0);\n"
                               "  JumpScene(\"scene\\\\c.nut\", \"\", 0);\n  CallScene(\"SoundView\", \"\", 0);\n}\n");
  testing::internal::CaptureStderr();
  MakeFrame();
  CountingScenes scenes(frame_);
  F().JumpScriptScene("scene\\t.nut", "scene", 0, 0);
  Updates(3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, held), 0) << err;
  EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kSoundView);
  EXPECT_EQ(ControlStack(), std::vector<int>{FrameSceneKind::kNormal});
  EXPECT_EQ(History(), (std::vector<int>{FrameSceneKind::kNormal, FrameSceneKind::kSoundView}));
  EXPECT_EQ(scenes.made, (std::map<int, int>{{FrameSceneKind::kNormal, 6},
                                             {FrameSceneKind::kConfig, 1},
                                             {FrameSceneKind::kSoundView, 1},
                                             {FrameSceneKind::kSave, 1}}));
  EXPECT_EQ(Senario(0), 4);
  EXPECT_EQ(Senario(1), 1);
  EXPECT_EQ(Senario(2), 1);
}

// A script that calls itself twice as it starts: the calls would double
// every frame and nest ever deeper; held to two a frame, they reach 256
// called scenes, past which a call is dropped with one line, and the history
// stays as deep.
TEST_F(ScriptSceneTest, CallsNestNoDeeperThanTheBound) {
  folder_.Write("scene/n.nut", "function scene() {\n  CallScene(\"scene\\\\n.nut\", \"\", 0);\n"
                               "  CallScene(\"scene\\\\n.nut\", \"\", 0);\n}\n");
  testing::internal::CaptureStderr();
  MakeFrame();
  F().JumpScriptScene("scene\\n.nut", "scene", 0, 0);
  Updates(160);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Control().GetSceneStack().size(), CGameFrameWithScript::kMaxCalledScenes);
  EXPECT_EQ(History().size(), CGameFrameWithScript::kMaxCalledScenes + 1);
  for (const char* line : {"vesk: scene\\n.nut:2: CallScene: 256 called scenes wait for their returns already",
                           "vesk: scene\\n.nut:3: CallScene: 256 called scenes wait for their returns already"})
    EXPECT_EQ(Count(err, line), 1) << err.substr(0, 2000);
}

// Two requests of one step where the second would make a scene of a kind
// that a fast call keeps by then (the container holds one scene per kind):
// the second is dropped with one line at its place, and the first called
// scene runs. A jump to the kind of a kept caller is dropped the same way,
// so that the caller is still there when its called scene returns.
TEST_F(ScriptSceneTest, ARequestThatCouldNotBeMadeAfterTheEarlierOnesOfItsStepIsDropped) {
  WriteScript("scr\\t.txt", "Wait i0=100000\n");
  folder_.Write("cfg/MessageBox.ini", "#msgbox_exit\n##\n");
  IdleUserScenes user;  // idles until the test returns from it
  userFactory_ = &user;
  const std::string talk = "CallFastTalkScene(\"scr\\\\t.txt\", false, \"\", 0);";
  const std::string kept = "a scene of this kind waits, kept by a fast call, for its return";
  const std::string made = "the scene requests before it make a scene of this kind";
  struct Case {
    std::string first, second, line;
    int current;
    std::vector<std::pair<int, bool>> stack;  // top first
  };
  const Case cases[] = {
      {talk, talk, "CallFastTalkScene: " + made, 1, {{0, true}}},
      {"CallTalkScene(\"scr\\\\t.txt\", false, \"\", 0);", talk, "CallFastTalkScene: " + made, 1, {{0, false}}},
      {"CallFastScene(\"Config\", \"\", 0);", "CallFastScene(\"Config\", \"\", 0);", "CallFastScene: " + made, 3,
       {{0, true}}},
      {"CallFastUserScene(1, \"\", 0);", "JumpScene(\"Normal\", \"\", 0);\n  JumpScene(\"Config\", \"\", 0);",
       "JumpScene: " + kept, 3, {{0, true}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    // A file each: a line is said once per place for the run.
    const std::string file = "t" + std::to_string(++n) + ".nut";
    testing::internal::CaptureStderr();
    Start("function main() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1);\n  if (GetLocalSenarioData(0) > 1) "
          "return;\n  " + c.first + "\n  " + c.second + "\n  while (true) Suspend();\n}\n",
          "main", file);
    F().Update();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "vesk: " + file + ":5: " + c.line), 1) << err;
    EXPECT_EQ(Control().GetCurrentScene(), c.current);
    EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(c.current));
    std::vector<std::pair<int, bool>> stack;
    for (const auto& e : Control().GetSceneStack()) stack.emplace_back(e.sceneKind, e.keep);
    EXPECT_EQ(stack, c.stack);
    // The history says the same.
    EXPECT_EQ(History(), (std::vector<int>{0, c.current}));
    // A kept caller comes back as it was left (the talk scene returns at
    // its script's end).
    if (c.stack.front().second) {
      EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(0));
      if (c.current != 1) F().ReturnScene(0, 0);
      Updates(5);
      EXPECT_EQ(Control().GetCurrentScene(), 0);
      EXPECT_TRUE(Control().GetTaskControl().IsExistTaskById(0));
      EXPECT_EQ(Senario(0), 1);
    }
    frame_.reset();
  }
}

// A talk call starts its script on the talk manager at once; a second talk
// call of the same manager in one step starts its own in its place before the
// first talk scene runs, so the first script never plays. The requests are
// carried out as asked, and the second call says so once, at its place.
TEST_F(ScriptSceneTest, ASecondTalkCallOfOneStepSaysTheFirstScriptWillNotPlay) {
  WriteScript("scr\\a.txt", "Wait i0=100000\n");
  WriteScript("scr\\b.txt", "Wait i0=100000\n");
  folder_.Write("cfg/MessageBox.ini", "#msgbox_exit\n##\n");
  const std::string lost = "CallTalkScene: the talk call before it in this step has not played scr\\a.txt yet, and "
                           "this call starts scr\\b.txt on the same talk manager in its place, so scr\\a.txt will "
                           "not play";
  struct Case {
    const char* first;
    const char* second;
    bool said;
    std::vector<std::pair<int, bool>> stack;  // top first
  };
  const Case cases[] = {
      {"CallTalkScene(\"scr\\\\a.txt\", false, \"\", 0);", "CallTalkScene(\"scr\\\\b.txt\", false, \"\", 0);", true,
       {{1, false}, {0, false}}},
      {"CallFastTalkScene(\"scr\\\\a.txt\", false, \"\", 0);", "CallTalkScene(\"scr\\\\b.txt\", false, \"\", 0);",
       true, {{1, false}, {0, true}}},
      // The replay talk manager is another one: both play.
      {"CallTalkScene(\"scr\\\\a.txt\", true, \"\", 0);", "CallTalkScene(\"scr\\\\b.txt\", false, \"\", 0);", false,
       {{2, false}, {0, false}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    const std::string file = "k" + std::to_string(++n) + ".nut";
    testing::internal::CaptureStderr();
    Start(std::string("function main() {\n  SetLocalSenarioData(0, GetLocalSenarioData(0) + 1); ") + c.first + "\n  " +
              c.second + "\n  while (true) Suspend();\n}\n",
          "main", file);
    // The talk scene of the second call runs; the first was made and left in one update.
    Updates(1);
    EXPECT_EQ(Control().GetCurrentScene(), 1);
    std::vector<std::pair<int, bool>> stack;
    for (const auto& e : Control().GetSceneStack()) stack.emplace_back(e.sceneKind, e.keep);
    EXPECT_EQ(stack, c.stack);
    EXPECT_EQ(F().GetTalkManager(false)->GetScriptName(), "scr\\b.txt");
    // The talk scenes return, and a plain caller starts again and calls again.
    Updates(12);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "vesk: " + file + ":3: " + lost), c.said ? 1 : 0) << err;
    EXPECT_EQ(Count(err, "will not play"), c.said ? 1 : 0) << err;
    EXPECT_GE(Senario(0), stack.back().second ? 1 : 2);
    frame_.reset();
  }
}

// With the debug window on (it copies trace lines to stderr), each script
// error is still one line.
TEST_F(ScriptSceneTest, WithTheDebugWindowAnErrorIsPrintedOnce) {
  auto& window = VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance();
  window.Show();
  for (const char* source : {"function main() {\n  local = ;\n}\n", "function main() {\n  null.x();\n}\n",
                             "function main() {\n  SetLocalSenarioData(1);\n}\n"}) {
    SCOPED_TRACE(source);
    testing::internal::CaptureStderr();
    Start(source);
    const std::string err = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (std::size_t at = err.find("s.nut:2:"); at != std::string::npos; at = err.find("s.nut:2:", at + 1)) ++lines;
    EXPECT_EQ(lines, 1) << err;
    frame_.reset();
  }
  window.Hide();
}

// With the debug window on, the call stack under a script error gives each
// frame's file and line as written, also after an include.
TEST_F(ScriptSceneTest, TheCallStackNamesEachFramesFileAndLineAsWritten) {
  auto& window = VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance();
  window.Show();
  folder_.Write("inc.nut", "// helpers\n\nfunction Twice(x) {\n  return x * 2;\n}\n");
  testing::internal::CaptureStderr();
  Start("// one\n#include \"inc.nut\"\n\nfunction main() {\n  local y = Twice(\"a\");\n  return y;\n}\n");
  const std::string err = testing::internal::GetCapturedStderr();
  window.Hide();
  EXPECT_NE(err.find("vesk: script error: inc.nut:4: arith op"), std::string::npos) << err;
  for (const char* frame : {"*FUNCTION [Twice()] inc.nut line [4]", "*FUNCTION [main()] s.nut line [5]"})
    EXPECT_NE(err.find(frame), std::string::npos) << frame << "\n" << err;
}

// A scene script saved as UTF-8 with Japanese in a string fails to compile;
// the line says why.
TEST_F(ScriptSceneTest, AUtf8ScriptThatDoesNotCompileSaysScriptsAreShiftJis) {
  testing::internal::CaptureStderr();
  Start("function main() {\n  local text = \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\";\n}\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: script error: s.nut:2: newline in a constant (s.nut is saved as UTF-8, but scene scripts are read "
            "as Shift-JIS: save it as Shift-JIS)\n");
  // A Shift-JIS script with the same mistake gets no such hint.
  frame_.reset();
  testing::internal::CaptureStderr();
  Start("function main() {\n  local text = \"\x93\xFA\x96\x7B;\n}\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("s.nut:2: newline in a constant"), std::string::npos) << err;
  EXPECT_EQ(err.find("UTF-8"), std::string::npos) << err;
}

// A user scene that, as it starts, loads a saved game whose scene it is, then
// calls itself and returns.
struct LoadingUserScenes : VeskGameSDK4th::GameBase::ITaskFactory {
  struct Loading : IdleUserScenes::Idle {
    explicit Loading(const LoadingUserScenes* scenes) : scenes(scenes) {}
    void OnAdd() override {
      scenes->frame->LoadGameData(scenes->save);
      scenes->frame->CallUserScene(1, 0, 0);
      scenes->frame->ReturnScene(0, 0);
    }
    const LoadingUserScenes* scenes;
  };
  VeskGameSDK4th::GameBase::ITask* Create(int) override { return new Loading(this); }
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override { delete task; }
  CGameFrameWithScript* frame = nullptr;
  std::string save;
};

// A load makes the saved scenes by a request, which counts with the others:
// a scene that loads as it starts is made two times a frame at most, as a
// runaway is, and a load asked when the scenes have used their requests up
// is dropped with the line of the others and changes nothing.
TEST_F(ScriptSceneTest, ALoadCountsAsASceneRequest) {
  const std::string held = "scene requests come faster than a game asks them (16 at once, then 2 a frame)";
  folder_.Write("s.nut", "function main() { while (true) Suspend(); }\n");
  LoadingUserScenes user;
  user.save = folder_.Path() + "/u.sav";
  MakeFrame();
  F().m_GameData.PushScene(-1, "", "");
  F().m_GameData.m_SenarioValue[0] = 7;
  ASSERT_TRUE(F().SaveGameData(user.save));
  frame_.reset();

  testing::internal::CaptureStderr();
  MakeFrame();
  F().JumpScriptScene("s.nut", "main", 0, 0);
  F().m_SceneRequestsLeft = 0;
  EXPECT_FALSE(F().LoadGameData(user.save));
  EXPECT_EQ(Senario(0), 0);
  EXPECT_EQ(History(), std::vector<int>{FrameSceneKind::kNormal});
  ASSERT_EQ(Control().GetRequestQueue().size(), 2u);
  EXPECT_EQ(Control().GetRequestQueue().front().kind, VeskGameSDK4th::GameBase::SceneRequest::kJump);
  EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), held), 1);
  // A frame gives requests back.
  F().Update();
  EXPECT_TRUE(F().LoadGameData(user.save));
  EXPECT_EQ(Senario(0), 7);
  EXPECT_EQ(History(), std::vector<int>{-1});
  frame_.reset();

  MakeFrame();
  user.frame = &F();
  F().m_pUserTaskFactory = &user;
  CountingScenes scenes(frame_);
  F().JumpUserScene(1, 0, 0);
  int most = 0;
  std::size_t queued = 0;
  for (int frame = 0; frame < 60; ++frame) {
    const int before = scenes.All();
    F().Update();
    if (frame >= CGameFrameWithScript::kSceneRequestBurst) most = std::max(most, scenes.All() - before);
    queued = std::max(queued, Control().GetRequestQueue().size());
  }
  frame_.reset();  // before the factories it uses
  EXPECT_LE(most, CGameFrameWithScript::kSceneRequestsPerUpdate);
  EXPECT_GE(scenes.All(), 60);  // it keeps going
  EXPECT_LE(queued, 2u * CGameFrameWithScript::kSceneRequestBurst);
}

}  // namespace
