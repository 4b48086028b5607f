// The shared picture pool on the software device: keys, reference counts,
// failed loads, unloading and reloading, and two threads at once.
#include "gamebase/texture_pool.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "base/app_manager.h"
#include "gamebase_test_support.h"
#include "graphics/device_caps.h"
#include "graphics/texture_multi.h"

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
