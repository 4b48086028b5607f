// The transition runner: which way it captures, what it asks of the device
// per image kind, its failures, and a device reset in the middle.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/d3d_texture.h"
#include "support/trace_capture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_simple.h"

namespace transition_test {
namespace {

// A transition of any image kind that puts the old picture on the left half
// and the new one on the right half, from whatever images it is given.
class HalvesTrans : public ITrans3DBase {
 public:
  explicit HalvesTrans(int kind) : m_Kind(kind) {}
  int GetKind() override { return m_Kind; }
  // Kind 0 succeeds without drawing, so whatever the back buffer already holds stays visible. Each
  // method answers false for a kind that is not its own, so a runner that calls the wrong one gets
  // a failure instead of a plausible picture.
  bool Draw(CD3DDevice* device, int) override { return m_Kind == 0 && device != nullptr; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int) override {
    return m_Kind == 1 && device != nullptr && Left(oldImage);
  }
  bool DrawNew(CD3DDevice* device, ITexture* newImage, int) override {
    return m_Kind == 2 && device != nullptr && Right(newImage);
  }
  bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int) override {
    return m_Kind == 3 && device != nullptr && Left(oldImage) && Right(newImage);
  }

 private:
  // The left and right halves keep their own place in the picture, so the expected frame can be
  // put together pixel by pixel from the two full pictures.
  static bool Left(ITexture* image) {
    const SIZE s = image->GetSize();
    return image->DrawRect(0.0f, 0.0f, 0.0f, 0.0f, s.cx / 2.0f, static_cast<float>(s.cy), 0xFFFFFFFFu);
  }
  static bool Right(ITexture* image) {
    const SIZE s = image->GetSize();
    // The same offset is used for the position and for the source, so the right half is neither
    // moved nor scaled.
    const float half = s.cx / 2.0f;
    return image->DrawRect(half, 0.0f, half, 0.0f, static_cast<float>(s.cx), static_cast<float>(s.cy),
                           0xFFFFFFFFu);
  }
  int m_Kind;
};

// Counts what it makes and takes back. Numbers from 100 make the halves
// transition of image kind number - 100; the others go to the real factory.
class CountingFactory : public ITrans3DFactory {
 public:
  static constexpr int kHalves = 100;
  ITrans3DBase* Create(int number) override {
    // The number is noted before the failure check, so a refused creation is counted too.
    created.push_back(number);
    // The failure works once and then clears itself, so the next creation succeeds again.
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    if (number >= kHalves) return new HalvesTrans(number - kHalves);
    return real.Create(number);
  }
  void Destroy(ITrans3DBase* trans) override {
    // Null is not counted, which keeps the total equal to the number of transitions really given
    // back.
    if (trans != nullptr) ++destroyed;
    delete trans;
  }
  std::vector<int> created;
  int destroyed = 0;
  bool failNext = false;
  CTrans3DFactory real;
};

// Holds the runner, its driver and the two reference pictures. The runner keeps a pointer to
// factory_, so the factory has to outlive it; TearDown drops the runner while the factory still
// exists.
class RunnerTest : public TransitionTest {
 protected:
  // Needs a device from MakeDevice first. The driver takes a raw pointer to the runner, so a test
  // that builds again must replace both together.
  void Build() {
    runner_ = std::make_unique<CTransiter3D>();
    runner_->SetFactory(&factory_);
    driver_ = std::make_unique<TransitionDriver>(Device(), runner_.get());
    old_ = driver_->OldPicture();
    new_ = driver_->NewPicture();
  }
  // The driver goes before the runner it points to, and both go before the base fixture takes down
  // what they were built on.
  void TearDown() override {
    driver_.reset();
    runner_.reset();
    TransitionTest::TearDown();
  }
  // The inner runner's type tells which way was chosen: Inner2 renders into textures, Inner1
  // copies the back buffer. Without an inner runner both checks answer false, as a dynamic_cast of
  // null gives null.
  bool IsInner2() { return dynamic_cast<CTransiter3DInner2*>(runner_->GetInner()) != nullptr; }
  bool IsInner1() { return dynamic_cast<CTransiter3DInner1*>(runner_->GetInner()) != nullptr; }
  // Left half of the old picture, right half of the new one.
  Frame Halves() {
    Frame f = new_;
    const int w = driver_->Width();
    // The index modulo the width is the column. On a 64-pixel-wide frame, columns 0 to 31 come
    // from the old picture and 32 to 63 from the new one.
    for (std::size_t i = 0; i < f.size(); ++i)
      if (static_cast<int>(i % w) < w / 2) f[i] = old_[i];
    return f;
  }
  // The loss is simulated, then a reset is allowed, and only then is the restore tried. A failed
  // assertion here leaves just this helper; the calling test goes on.
  void LoseAndRestore() {
    platform::D3DSimulateDeviceLoss();
    platform::D3DAllowDeviceReset();
    ASSERT_TRUE(frame_->IsDeviceLost());
    ASSERT_TRUE(frame_->RestoreDevice());
  }

  CountingFactory factory_;
  std::unique_ptr<CTransiter3D> runner_;
  std::unique_ptr<TransitionDriver> driver_;
  Frame old_, new_;
};

// Besides the fit, the table pins two bounds: a limit of 512 in either direction refuses even a 64
// x 48 window, and a width of 2049 is refused although the device allows 4096. 1280 fails under
// 1024 but passes under 2048.
TEST(RunnerWayTest, RenderingIntoTexturesNeedsTheWholeBackBufferInOneTexture) {
  const struct {
    DWORD maxWidth, maxHeight;
    int width, height;
    bool inner2;
  } cases[] = {
      {2048, 2048, 1280, 720, true},   {1024, 1024, 1280, 720, false}, {1024, 1024, 1024, 768, true},
      {1024, 1024, 64, 48, true},      {512, 512, 64, 48, false},      {4096, 4096, 1280, 720, true},
      {4096, 4096, 2049, 720, false},  {2048, 512, 64, 48, false},     {2048, 2048, 1024, 1025, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CTransiter3D::CanRenderToTexture(c.maxWidth, c.maxHeight, c.width, c.height), c.inner2)
        << c.maxWidth << "x" << c.maxHeight << " for " << c.width << "x" << c.height;
}

// Each way, on the window it is chosen for, shows every image kind right:
// the halves transition puts the old picture left and the new one right.
struct WayCase {
  const char* name;
  DWORD maxTexture;
  int width, height;
  // True when the runner is expected to render into textures, false when it should copy the back
  // buffer.
  bool inner2;
};

// GoogleTest finds this by its name and argument type, and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class RunnerWayPixelsTest : public RunnerTest, public ::testing::WithParamInterface<WayCase> {
 protected:
  // The size is set in the constructor because GoogleTest runs that before SetUp, and the
  // parameter is already available there.
  RunnerWayPixelsTest() {
    width_ = GetParam().width;
    height_ = GetParam().height;
  }
};

TEST_P(RunnerWayPixelsTest, EveryImageKindShowsTheRightPictures) {
  MakeDevice(Profile(GetParam().maxTexture));
  Build();
  ASSERT_EQ(IsInner2(), GetParam().inner2);
  ASSERT_NE(IsInner1(), GetParam().inner2);
  // Kind 0 draws nothing of its own, so the frame must be the new picture untouched.
  ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + 0));
  EXPECT_EQ(driver_->RunFrame(512), new_);
  // The three kinds reach the same frame differently: kind 1 lays the old half over the new
  // picture, kind 2 the new half over the old picture, and kind 3 draws both halves.
  for (int kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    // Creating while a transition is still held gives that one back first, so no release is needed
    // between kinds.
    ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + kind));
    EXPECT_EQ(driver_->RunFrame(512), Halves());
  }
  runner_->ReleaseTrans();
  // Three were given back by the creations that followed them and the last by ReleaseTrans, which
  // makes four.
  EXPECT_EQ(factory_.destroyed, 4);
}

// The case names become part of the test names, so they must be unique and hold only characters
// GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Ways, RunnerWayPixelsTest,
                         ::testing::Values(WayCase{"CopiesUnder512", 512, 64, 48, false},
                                           // A 1280-wide back buffer needs 2048: tiled copies.
                                           WayCase{"CopiesTiledUnder1024", 1024, 1280, 720, false},
                                           WayCase{"RendersUnderTheDefault", 2048, 1280, 720, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The device calls of one frame that move pictures around, per image kind.
std::vector<std::string> TargetCalls() {
  std::vector<std::string> out;
  for (const auto& c : platform::D3DRecordedCalls()) {
    // Joins two neighbouring arguments as a size. For a render target they are the first two; for
    // a viewport they come after its x and y, hence index 2.
    auto size = [&](int i) { return std::to_string(c.args[i]) + "x" + std::to_string(c.args[i + 1]); };
    if (c.call == "SetRenderTarget") out.push_back("target " + size(0));
    if (c.call == "SetViewport") out.push_back("viewport " + size(2));
    if (c.call == "Clear") out.push_back("clear");
    if (c.call == "CopyRects") out.push_back("copy");
  }
  return out;
}

// Records a single frame at the middle level. The order of the returned calls matters, as the
// tests compare the whole list.
std::vector<std::string> RecordFrame(TransitionDriver* driver, CD3DDevice* device) {
  platform::D3DStartRecording();
  platform::D3DClearRecording();
  device->BeginScene();
  driver->DrawFrame(512);
  device->EndScene();
  platform::D3DStopRecording();
  return TargetCalls();
}

TEST_F(RunnerTest, CopyingRunnerCopiesTheBackBufferAfterEachNeededPicture) {
  MakeDevice(Profile(512));
  Build();
  ASSERT_TRUE(IsInner1());
  using V = std::vector<std::string>;
  // Indexed by image kind. Kind 2 copies twice although its draw method gets only the new picture:
  // it draws over the old one, which therefore has to survive the new picture being rendered into
  // the same back buffer.
  const V expected[] = {
      {"clear", "clear", "clear"},
      {"clear", "clear", "copy", "clear"},
      {"clear", "clear", "copy", "clear", "copy"},
      {"clear", "clear", "copy", "clear", "copy"},
  };
  for (int kind = 0; kind <= 3; ++kind) {
    ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + kind));
    EXPECT_EQ(RecordFrame(driver_.get(), Device()), expected[kind]) << kind;
  }
}

TEST_F(RunnerTest, RenderingRunnerRedirectsIntoTexturesAndRestoresTheTarget) {
  MakeDevice();
  Build();
  ASSERT_TRUE(IsInner2());
  using V = std::vector<std::string>;
  // Indexed by image kind. A 64x64 target is a texture, with the height 48 rounded up to a power
  // of two, and 64x48 is the back buffer. Direct3D 8 resets the viewport to the whole target on
  // SetRenderTarget, so without the viewport call after it the picture would be laid out over 64
  // rows instead of 48. Kind 2 needs one redirection only, as the old picture goes straight to the
  // back buffer.
  const V expected[] = {
      {"clear", "clear", "clear"},
      {"clear", "target 64x64", "viewport 64x48", "clear", "clear", "target 64x48", "viewport 64x48", "clear"},
      {"clear", "clear", "target 64x64", "viewport 64x48", "clear", "clear", "target 64x48", "viewport 64x48"},
      {"clear", "target 64x64", "viewport 64x48", "clear", "clear", "target 64x64", "viewport 64x48", "clear",
       "clear", "target 64x48", "viewport 64x48"},
  };
  for (int kind = 0; kind <= 3; ++kind) {
    ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + kind));
    EXPECT_EQ(RecordFrame(driver_.get(), Device()), expected[kind]) << kind;
  }
}

TEST_F(RunnerTest, ImageKindZeroTakesNoTexture) {
  for (DWORD maxTexture : {512u, 2048u}) {
    SCOPED_TRACE(maxTexture);
    // Each pass needs a device with other limits, so the previous one is dropped first.
    frame_.reset();
    MakeDevice(Profile(maxTexture));
    Build();
    // The pool is compared with its own earlier count, so textures already in it do not matter.
    const int pooled = Device()->GetTexturePool().GetTextureCount();
    platform::D3DStartRecording();
    platform::D3DClearRecording();
    // Numbers below kHalves go to the real factory, so this checks a real transition of image kind
    // 0.
    ASSERT_TRUE(runner_->Create(0));
    EXPECT_TRUE(runner_->IsCreated());
    EXPECT_TRUE(Calls("CreateTexture").empty());
    EXPECT_EQ(Device()->GetTexturePool().GetTextureCount(), pooled);
    // The two ways keep their captures differently: the copying one has image objects that stay
    // uncreated, the rendering one has texture pointers that stay null.
    if (auto* inner1 = dynamic_cast<CTransiter3DInner1*>(runner_->GetInner())) {
      EXPECT_FALSE(inner1->GetOldImage()->IsCreated());
      EXPECT_FALSE(inner1->GetNewImage()->IsCreated());
    } else {
      auto* inner2 = dynamic_cast<CTransiter3DInner2*>(runner_->GetInner());
      ASSERT_NE(inner2, nullptr);
      EXPECT_EQ(inner2->GetOldTexture(), nullptr);
      EXPECT_EQ(inner2->GetNewTexture(), nullptr);
    }
    runner_->ReleaseTrans();
    driver_.reset();
    runner_.reset();
  }
}

TEST_F(RunnerTest, FullPoolLeavesTheRenderingRunnerIdleWithItsTrace) {
  MakeDevice();
  Build();
  // With no room in the pool, the first texture the transition asks for is refused.
  Device()->GetTexturePool().SetCapacity(0);
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(runner_->Create(1));
  const std::vector<std::string> expected = {"CD3DTexturePool::CreateTexture() プールサイズオーバー",
                                             "CTransiter3DInner2::Create() レンダリングテクスチャ作成失敗"};
  // The whole trace is compared, so the order counts: the pool reports first, then the runner that
  // asked it.
  EXPECT_EQ(trace.Lines(), expected);
  EXPECT_FALSE(runner_->IsCreated());
  // The transition exists before its textures are made, so the failure has to give it back to the
  // factory.
  EXPECT_EQ(factory_.destroyed, 1);
  EXPECT_EQ(driver_->RunFrame(512), new_);
}

TEST_F(RunnerTest, FailedCaptureCreationLeavesTheCopyingRunnerIdleWithItsTrace) {
  MakeDevice(Profile(512));
  Build();
  // The count of 100 is far above what one creation should ask for, so a second attempt or a
  // second picture cannot slip through.
  platform::D3DFailNextCalls("CreateTexture", E_OUTOFMEMORY, 100);
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(runner_->Create(CountingFactory::kHalves + 3));
  // Failures left over would hit texture creations in the frame drawn below.
  platform::D3DClearInjectedFailures();
  EXPECT_TRUE(trace.Contains("CTransiter3DInner1::Create() レンダリングテクスチャ作成失敗"));
  EXPECT_FALSE(runner_->IsCreated());
  EXPECT_EQ(factory_.destroyed, 1);
  // With no transition held, the frame shows the new picture as it was drawn.
  EXPECT_EQ(driver_->RunFrame(512), new_);
}

TEST_F(RunnerTest, CreationFailsWithoutFactoryOrTransition) {
  MakeDevice();
  Build();
  // The factory is asked but returns null, unlike the second half, where there is no factory to
  // ask.
  factory_.failNext = true;
  EXPECT_FALSE(runner_->Create(1));
  EXPECT_FALSE(runner_->IsCreated());
  runner_->SetFactory(nullptr);
  EXPECT_FALSE(runner_->Create(1));
  EXPECT_FALSE(runner_->IsCreated());
}

TEST_F(RunnerTest, IdleRunnerDrawsNothingAndAnswersTrue) {
  for (DWORD maxTexture : {512u, 2048u}) {
    SCOPED_TRACE(maxTexture);
    frame_.reset();
    MakeDevice(Profile(maxTexture));
    CTransiter3D runner;
    runner.SetFactory(&factory_);
    platform::D3DStartRecording();
    platform::D3DClearRecording();
    ASSERT_TRUE(Device()->BeginScene());
    EXPECT_TRUE(runner.Draw(512));
    // The answers differ on purpose: an idle caller is told to go on and draw the new picture, but
    // to skip the old one, which nobody would use.
    EXPECT_TRUE(runner.BeginRenderNew());
    EXPECT_TRUE(runner.EndRenderNew());
    EXPECT_FALSE(runner.BeginRenderOld());
    EXPECT_FALSE(runner.EndRenderOld());
    Device()->EndScene();
    EXPECT_EQ(platform::D3DRecordedCalls().size(), 2u);  // the scene's begin and end
  }
}

// Without the window's Direct3D object there is no inner runner: everything
// refuses, and giving the factory or releasing does nothing.
TEST_F(RunnerTest, WithoutADirect3DObjectTheRunnerRefuses) {
  // MakeDevice is not called here, so the runner finds no Direct3D object when it is constructed.
  CTransiter3D runner;
  EXPECT_EQ(runner.GetInner(), nullptr);
  runner.SetFactory(&factory_);
  runner.ReleaseTrans();
  EXPECT_FALSE(runner.Create(1));
  EXPECT_FALSE(runner.IsCreated());
  EXPECT_FALSE(runner.Draw(512));
  // The refusal comes before the factory is asked, so no transition is made that would need giving
  // back.
  EXPECT_TRUE(factory_.created.empty());
}

TEST_F(RunnerTest, DeviceResetMidTransitionRebuildsTheSameNumberAndEndsOnTheNewPicture) {
  for (DWORD maxTexture : {512u, 2048u}) {
    SCOPED_TRACE(maxTexture);
    frame_.reset();
    MakeDevice(Profile(maxTexture));
    Build();
    // Clears the counts of the previous pass. Assigning keeps the object's address, so the pointer
    // the runner got in Build stays valid.
    factory_ = CountingFactory();
    ASSERT_TRUE(runner_->Create(1));
    driver_->RunFrame(0);
    // Taken before the loss, as the reference for the frame drawn after the rebuild.
    const Frame middle = driver_->RunFrame(512);
    LoseAndRestore();
    // The first 1 is the creation above, the second the rebuild during the restore, which also
    // gives the first transition back.
    EXPECT_EQ(factory_.created, (std::vector<int>{1, 1}));
    EXPECT_EQ(factory_.destroyed, 1);
    ASSERT_TRUE(runner_->IsCreated());
    // The captures are made again in the next frame.
    EXPECT_EQ(driver_->RunFrame(512), middle);
    EXPECT_EQ(driver_->RunFrame(1024), new_);
    runner_->ReleaseTrans();
    // One was given back by the reset and one by this release, so nothing the factory made is left
    // over.
    EXPECT_EQ(factory_.destroyed, 2);
    // An idle runner stays idle through a reset.
    LoseAndRestore();
    EXPECT_FALSE(runner_->IsCreated());
    // Still two creations: the second reset must not bring back the number that was released.
    EXPECT_EQ(factory_.created.size(), 2u);
    driver_.reset();
    runner_.reset();
  }
}

// A window that grows past what one texture holds gets the copying way at
// the next transition, and its pictures are right.
TEST_F(RunnerTest, TheWayIsChosenAgainForANewBackBufferSize) {
  // Under a limit of 1024 the small first window fits one texture, while a width of 1280 would
  // need 2048.
  MakeDevice(Profile(1024));
  Build();
  ASSERT_TRUE(IsInner2());
  ASSERT_TRUE(window_.SetClientSize(1280, 720));
  // The window's pending messages are handled before the device is reset, so that the new size has
  // taken effect.
  Pump();
  ASSERT_TRUE(Device()->ResetDevice(0, 0));
  int width = 0, height = 0;
  Device()->GetBackBufferSize(&width, &height);
  ASSERT_EQ(width, 1280);
  // The reference pictures and the driver belong to the old size, so they are made again; the
  // runner is kept, since its change of way is what is tested.
  driver_ = std::make_unique<TransitionDriver>(Device(), runner_.get());
  old_ = driver_->OldPicture();
  new_ = driver_->NewPicture();
  ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + 3));
  EXPECT_TRUE(IsInner1());
  EXPECT_EQ(driver_->RunFrame(512), Halves());
}

TEST_F(RunnerTest, ReleasingGivesThePoolTexturesBack) {
  MakeDevice();
  Build();
  ASSERT_TRUE(runner_->Create(CountingFactory::kHalves + 3));
  auto* inner2 = dynamic_cast<CTransiter3DInner2*>(runner_->GetInner());
  ASSERT_NE(inner2, nullptr);
  // The pointers are kept past the release only to ask the pool for their counts.
  CD3DTexture* oldTexture = inner2->GetOldTexture();
  CD3DTexture* newTexture = inner2->GetNewTexture();
  ASSERT_NE(oldTexture, nullptr);
  ASSERT_NE(newTexture, nullptr);
  EXPECT_NE(oldTexture, newTexture);
  CD3DTexturePool& pool = Device()->GetTexturePool();
  // The runner holds the single reference, so one release is enough to bring the count to 0.
  EXPECT_EQ(pool.GetRefCount(oldTexture), 1);
  // A release half way through a frame of kind 3 puts the back buffer back.
  ASSERT_TRUE(Device()->BeginScene());
  // From here drawing goes into the old picture's texture. If the release left it so, the clear
  // below would fill the texture and the back buffer would keep its former content.
  runner_->BeginRenderOld();
  runner_->ReleaseTrans();
  Device()->ClearTarget(0xFF010203u);
  Device()->EndScene();
  EXPECT_EQ(driver_->ReadBackBuffer(), Frame(new_.size(), 0x010203u));
  EXPECT_EQ(pool.GetRefCount(oldTexture), 0);
  EXPECT_EQ(pool.GetRefCount(newTexture), 0);
  // The viewport has to come back along with the target, or later draws would be confined to the
  // wrong area.
  EXPECT_EQ(Device()->GetViewport().Get().Width, static_cast<DWORD>(kWidth));
}

}  // namespace
}  // namespace transition_test
