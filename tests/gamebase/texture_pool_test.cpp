// The shared picture pool on the software device: keys, reference counts,
// failed loads, unloading and reloading, and two threads at once.
#include "gamebase/texture_pool.h"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "base/app_manager.h"
#include "gamebase_test_support.h"
#include "graphics/device_caps.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::Base::Graphics::CD3DDeviceReference;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;
using VeskGameSDK4th::Base::Graphics::GetTexturePixel;
using VeskGameSDK4th::GameBase::CTexturePool;

class TexturePoolTest : public GameBaseDeviceTest {
 protected:
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    WriteSolid("a.bmp", 4, 4, 0xFF336699u);
  }
};

TEST_F(TexturePoolTest, OneNameAndFlagShareATextureUntilTheLastRelease) {
  CTexturePool pool;
  CTextureMulti* first = pool.GetTexture("a.bmp", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pool.GetTexture("a.bmp", 0), first);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_EQ(pool.GetReferenceCount(first), 2);
  EXPECT_EQ(GetTexturePixel(first, 3, 3), 0xFF336699u);

  pool.ReleaseTexture(first);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_TRUE(first->IsCreated());
  pool.ReleaseTexture(first);
  EXPECT_EQ(pool.GetEntryCount(), 0);
  // The pointer is gone with its entry: a further release must change nothing.
  pool.ReleaseTexture(first);
  EXPECT_EQ(pool.GetEntryCount(), 0);
}

TEST_F(TexturePoolTest, TheNameIsComparedExactlyAndTheFlagIsPartOfTheKey) {
  CTexturePool pool;
  // The file layer finds "A.bmp" as well, but the pool keeps them apart.
  CTextureMulti* lower = pool.GetTexture("a.bmp", 0);
  CTextureMulti* upper = pool.GetTexture("A.bmp", 0);
  CTextureMulti* keyed = pool.GetTexture("a.bmp", 1);
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(keyed, nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_NE(lower, keyed);
  EXPECT_NE(upper, keyed);
  EXPECT_EQ(pool.GetEntryCount(), 3);
  EXPECT_EQ(pool.GetTexture("a.bmp", 1), keyed);
  EXPECT_EQ(pool.GetReferenceCount(lower), 1);
  EXPECT_EQ(pool.GetReferenceCount(keyed), 2);
}

TEST_F(TexturePoolTest, AFailedLoadAddsNothingAndALaterRequestTriesAgain) {
  CTexturePool pool;
  EXPECT_EQ(pool.GetTexture("later.bmp", 0), nullptr);
  EXPECT_EQ(pool.GetEntryCount(), 0);
  WriteSolid("later.bmp", 2, 2, 0xFF010203u);
  CTextureMulti* texture = pool.GetTexture("later.bmp", 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(pool.GetReferenceCount(texture), 1);
}

TEST_F(TexturePoolTest, ReleasingAForeignTextureChangesNothing) {
  CTexturePool pool;
  CTextureMulti* pooled = pool.GetTexture("a.bmp", 0);
  ASSERT_NE(pooled, nullptr);
  CTextureMulti foreign;
  ASSERT_TRUE(foreign.CreateFromFile("a.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  pool.ReleaseTexture(&foreign);
  pool.ReleaseTexture(nullptr);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_EQ(pool.GetReferenceCount(pooled), 1);
  EXPECT_TRUE(foreign.IsCreated());
}

TEST_F(TexturePoolTest, UnloadKeepsTheEntriesAndReloadDrawsAgain) {
  CTexturePool pool;
  CTextureMulti* texture = pool.GetTexture("a.bmp", 0);
  ASSERT_NE(texture, nullptr);
  pool.UnloadAllTexture();
  EXPECT_FALSE(texture->IsCreated());
  EXPECT_EQ(pool.GetTexture("a.bmp", 0), texture);
  EXPECT_EQ(pool.GetReferenceCount(texture), 2);
  EXPECT_FALSE(texture->IsCreated());
  InScene([&] { EXPECT_FALSE(texture->Draw(0, 0, 0xFFFFFFFF)); });
  EXPECT_EQ(BackPixel(1, 1), 0u);

  pool.ReloadAllTexture();
  ASSERT_TRUE(texture->IsCreated());
  InScene([&] { EXPECT_TRUE(texture->Draw(0, 0, 0xFFFFFFFF)); });
  EXPECT_EQ(BackPixel(1, 1), 0x336699u);
}

// A holder set aside (a scene suspended under the scene it called) gives up
// the pictures only it uses and gets them back; the running scene's
// pictures stay whatever the order. Steps, each a word:
//   +aN / -aN   holder N takes / gives back a use of picture a (0 runs, never set aside)
//   sN, tN, TN  holder N sets aside its uses, takes them back, takes them back unloaded
//   La, Ua, Ga  a is loaded and reads its colour, is unloaded, has no entry
//   R           the device is lost and reset
//   l, f, r     the device is lost; a reset fails; a reset brings it back
//   X, Y        UnloadAllTexture, ReloadAllTexture
// No case says a picture cannot load, and a release never loads one.
TEST_F(TexturePoolTest, ASetAsideHolderGivesUpOnlyWhatItAloneUses) {
  WriteSolid("b.bmp", 4, 4, 0xFF996633u);
  const std::map<char, std::pair<const char*, DWORD>> pictures = {{'a', {"a.bmp", 0xFF336699u}},
                                                                    {'b', {"b.bmp", 0xFF996633u}}};
  struct Case {
    const char* name;
    const char* steps;
  };
  const Case cases[] = {
      {"only the holder uses it", "+a1 s1 Ua t1 La -a1 Ga"},
      {"a running use keeps it", "+a1 +a0 s1 La t1 La -a0 -a1 Ga"},
      {"the running use goes while aside", "+a1 +a0 s1 La -a0 Ua t1 La"},
      {"two uses of the holder", "+a1 +a1 +a0 s1 La -a0 Ua t1 La -a1 La"},
      {"a running scene asks for it while aside", "+a1 s1 Ua +a0 La t1 La -a1 La -a0 Ga"},
      {"nested holders", "+a1 +b1 s1 Ua Ub +a2 La s2 Ua Ub t2 La Ub t1 La Lb"},
      {"removed while aside", "+a1 +b1 +b0 s1 Ua Lb T1 Ua -a1 -b1 Ga Lb"},
      {"removed while aside with two uses", "+a1 +a1 +a2 s1 s2 Ua T1 -a1 Ua -a1 Ua t2 La"},
      {"a device reset while aside", "+a1 +b0 s1 R Ua Lb t1 La Lb"},
      {"unload all while aside", "+a1 +b0 s1 X Ua Ub Y Ua Lb t1 La Lb"},
      {"taken back while all is unloaded", "+a1 +b0 s1 X t1 Ua Ub Y La Lb"},
      {"asked for while the device is lost", "l +a0 Ua f +b0 Ub r La Lb"},
      {"taken back while the device is lost", "+a1 +b1 s1 l t1 f r La Lb"},
      {"reloaded while the device is lost", "+a0 X l f Y Ua r La"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.steps);
    vesk_test::TraceCapture trace;
    platform::D3DStartRecording();
    CTexturePool pool;
    std::map<char, CTextureMulti*> textures;
    std::map<char, std::vector<CTexturePool::ITexture*>> uses;  // by holder
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      SCOPED_TRACE(step);
      const char op = step[0];
      const char picture = step.size() > 1 ? step[1] : 'a';
      const char holder = step.back();
      CTextureMulti* texture = textures[picture];
      switch (op) {
        case '+':
          texture = pool.GetTexture(pictures.at(picture).first, 0);
          ASSERT_NE(texture, nullptr);
          textures[picture] = texture;
          if (holder != '0') uses[holder].push_back(texture);
          break;
        case '-':
          platform::D3DClearRecording();
          pool.ReleaseTexture(texture);
          EXPECT_TRUE(Calls("CreateTexture").empty()) << "a release loaded";
          if (holder != '0') uses[holder].erase(std::find(uses[holder].begin(), uses[holder].end(), texture));
          break;
        case 's':
          pool.SetAside(uses[holder]);
          break;
        case 't':
        case 'T':
          pool.TakeBack(uses[holder], op == 't');
          break;
        case 'L':
          ASSERT_TRUE(texture->IsCreated());
          EXPECT_EQ(GetTexturePixel(texture, 3, 3), pictures.at(picture).second);
          break;
        case 'U':
          EXPECT_GT(pool.GetReferenceCount(texture), 0);
          EXPECT_FALSE(texture->IsCreated());
          break;
        case 'G':
          EXPECT_EQ(pool.GetReferenceCount(texture), 0);
          break;
        case 'R':
          platform::D3DSimulateDeviceLoss();
          platform::D3DAllowDeviceReset();
          ASSERT_TRUE(frame_->IsDeviceLost());
          ASSERT_TRUE(frame_->RestoreDevice());
          break;
        case 'l':
          platform::D3DSimulateDeviceLoss();
          break;
        case 'f':
          ASSERT_FALSE(frame_->RestoreDevice());
          break;
        case 'r':
          platform::D3DAllowDeviceReset();
          ASSERT_TRUE(frame_->RestoreDevice());
          break;
        case 'X':
          pool.UnloadAllTexture();
          break;
        case 'Y':
          pool.ReloadAllTexture();
          break;
        default:
          FAIL() << "unknown step";
      }
    }
    platform::D3DStopRecording();
    EXPECT_FALSE(trace.Contains("cannot load")) << trace.Lines().front();
  }
}

TEST_F(TexturePoolTest, DestructionFreesEveryEntryWhateverItsCount) {
  const long long before = CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory();
  {
    CTexturePool pool;
    ASSERT_NE(pool.GetTexture("a.bmp", 0), nullptr);
    ASSERT_NE(pool.GetTexture("a.bmp", 0), nullptr);
    ASSERT_NE(pool.GetTexture("a.bmp", 1), nullptr);
    EXPECT_GT(CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory(), before);
  }
  EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory(), before);
}

TEST_F(TexturePoolTest, TwoThreadsAskingAtOnceShareOneEntry) {
  CTexturePool pool;
  const DWORD owner = GetCurrentThreadId();
  std::latch start(2);
  CTextureMulti* got[2] = {nullptr, nullptr};
  auto ask = [&](int i) {
    // A loader thread works for the application of the thread that made it.
    CAppManager::AttachThread(owner);
    start.arrive_and_wait();
    got[i] = pool.GetTexture("a.bmp", 0);
    CAppManager::GetInstance()->DetachThread(GetCurrentThreadId());
  };
  std::thread a(ask, 0), b(ask, 1);
  a.join();
  b.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_EQ(pool.GetReferenceCount(got[0]), 2);
}

TEST_F(TexturePoolTest, TheFlagMakesGreenTransparent) {
  // No alpha file: only the colour key can clear a texel.
  folder_.WriteBytes("key.bmp", vesk_test::MakeBmp(2, 1, 24, {0x00FF00u, 0xFF0000u}));
  CTexturePool pool;
  CTextureMulti* keyed = pool.GetTexture("key.bmp", 1);
  CTextureMulti* plain = pool.GetTexture("key.bmp", 0);
  ASSERT_NE(keyed, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(GetTexturePixel(keyed, 0, 0) >> 24, 0u);
  EXPECT_EQ(GetTexturePixel(keyed, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(GetTexturePixel(plain, 0, 0), 0xFF00FF00u);
}

}  // namespace
}  // namespace gamebase_test
