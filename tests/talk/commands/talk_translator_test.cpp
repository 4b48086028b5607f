/*
 * Checks how a script command is found by its code and run, and what a stopping command such as
 * ShowMsg or Wait prepares for the commands after it. Script text is compiled, written to bytes
 * and loaded into a manager; running it marks lines read, reports them to the script tool and
 * leaves picture requests in a list and sound requests in a hook. The loader is held, so the
 * requests can be read untouched. Translator objects are shared between managers and the debug
 * setting outlives a test, so the order of Create calls and the resets matter.
 */
#include "talk/commands/talk_translator.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "base/file/file_pool.h"
#include "talk/fake_script_tool.h"
#include "support/d3d_test_support.h"
#include "support/temp_game_folder.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/talk_manager.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;
using GraphicsData = TalkCgImageManagerData::GraphicsData;

// Read marks are looked up by command id together with this name, so it must be the name the
// script was loaded under.
constexpr const char* kScript = "scr\\a.scr";

struct SoundPreload {
  int group;
  int channel;
  std::string file;
};

// A talk manager with a script compiled from text, and the sound preloads
// it asked for.
class Scene {
 public:
  explicit Scene(const std::string& source, bool playView = false)
      : manager_(&config_, nullptr, nullptr, nullptr, playView) {
    // These tests read the requests; a running loader would build (or drop)
    // them meanwhile.
    manager_.GetCgImageManager()->HoldLoaderForTest(true);
    // The lambda captures nothing, so the list it fills has to travel through the user pointer.
    manager_.SetSoundPreloadHookForTest(
        [](int group, int channel, const std::string& file, void* user) {
          static_cast<std::vector<SoundPreload>*>(user)->push_back({group, channel, file});
        },
        &sounds_);
    std::vector<TALK_COMMAND> commands;
    std::string error;
    // Fatal gtest assertions cannot be used in a constructor, so a script that fails to compile is
    // only recorded as a failure and the load below still runs.
    EXPECT_TRUE(CompileTalkScript(source, &commands, &error)) << error;
    const auto bytes = WriteTalkScript(commands);
    EXPECT_TRUE(manager_.GetCommandControl()->LoadFromMemory(bytes.data(), bytes.size(), kScript));
  }

  CTalkManager& Manager() { return manager_; }
  CConfigData& Config() { return config_; }
  // One call goes on through commands that do not stop and returns at one that does: after a
  // ShowMsg, the next call runs LoadBg, PlayBGM and the following ShowMsg.
  bool Run() { return manager_.GetCommandControl()->Execute(nullptr); }
  std::list<CTalkCgImageManager::CG_PRELOAD_ENTRY> Pictures() {
    return manager_.GetCgImageManager()->GetPreLoadList();
  }
  const std::vector<SoundPreload>& Sounds() const { return sounds_; }

 private:
  CConfigData config_;
  CTalkManager manager_;
  std::vector<SoundPreload> sounds_;
};

TEST(TalkTranslator, ResultsComeFromTheCodeTable) {
  talk_test::InstalledScriptTool link;
  Scene scene("Comment\n");
  struct Case {
    int code;
    bool skip;
    int result;  // -1: the slot is empty
  };
  // Slots run from 0 to 199. An empty slot inside that range, such as 199, yields null, while -3
  // and 200 lie outside it and fall back to slot 0, hence their result 2. Code 9 is listed twice
  // because skipping turns its result from 1 into 2.
  const Case cases[] = {
      {0, false, 2},  {1, false, 2},   {2, false, 1},    {5, false, 1},  {7, false, 2},   {9, false, 1},
      {9, true, 2},   {50, false, 1},  {60, false, 2},   {73, false, 1}, {101, false, 2}, {23, false, -1},
      {49, false, -1}, {150, false, -1}, {199, false, -1}, {-3, false, 2}, {200, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    scene.Manager().GetTalkData().m_SkipMode = c.skip;
    IScriptTranslator* t = scene.Manager().GetTranslatorFactory()->Create(c.code);
    if (c.result < 0) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    TALK_COMMAND command;
    command.code = c.code;
    command.id = 2;
    EXPECT_EQ(t->Execute(command), c.result);
  }
  // Codes outside the table run the object of slot 0.
  auto* factory = scene.Manager().GetTranslatorFactory();
  EXPECT_EQ(factory->Create(-3), factory->Create(0));
  EXPECT_EQ(factory->Create(200), factory->Create(0));
  EXPECT_NE(factory->Create(1), factory->Create(0));
}

TEST(TalkTranslator, TwoManagersShareTheObjectsAndRebindThem) {
  talk_test::InstalledScriptTool link;
  Scene story("Comment\n");
  Scene replay("Comment\n", true);
  auto* a = dynamic_cast<CTalkTranslatorBase*>(story.Manager().GetTranslatorFactory()->Create(5));
  ASSERT_NE(a, nullptr);
  // Must be checked before the replay manager calls Create, since that call binds the same object
  // to the other manager.
  EXPECT_EQ(a->GetOwner(), &story.Manager());
  auto* b = dynamic_cast<CTalkTranslatorBase*>(replay.Manager().GetTranslatorFactory()->Create(5));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->GetOwner(), &replay.Manager());
  // The read mark goes to the manager the object was handed to last.
  TALK_COMMAND command;
  command.code = 5;
  command.id = 7;
  b->Execute(command);
  EXPECT_TRUE(replay.Config().m_ReadChecker.IsRead(7, kScript));
  EXPECT_FALSE(story.Config().m_ReadChecker.IsRead(7, kScript));
}

// A capable device, an attached script tool and "DebugMode" read afresh.
class PreExecuteTest : public d3d_test::DeviceTest {
 protected:
  // The debug setting is kept in the class, not in a manager, so it is forgotten both before and
  // after each test; otherwise one test's init.ini would decide for the next.
  void SetUp() override {
    d3d_test::DeviceTest::SetUp();
    CTalkTranslatorBase::ResetDebugModeForTest();
  }
  void TearDown() override {
    link_.reset();
    line_.reset();
    CTalkTranslatorBase::ResetDebugModeForTest();
    d3d_test::DeviceTest::TearDown();
  }
  // The command line and settings of the run; then the device.
  void Start(const std::string& initIni = "") {
    // The settings and the command line must be in place before the tool attaches and the device
    // is made. A test that needs another device profile has to install it before calling Start.
    game_.Write("cfg/init.ini", initIni);
    line_.emplace("game.exe SCRIPT_TOOL_EXECUTE");
    link_.emplace();
    // A failed ASSERT here leaves only Start, not the test that called it.
    ASSERT_TRUE(link_->Tool().Ok());
    ASSERT_TRUE(link_->Attach());
    ASSERT_TRUE(MakeFrame());
  }
  std::int32_t ToolLine() const { return link_->Tool().Line(); }

  vesk_test::TempGameFolder game_;
  std::optional<talk_test::CommandLine> line_;
  std::optional<talk_test::InstalledScriptTool> link_;
};

TEST_F(PreExecuteTest, MarksReadReportsTheLineAndPreloadsUpToTheNextMessage) {
  Start();
  Scene scene(
      "ShowMsg s0=\"a\"\n"
      "LoadBg i0=100 s0=\"bg\\\\b01.bmp\"\n"
      "PlayBGM i0=3 s0=\"bgm\\\\01.ogg\"\n"
      "ShowMsg s0=\"b\"\n"
      "LoadCg s0=\"cg\\\\later.bmp\"\n");
  // The marker that opens the compiled script takes id 1, so the five lines of text get ids 2 to
  // 6, and the tool is told the same numbers.
  EXPECT_TRUE(scene.Run());  // the marker, then the first ShowMsg (id 2)
  EXPECT_EQ(ToolLine(), 2);
  EXPECT_TRUE(scene.Config().m_ReadChecker.IsRead(2, kScript));
  EXPECT_FALSE(scene.Config().m_ReadChecker.IsRead(3, kScript));

  const auto pictures = scene.Pictures();
  // The look-ahead stops at the second ShowMsg, so the LoadCg behind it is not requested yet.
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures.front().type, CTalkCgImageManager::kTypeImage);
  // The backslash is escaped twice in the script above, once for C++ and once for the script text,
  // so the compiled name holds a single one.
  EXPECT_EQ(pictures.front().request.m_FileName, "bg\\b01.bmp");
  // With the loader held, nothing has been built for the request.
  EXPECT_EQ(pictures.front().object, nullptr);
  ASSERT_EQ(scene.Sounds().size(), 1u);
  EXPECT_EQ(scene.Sounds()[0].group, 0);
  EXPECT_EQ(scene.Sounds()[0].channel, 3);
  EXPECT_EQ(scene.Sounds()[0].file, "bgm\\01.ogg");

  // LoadBg and PlayBGM run without looking ahead, LoadBg taking its
  // request; the second ShowMsg asks for the LoadCg after it.
  EXPECT_TRUE(scene.Run());
  EXPECT_EQ(ToolLine(), 5);
  EXPECT_TRUE(scene.Config().m_ReadChecker.IsRead(3, kScript));
  ASSERT_EQ(scene.Pictures().size(), 1u);
  EXPECT_EQ(scene.Pictures().front().request.m_FileName, "cg\\later.bmp");
  // Running PlayBGM did not ask for its sound again, and no sound command follows the second
  // ShowMsg.
  EXPECT_EQ(scene.Sounds().size(), 1u);
}

TEST_F(PreExecuteTest, DebugModePreloadsNothingButMarksAndReports) {
  Start("DebugMode 1\n");
  Scene scene("Wait\nLoadBg s0=\"bg\"\nPlaySE s0=\"se\"\n");
  EXPECT_TRUE(scene.Run());
  EXPECT_EQ(ToolLine(), 2);
  EXPECT_TRUE(scene.Config().m_ReadChecker.IsRead(2, kScript));
  EXPECT_TRUE(scene.Pictures().empty());
  EXPECT_TRUE(scene.Sounds().empty());
}

TEST_F(PreExecuteTest, TooLittleTextureMemoryPreloadsNothing) {
  auto profile = platform::DefaultCapsProfile();
  profile.texture_memory = 80u * 1024u * 1024u;  // exactly the limit
  // This has to come before Start, which makes the device.
  platform::InstallCapsProfile(profile);
  Start();
  Scene scene("Wait\nLoadBg s0=\"bg\"\nPlaySE s0=\"se\"\n");
  EXPECT_TRUE(scene.Run());
  EXPECT_EQ(ToolLine(), 2);
  EXPECT_TRUE(scene.Config().m_ReadChecker.IsRead(2, kScript));
  EXPECT_TRUE(scene.Pictures().empty());
  // Sounds are held back along with the pictures, although they take no texture memory. At exactly
  // 80 MiB the preload is already off, so a device needs more than that.
  EXPECT_TRUE(scene.Sounds().empty());
}

TEST_F(PreExecuteTest, EachCodeAsksForItsOwnPreload) {
  Start();
  struct Case {
    const char* line;
    int type;  // creator type; -1 none
    GraphicsData want;
  };
  auto file = [](const char* name) {
    GraphicsData g;
    g.m_FileName = name;
    return g;
  };
  // Takes the request by value and the field as a member pointer, so each table row can alter one
  // field of a fresh copy.
  auto with = [](GraphicsData g, auto field, auto value) {
    g.*field = value;
    return g;
  };
  GraphicsData anime = file("a.bmp");
  // The script's i7 and i8 arrive unchanged in the first two fields, while i9=9 becomes true.
  anime.m_Param1 = 4;
  anime.m_Param2 = 5;
  anime.m_Param3 = true;
  GraphicsData anime2 = with(file("a2.txt"), &GraphicsData::m_Param2, 8);
  anime2.m_Param3 = true;
  // The first two ints arrive swapped here: i0=1 goes to m_Param24 and i1=2 to m_Param23.
  // BeginSand and BeginRain swap theirs in the same way.
  GraphicsData rainEx;
  rainEx.m_Param23 = 2;
  rainEx.m_Param24 = 1;
  rainEx.m_Param25 = 3;
  rainEx.m_Param26 = 4;
  rainEx.m_Param27 = 5;
  GraphicsData sand;
  sand.m_Param17 = 2;
  sand.m_Param18 = 1;
  sand.m_Param19 = 3;
  GraphicsData rain;
  rain.m_Param20 = 2;
  rain.m_Param21 = 1;
  rain.m_Param22 = 3;
  GraphicsData zangeki;
  // Only i0, i1 and i4 reach the request; the 3 and 4 given between them appear nowhere.
  zangeki.m_Param11 = 1;
  zangeki.m_Param12 = 2;
  zangeki.m_Param13 = 5;
  GraphicsData noise;
  // The size comes from the screen set in the configuration, not from the command.
  noise.m_Param5 = 1280;
  noise.m_Param6 = 720;
  GraphicsData noiseEx = with(file("n.bmp"), &GraphicsData::m_Param5, 1280);
  noiseEx.m_Param6 = 720;
  GraphicsData particle;
  particle.m_Param16 = 2;
  // Image names keep their string index, so the gap between s0 and s4 stays empty. Speed and sway
  // are given in thousandths: 1500 becomes 1.5 and 250 becomes 0.25. Both are exact in binary,
  // which lets the checks below compare floats with EXPECT_EQ.
  particle.m_ParticleInfo.m_ImageName[0] = "p0.bmp";
  particle.m_ParticleInfo.m_ImageName[4] = "p4.bmp";
  particle.m_ParticleInfo.m_Speed = 1.5f;
  particle.m_ParticleInfo.m_Amount = 30;
  particle.m_ParticleInfo.m_CenterX = 640.0f;
  particle.m_ParticleInfo.m_CenterY = -10.0f;
  particle.m_ParticleInfo.m_Sway = 0.25f;
  particle.m_ParticleInfo.m_Direction = 128;
  particle.m_ParticleInfo.m_Spread = 64;

  // LoadSc accepts slots 0 to 5, and a .TXT name, even in capitals, asks for an eye instead of an
  // image. The i4 value that prevents a request differs by command: 0 does so for LoadSprite, but
  // 2 for LoadSpriteAnime and LoadSpriteAura, where 0 still preloads an aura.
  const Case cases[] = {
      {"LoadCg s0=\"cg.bmp\"", CTalkCgImageManager::kTypeImage, file("cg.bmp")},
      {"LoadSc i0=5 s0=\"face.bmp\"", CTalkCgImageManager::kTypeImage, file("face.bmp")},
      {"LoadSc i0=2 s0=\"eye\\\\e01.TXT\"", CTalkCgImageManager::kTypeEye, file("eye\\e01.TXT")},
      {"LoadSc i0=6 s0=\"face.bmp\"", -1, {}},
      {"LoadSc i0=-1 s0=\"face.bmp\"", -1, {}},
      {"LoadSprite i4=2 s0=\"sp.bmp\"", CTalkCgImageManager::kTypeImage, file("sp.bmp")},
      {"LoadSprite i4=0 s0=\"sp.bmp\"", -1, {}},
      {"LoadSpriteAnime i4=1 i7=4 i8=5 i9=9 s0=\"a.bmp\"", CTalkCgImageManager::kTypeAnime, anime},
      {"LoadSpriteAnime i4=2 s0=\"a.bmp\"", -1, {}},
      {"BeginNoise", CTalkCgImageManager::kTypeNoise, noise},
      {"BeginNoise2 s0=\"n.bmp\"", CTalkCgImageManager::kTypeNoiseEx, noiseEx},
      {"Zangeki i0=1 i1=2 i2=3 i3=4 i4=5", CTalkCgImageManager::kTypeZangeki, zangeki},
      {"BeginSand i0=1 i1=2 i2=3", CTalkCgImageManager::kTypeSand, sand},
      {"BeginRain i0=1 i1=2 i2=3", CTalkCgImageManager::kTypeRain, rain},
      {"BeginRainEx i0=1 i1=2 i2=3 i3=4 i4=5", CTalkCgImageManager::kTypeRainEx, rainEx},
      {"LoadSpriteAura i4=0 i7=77 s0=\"au.bmp\"", CTalkCgImageManager::kTypeAura,
       with(file("au.bmp"), &GraphicsData::m_Param10, 77)},
      {"LoadSpriteAura i4=2 s0=\"au.bmp\"", -1, {}},
      {"LoadScrollX i3=1500 s0=\"sx.bmp\"", CTalkCgImageManager::kTypeScrollX,
       with(file("sx.bmp"), &GraphicsData::m_Param14, 1.5f)},
      {"LoadScrollY i3=-250 s0=\"sy.bmp\"", CTalkCgImageManager::kTypeScrollY,
       with(file("sy.bmp"), &GraphicsData::m_Param15, -0.25f)},
      {"BeginParticle1 i1=2 i2=1500 i3=30 i4=640 i5=-10 i7=250 i8=128 i9=64 s0=\"p0.bmp\" s4=\"p4.bmp\"",
       CTalkCgImageManager::kTypeParticle1, particle},
      {"LoadAnime2 i8=8 i11=1 s0=\"a2.txt\"", CTalkCgImageManager::kTypeAnime2, anime2},
      {"DeleteBg", -1, {}},
      {"PlaySE i0=4 s0=\"se.ogg\"", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The run stops at Wait, so the command under test is only looked ahead to and its request is
    // still in the list. A new scene per row starts with an empty list.
    Scene scene(std::string("Wait\n") + c.line + "\n");
    scene.Config().m_ScreenWidth = 1280;
    scene.Config().m_ScreenHeight = 720;
    scene.Run();
    const auto pictures = scene.Pictures();
    if (c.type < 0) {
      EXPECT_TRUE(pictures.empty());
      continue;
    }
    ASSERT_EQ(pictures.size(), 1u);
    const auto& got = pictures.front();
    EXPECT_EQ(got.type, c.type);
    const GraphicsData& g = got.request;
    EXPECT_EQ(g.m_FileName, c.want.m_FileName);
    EXPECT_EQ(g.m_Param1, c.want.m_Param1);
    EXPECT_EQ(g.m_Param2, c.want.m_Param2);
    EXPECT_EQ(g.m_Param3, c.want.m_Param3);
    EXPECT_EQ(g.m_Param5, c.want.m_Param5);
    EXPECT_EQ(g.m_Param6, c.want.m_Param6);
    EXPECT_EQ(g.m_Param10, c.want.m_Param10);
    EXPECT_EQ(g.m_Param11, c.want.m_Param11);
    EXPECT_EQ(g.m_Param12, c.want.m_Param12);
    EXPECT_EQ(g.m_Param13, c.want.m_Param13);
    EXPECT_EQ(g.m_Param14, c.want.m_Param14);
    EXPECT_EQ(g.m_Param15, c.want.m_Param15);
    EXPECT_EQ(g.m_Param16, c.want.m_Param16);
    const std::int32_t GraphicsData::*effects[] = {
        &GraphicsData::m_Param17, &GraphicsData::m_Param18, &GraphicsData::m_Param19, &GraphicsData::m_Param20,
        &GraphicsData::m_Param21, &GraphicsData::m_Param22, &GraphicsData::m_Param23, &GraphicsData::m_Param24,
        &GraphicsData::m_Param25, &GraphicsData::m_Param26, &GraphicsData::m_Param27};
    // The label i + 17 is right only while the array lists the fields in unbroken order from
    // m_Param17.
    for (std::size_t i = 0; i < std::size(effects); ++i)
      EXPECT_EQ(g.*effects[i], c.want.*effects[i]) << "m_Param" << i + 17;
    const ParticleInitializeInfo& p = g.m_ParticleInfo;
    const ParticleInitializeInfo& w = c.want.m_ParticleInfo;
    for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) EXPECT_EQ(p.m_ImageName[i], w.m_ImageName[i]);
    EXPECT_EQ(p.m_Speed, w.m_Speed);
    EXPECT_EQ(p.m_Sway, w.m_Sway);
    EXPECT_EQ(p.m_Direction, w.m_Direction);
    EXPECT_EQ(p.m_Spread, w.m_Spread);
    EXPECT_EQ(p.m_Amount, w.m_Amount);
    EXPECT_EQ(p.m_CenterX, w.m_CenterX);
    EXPECT_EQ(p.m_CenterY, w.m_CenterY);
  }
}

TEST_F(PreExecuteTest, SoundsRuleFilesSkipAndLoops) {
  Start();
  {
    // Music, effects and voices (voice channels count from 1).
    Scene scene("ShowMsg\nPlayBGM i0=2 s0=\"m\"\nPlaySE i0=4 s0=\"e\"\nPlayVoice i0=0 s0=\"v\"\nPlaySE i0=4 s0=\"e\"\n");
    scene.Run();
    // Unlike pictures, sounds are not merged: the repeated PlaySE is asked for twice. Voice
    // channel 0 is requested as channel 1 of group 2.
    ASSERT_EQ(scene.Sounds().size(), 4u);
    const int want[][2] = {{0, 2}, {1, 4}, {2, 1}, {1, 4}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(scene.Sounds()[i].group, want[i][0]);
      EXPECT_EQ(scene.Sounds()[i].channel, want[i][1]);
    }
  }
  {
    // Only the first rule picture of a walk goes to the file pool.
    const std::string first = "rule\\first_" + std::to_string(getpid()) + ".bmp";
    const std::string second = "rule\\second_" + std::to_string(getpid()) + ".bmp";
    // Doubles each backslash, because the script compiler reads two as one.
    auto quoted = [](const std::string& name) {
      std::string q = "\"";
      for (char ch : name) q += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
      return q + "\"";
    };
    // The first UpdateCg names no rule and does not use up the walk's single rule request, so the
    // second one still gets it.
    Scene scene("Wait\nUpdateCg\nUpdateCg s0=" + quoted(first) + "\nUpdateCg s0=" + quoted(second) + "\n");
    scene.Run();
    auto* pool = VeskGameSDK4th::Base::File::CFilePool::GetInstance();
    EXPECT_NE(pool->GetState(first), -1);
    EXPECT_EQ(pool->GetState(second), -1);
    // The pool is one instance for the whole process, so its entries would otherwise remain for
    // later tests.
    pool->ReleaseAll();
  }
  {
    // While skipping the second animation is not prepared.
    Scene scene("Wait\nLoadAnime2 s0=\"a2.txt\"\n");
    // Set before the run, because the look-ahead happens during it. Without skipping, LoadAnime2
    // does leave a request, as the table in the previous test shows.
    scene.Manager().GetTalkData().m_SkipMode = true;
    scene.Run();
    EXPECT_TRUE(scene.Pictures().empty());
  }
  {
    // A chain of next ids that comes back without a message ends; equal
    // requests keep one entry.
    Scene scene("Wait\n*loop\nLoadBg s0=\"x\"\nLoadCg s0=\"y\" next=*loop\n");
    EXPECT_TRUE(scene.Run());
    EXPECT_EQ(scene.Pictures().size(), 2u);
  }
}

}  // namespace
