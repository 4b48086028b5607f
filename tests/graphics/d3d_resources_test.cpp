// Vertex buffers, shaders, device surfaces and the texture pool on the
// window's device, across a device reset.
#include "base/app_initializer.h"
#include "support/d3d_test_support.h"
#include "graphics/d3d_texture.h"
#include "graphics/restore_manager.h"
#include "graphics/shaders.h"
#include "graphics/vertex_buffer.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "support/temp_game_folder.h"

namespace d3d_test {
namespace {

using vesk_test::TraceCapture;

// Gives each test a frame with a working device, and helpers to put that device through a loss and
// to look at the restore list.
class ResourceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
  }
  // Loses the device and brings it back through the frame.
  void LoseAndRestore() {
    // The loss alone leaves a device that cannot be reset; the second call makes the reset
    // possible, so RestoreDevice() can succeed on its first attempt.
    platform::D3DSimulateDeviceLoss();
    platform::D3DAllowDeviceReset();
    ASSERT_TRUE(frame_->IsDeviceLost());
    ASSERT_TRUE(frame_->RestoreDevice());
  }
  // Counts entries instead of testing for presence, so a resource registered twice after a rebuild
  // shows up as 2.
  static int Registered(IRestore3DResource* r) { return CRestore3DResourceManager::GetInstance()->CountEntries(r); }
};

TEST_F(ResourceTest, VertexBufferIsRebuiltAfterAResetUnlessTold) {
  CD3DVertexBuffer kept, unkept;
  // Set before Create, which is where a buffer enters the restore list; this one ends up with no
  // entry.
  unkept.SetRestoreFlag(false);
  // The last two arguments choose the usage: true, false gives D3DUSAGE_DYNAMIC and false, true
  // gives D3DUSAGE_WRITEONLY.
  ASSERT_TRUE(kept.Create(D3DPOOL_DEFAULT, 20, 0x102, 4, true, false));
  ASSERT_TRUE(unkept.Create(D3DPOOL_DEFAULT, 32, 0x204, 4, false, true));
  EXPECT_EQ(Registered(kept.GetRestoreResource()), 1);
  EXPECT_EQ(Registered(unkept.GetRestoreResource()), 0);
  EXPECT_EQ(kept.GetUsage(), D3DUSAGE_DYNAMIC);
  EXPECT_EQ(unkept.GetUsage(), D3DUSAGE_WRITEONLY);
  ASSERT_TRUE(kept.Lock());
  EXPECT_NE(kept.GetData(), nullptr);
  // Locks do not nest; the refused second one leaves the first in force, and a single Unlock ends
  // it and clears the data pointer.
  EXPECT_FALSE(kept.Lock());
  kept.Unlock();
  EXPECT_EQ(kept.GetData(), nullptr);

  LoseAndRestore();
  EXPECT_NE(kept.GetD3DVertexBuffer(), nullptr);
  EXPECT_EQ(kept.GetStride(), 20u);
  EXPECT_EQ(kept.GetCount(), 4u);
  EXPECT_EQ(kept.GetFVF(), 0x102u);
  EXPECT_EQ(kept.GetUsage(), D3DUSAGE_DYNAMIC);
  // The rebuild creates the buffer again and must not add a second entry, or the next reset would
  // reach it twice.
  EXPECT_EQ(Registered(kept.GetRestoreResource()), 1);
  EXPECT_NE(unkept.GetD3DVertexBuffer(), nullptr);  // untouched by the broadcast
}

// The device records the bound buffer by pointer. Releasing the buffer clears that record and also
// takes the buffer off the restore list.
TEST_F(ResourceTest, ReleasingTheBoundVertexBufferUnbindsIt) {
  CD3DVertexBuffer buffer;
  ASSERT_TRUE(buffer.Create(D3DPOOL_DEFAULT, 20, 0x102, 4, true, false));
  ASSERT_TRUE(Device()->SetVertexBuffer(&buffer));
  EXPECT_EQ(Device()->GetVertexBuffer(), &buffer);
  buffer.Release();
  EXPECT_EQ(Device()->GetVertexBuffer(), nullptr);
  EXPECT_EQ(Registered(buffer.GetRestoreResource()), 0);
}

TEST_F(ResourceTest, ShadersComeBackWithNewHandlesFromTheSameText) {
  const char* ps_text = platform::ShaderProgramText(platform::ShaderProgramId::kRuleFadePixel);
  const char* vs_text = platform::ShaderProgramText(platform::ShaderProgramId::kRuleFadeVertex);
  // The declaration's length is found by its end token: a stream, three registers, a nop and the
  // end make six. The value after it shows that copying stops there.
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                               D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_NOP(), D3DVSD_END(), 0x1234};
  CD3DPixelShader ps;
  CD3DVertexShader vs;
  ASSERT_TRUE(ps.CreateShader(ps_text, static_cast<UINT>(std::strlen(ps_text))));
  ASSERT_TRUE(vs.CreateShader(declaration, vs_text, static_cast<UINT>(std::strlen(vs_text))));
  EXPECT_EQ(vs.GetDeclaration().size(), 6u);
  const DWORD old_ps = ps.GetHandle(), old_vs = vs.GetHandle();
  // Both shaders are current when the device is lost, so the reset has to cope with handles in
  // use.
  ASSERT_TRUE(Device()->SetPixelShader(old_ps));
  ASSERT_TRUE(Device()->SetVertexShader(old_vs));

  LoseAndRestore();
  EXPECT_NE(ps.GetHandle(), 0u);
  EXPECT_NE(vs.GetHandle(), 0u);
  // Handles do not survive a reset, so callers must ask the shader object again and not keep the
  // number.
  EXPECT_NE(ps.GetHandle(), old_ps);
  EXPECT_NE(vs.GetHandle(), old_vs);
  EXPECT_EQ(vs.GetDeclaration().size(), 6u);

  // Deleting the current shaders takes them off the device first.
  ASSERT_TRUE(Device()->SetPixelShader(ps.GetHandle()));
  ASSERT_TRUE(Device()->SetVertexShader(vs.GetHandle()));
  ps.Release();
  vs.Release();
  EXPECT_EQ(Device()->GetPixelShader(), 0u);
  EXPECT_EQ(Device()->GetVertexShader(), 0u);
}

TEST_F(ResourceTest, UnknownShaderTextIsReportedAndLeavesTheShaderEmpty) {
  TraceCapture trace;
  CD3DPixelShader ps;
  // The length, 18, is that of the whole text without its terminator.
  EXPECT_FALSE(ps.CreateShader("ps.1.1\nmov r0, v0\n", 18));
  EXPECT_EQ(ps.GetHandle(), 0u);
  // The expected text stops before the result code, so the test does not depend on which error the
  // assembler gives.
  EXPECT_TRUE(trace.Contains("CD3DPixelShader::CreateShader() D3DXAssembleShader()に失敗[APIReturnValue:"));
}

TEST_F(ResourceTest, SurfaceRectanglesCopyOnTheDevice) {
  CD3DSurface source, dest;
  ASSERT_TRUE(source.Create(64, 64, D3DFMT_X8R8G8B8));
  // The display format is resolved on creation to the back buffer's X8R8G8B8, the same format as
  // the source.
  ASSERT_TRUE(dest.Create(64, 64, kD3DFormatDisplay));
  EXPECT_EQ(dest.GetFormat(), D3DFMT_X8R8G8B8);
  ASSERT_TRUE(source.Lock());
  // Each pixel stores its own position, y in the second byte and x in the lowest, so a copied
  // pixel tells where it came from. The pitch is in bytes and is divided by 4 to step in pixels.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      static_cast<std::uint32_t*>(source.GetBits())[y * source.GetPitch() / 4 + x] =
          static_cast<std::uint32_t>(y << 8 | x);
  source.Unlock();
  EXPECT_FALSE(source.IsLocked());
  // The destination corner comes first, then the source corner, then the size. Destination (29,
  // 39) therefore holds source (39, 59), while (30, 0) and (0, 40) lie just outside the copy and
  // stay zero.
  ASSERT_TRUE(CopyD3DSurfaceRect(&dest, &source, 0, 0, 10, 20, 30, 40));
  ASSERT_TRUE(dest.Lock());
  EXPECT_FALSE(dest.Lock());
  auto at = [&](int x, int y) {
    // The top byte of X8R8G8B8 is unused and is masked off before comparing.
    return static_cast<std::uint32_t*>(dest.GetBits())[y * dest.GetPitch() / 4 + x] & 0xFFFFFFu;
  };
  EXPECT_EQ(at(0, 0), static_cast<std::uint32_t>(20 << 8 | 10));
  EXPECT_EQ(at(29, 39), static_cast<std::uint32_t>(59 << 8 | 39));
  EXPECT_EQ(at(30, 0), 0u);
  EXPECT_EQ(at(0, 40), 0u);
  dest.Unlock();
  CD3DSurface empty;
  EXPECT_FALSE(CopyD3DSurfaceRect(&dest, &empty, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(empty.CreateDepthStencil(8, 8, D3DFMT_D16));
}

TEST_F(ResourceTest, PoolReusesFreeTexturesWithinItsBudget) {
  CD3DTexturePool& pool = Device()->GetTexturePool();
  CD3DTexture* a = Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, true, 300, 200);
  CD3DTexture* b = Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, true, 300, 200);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The budget counts the rounded size: 300 x 200 becomes 512 x 256 at four bytes a pixel, 524288
  // bytes for each texture.
  EXPECT_EQ(pool.GetUsedBytes(), 2u * 524288u);
  EXPECT_TRUE(a->IsRenderTarget());
  Device()->ReleasePoolTexture(b);
  Device()->ReleasePoolTexture(a);
  // A freed texture is given out again instead of a third being created, so the used bytes do not
  // grow.
  EXPECT_EQ(Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, true, 300, 200), a);

  // At the budget a new size is refused while a free texture is still given.
  TraceCapture trace;
  // Leaves no room at all. Giving out b again still works, because its bytes are already counted.
  pool.SetCapacity(pool.GetUsedBytes());
  EXPECT_EQ(Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, false, 64, 64), nullptr);
  EXPECT_TRUE(trace.Contains("CD3DTexturePool::CreateTexture() プールサイズオーバー"));
  EXPECT_EQ(Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, true, 300, 200), b);
  Device()->ReleasePoolTexture(a);
  Device()->ReleasePoolTexture(b);
}

TEST_F(ResourceTest, PoolDropsUnkeptTexturesAndSurvivesAnOverRelease) {
  CD3DTexturePool& pool = Device()->GetTexturePool();
  // The second argument decides whether the texture is kept after its last release. With false it
  // is destroyed at once and its bytes return to the budget.
  CD3DTexture* temp = Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, false, 32, 32);
  ASSERT_NE(temp, nullptr);
  Device()->ReleasePoolTexture(temp);
  EXPECT_EQ(pool.GetUsedBytes(), 0u);
  EXPECT_EQ(pool.GetTextureCount(), 0);

  TraceCapture trace;
  CD3DTexture* kept = Device()->CreatePoolTexture(kD3DFormatDisplay, true, 32, 32);
  ASSERT_NE(kept, nullptr);
  Device()->ReleasePoolTexture(kept);
  // One release too many is reported and the count is held at zero; a negative count would keep
  // the texture from being found free again.
  Device()->ReleasePoolTexture(kept);
  EXPECT_TRUE(trace.Contains("CD3DTexturePool::ReleaseTexture() 2重解放された"));
  // The count stays at zero, so the texture and its budget are usable again.
  EXPECT_EQ(pool.GetRefCount(kept), 0);
  EXPECT_EQ(Device()->CreatePoolTexture(kD3DFormatDisplay, true, 32, 32), kept);
  Device()->ReleasePoolTexture(kept);
  // A texture the pool did not create is turned away with a different message.
  CD3DTexture stranger;
  Device()->ReleasePoolTexture(&stranger);
  EXPECT_TRUE(trace.Contains("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている"));
}

TEST_F(ResourceTest, DebugModeKeepsNoPooledTexture) {
  vesk_test::TempGameFolder game;
  // The setting has to be on disk before the initializer is constructed.
  game.Write("cfg/init.ini", "DebugMode 1\n");
  CAppInitializer::SetProcessCommandLine("game.exe");
  CAppInitializer init(nullptr, nullptr, "", 1);
  CD3DTexturePool& pool = Device()->GetTexturePool();
  // Asked for as a kept texture, yet in debug mode it is destroyed on release like an unkept one.
  CD3DTexture* t = Device()->CreatePoolTexture(kD3DFormatDisplay, true, 32, 32);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(pool.GetUsedBytes(), 32u * 32u * 4u);
  Device()->ReleasePoolTexture(t);
  EXPECT_EQ(pool.GetUsedBytes(), 0u);
  EXPECT_EQ(pool.GetTextureCount(), 0);
}

// Users of the pool hold on to the CD3DTexture pointer, so the reset must rebuild the texture
// inside the same object and leave its reference count at 1.
TEST_F(ResourceTest, PooledTexturesSurviveAResetInPlace) {
  CD3DTexture* t = Device()->CreatePoolTexture(D3DFMT_A8R8G8B8, true, 64, 64);
  ASSERT_NE(t, nullptr);
  LoseAndRestore();
  EXPECT_TRUE(t->IsCreated());
  EXPECT_EQ(t->GetPool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(Device()->GetTexturePool().GetRefCount(t), 1);
  Device()->ReleasePoolTexture(t);
}

}  // namespace
}  // namespace d3d_test
