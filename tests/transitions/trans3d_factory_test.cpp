// The factory's number table and capability rules, the draw operations of
// the wrong kind, and the shader holders.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <typeindex>
#include <typeinfo>

#include "graphics/d3d_device.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "support/trace_capture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_shader.h"
#include "transitions/trans3d_bit.h"
#include "transitions/trans3d_bitmap_fade.h"
#include "transitions/trans3d_blind.h"
#include "transitions/trans3d_blur.h"
#include "transitions/trans3d_mosaic.h"
#include "transitions/trans3d_simple.h"
#include "transitions/trans3d_triangle.h"
#include "transitions/trans3d_wave.h"
#include "transitions/trans3d_zoom.h"
#include "transitions/trans3d_zyami.h"

namespace transition_test {
namespace {

// Drives the transition factory through two tables, one pairing each number with its class and
// kind, the other pairing device profiles with the conditional numbers they admit. In the table
// tests every object comes from Create and goes back through a guard to the same factory, which is
// declared first and so outlives the guard. The later tests build transitions directly to pin what
// each draw operation answers for the wrong kind or for null arguments. The last one compares the
// shader holders' programs and declarations before a device exists, then creates the real shaders
// on one.
struct Made {
  ITrans3DBase* trans;
  CTrans3DFactory* factory;
  // Runs on every way out of the scope, also when ASSERT_NE leaves the test with a null pointer,
  // so Destroy has to accept null. A copy of Made would hand the same object back twice;
  // initialise it in place and don't pass it by value.
  ~Made() { factory->Destroy(trans); }
};

using FactoryTest = TransitionTest;

struct NumberRow {
  int number;
  // A type_index can be stored in a table and compared by value, which a plain type_info can't
  // because it isn't copyable.
  std::type_index type;
  // The expected GetKind(): 0 draws through Draw, 1 through DrawOld, 2 through DrawNew and 3
  // through DrawBoth.
  int kind;
};

// Families not built yet give the cross-fade; each family's issue puts its
// classes in its rows.
const NumberRow kNumbers[] = {
    {-2, typeid(CTrans3DNone), 0},
    {-1, typeid(CTrans3DFlush), 0},
    {0, typeid(CTrans3DNone), 0},
    {1, typeid(CTrans3DFade), 1},
    // Rule-image fade.
    {2, typeid(CTrans3DBitmapFade), 1},
    // Dither.
    {3, typeid(CTrans3DBit1), 1}, {4, typeid(CTrans3DBit2), 1}, {5, typeid(CTrans3DBit3), 1},
    // Mosaic.
    {6, typeid(CTrans3DMosaic1), 3}, {7, typeid(CTrans3DMosaicFade1), 3}, {8, typeid(CTrans3DMosaic2), 3},
    {9, typeid(CTrans3DMosaicFade2), 3}, {10, typeid(CTrans3DMosaic3), 3}, {11, typeid(CTrans3DMosaicFade3), 3},
    // Wave.
    {12, typeid(CTrans3DWave1), 1}, {13, typeid(CTrans3DWave2), 2}, {14, typeid(CTrans3DWave3), 3},
    {15, typeid(CTrans3DWave4), 1}, {16, typeid(CTrans3DWave5), 2}, {17, typeid(CTrans3DWave6), 3},
    // Zoom and rotate-zoom.
    {18, typeid(CTrans3DZoom1), 2}, {19, typeid(CTrans3DZoomFade1), 2}, {20, typeid(CTrans3DZoom2), 1},
    {21, typeid(CTrans3DZoomFade2), 1}, {22, typeid(CTrans3DRotateZoom1), 2}, {23, typeid(CTrans3DRotateZoomFade1), 2},
    {24, typeid(CTrans3DRotateZoom2), 1}, {25, typeid(CTrans3DRotateZoomFade2), 1}, {26, typeid(CTrans3DRotateZoom3), 2},
    {27, typeid(CTrans3DRotateZoomFade3), 2}, {28, typeid(CTrans3DRotateZoom4), 1}, {29, typeid(CTrans3DRotateZoomFade4), 1},
    // Triangle break.
    {30, typeid(CTrans3DTriangleBreak1), 1}, {31, typeid(CTrans3DTriangleBreakFade1), 1}, {32, typeid(CTrans3DTriangleBreak2), 2},
    {33, typeid(CTrans3DTriangleBreakFade2), 2}, {34, typeid(CTrans3DTriangleBreak3), 1}, {35, typeid(CTrans3DTriangleBreakFade3), 1},
    {36, typeid(CTrans3DTriangleBreak4), 2}, {37, typeid(CTrans3DTriangleBreakFade4), 2},
    // Blur.
    {38, typeid(CTrans3DBlur1), 3}, {39, typeid(CTrans3DBlur2), 3}, {40, typeid(CTrans3DBlur3), 3},
    // Blinds.
    {41, typeid(CTrans3DBlind1), 2}, {42, typeid(CTrans3DBlindFade1), 2}, {43, typeid(CTrans3DBlind2), 2},
    {44, typeid(CTrans3DBlindFade2), 2}, {45, typeid(CTrans3DBlind3), 2}, {46, typeid(CTrans3DBlindFade3), 2},
    {47, typeid(CTrans3DBlind4), 2}, {48, typeid(CTrans3DBlindFade4), 2}, {49, typeid(CTrans3DBlind5), 2},
    {50, typeid(CTrans3DBlindFade5), 2}, {51, typeid(CTrans3DBlind6), 2}, {52, typeid(CTrans3DBlindFade6), 2},
    // Zoom across both pictures.
    {53, typeid(CTrans3DZoom3), 3},
    // Streak noise.
    {54, typeid(CTrans3DZyamiZyami1), 3}, {55, typeid(CTrans3DZyamiZyami2), 3},
    {56, typeid(CTrans3DFlushFade), 0},
    {57, typeid(CTrans3DNone), 0},
    {std::numeric_limits<int>::max(), typeid(CTrans3DNone), 0},
    {std::numeric_limits<int>::min(), typeid(CTrans3DNone), 0},
};

// Runs on the default profile, where no capability rule replaces a class by the fade. The rows at
// -2, 57 and both integer limits show that numbers out of range give the plain cut and not null.
TEST_F(FactoryTest, EveryNumberGivesItsClassAndKindOnTheDefaultDevice) {
  MakeDevice();
  CTrans3DFactory factory;
  for (const NumberRow& row : kNumbers) {
    SCOPED_TRACE(row.number);
    Made made{factory.Create(row.number), &factory};
    // Has to stop the test: typeid of a dereferenced null pointer to a polymorphic type throws
    // std::bad_typeid on the next line.
    ASSERT_NE(made.trans, nullptr);
    EXPECT_EQ(std::type_index(typeid(*made.trans)), row.type);
    EXPECT_EQ(made.trans->GetKind(), row.kind);
  }
}

// The conditional numbers: 2, 54 and 55 need memory; the mosaics and blurs
// need memory or T&L.
const std::set<int> kMemoryNumbers = {2, 54, 55};
const std::set<int> kMemoryOrTnlNumbers = {6, 7, 8, 9, 10, 11, 38, 39, 40};

// The first four fields describe a device, with memory in bytes; the last two are the answers
// expected for kMemoryNumbers and kMemoryOrTnlNumbers.
struct ProfileRow {
  const char* name;
  std::uint32_t memory;
  bool tnl;
  DWORD pixelShader;
  bool memoryAdmitted;
  bool memoryOrTnlAdmitted;
};

// 40 MiB is 40 * 1048576 = 41943040 bytes, and the limit itself isn't enough: 41943040 is refused
// and 41943041 admitted. Hardware T&L makes up for missing memory in the second set of numbers but
// not in the first.
const ProfileRow kProfiles[] = {
    {"default", 256u << 20, true, D3DPS_VERSION(1, 4), true, true},
    {"exactly 40 MiB without T&L", 41943040u, false, D3DPS_VERSION(1, 4), false, false},
    {"exactly 40 MiB with T&L", 41943040u, true, D3DPS_VERSION(1, 4), false, true},
    {"one byte more without T&L", 41943041u, false, D3DPS_VERSION(1, 4), true, true},
    // Without pixel shaders the memory counts as 32 bytes.
    {"no pixel shader without T&L", 256u << 20, false, 0, false, false},
    {"no pixel shader with T&L", 256u << 20, true, 0, false, true},
};

// IsCapable takes no device, so its answer depends on the one MakeDevice last set up. That is why
// each row builds its own device before asking about numbers.
TEST_F(FactoryTest, CapabilityRulesAdmitByMemoryAndTransformAndLighting) {
  for (const ProfileRow& row : kProfiles) {
    SCOPED_TRACE(row.name);
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    profile.texture_memory = row.memory;
    profile.hardware_tnl = row.tnl;
    profile.pixel_shader_version = row.pixelShader;
    frame_.reset();
    MakeDevice(profile);
    CTrans3DFactory factory;
    // Outside -1 to 56 kNumbers holds nothing but CTrans3DNone, so this range takes in every
    // number with a class of its own.
    for (int number = -1; number <= 56; ++number) {
      // Numbers in neither set must be admitted on every profile. The sets share no number, so the
      // second test below can't overwrite the result of the first.
      bool admitted = true;
      if (kMemoryNumbers.count(number)) admitted = row.memoryAdmitted;
      if (kMemoryOrTnlNumbers.count(number)) admitted = row.memoryOrTnlAdmitted;
      EXPECT_EQ(CTrans3DFactory::IsCapable(number), admitted) << number;
      if (!admitted) {
        // A refused number still yields a usable object, the cross-fade. With exactly 40 MiB and
        // T&L, for example, 2, 54 and 55 turn into fades while 6 stays admitted.
        Made made{factory.Create(number), &factory};
        EXPECT_EQ(std::type_index(typeid(*made.trans)), std::type_index(typeid(CTrans3DFade))) << number;
      }
    }
  }
}

// MakeDevice is deliberately not called, so the conditional numbers have no capabilities to pass
// on, while 1 and -1 are unaffected.
TEST_F(FactoryTest, WithoutADirect3DObjectConditionalNumbersFade) {
  CTrans3DFactory factory;
  EXPECT_FALSE(CTrans3DFactory::IsCapable(6));
  EXPECT_FALSE(CTrans3DFactory::IsCapable(54));
  EXPECT_TRUE(CTrans3DFactory::IsCapable(1));
  Made made{factory.Create(-1), &factory};
  EXPECT_EQ(std::type_index(typeid(*made.trans)), std::type_index(typeid(CTrans3DFlush)));
}

TEST_F(FactoryTest, DestroyingNullIsHarmless) {
  CTrans3DFactory factory;
  factory.Destroy(nullptr);
  ITrans3DFactory& asInterface = factory;
  // Goes through the interface for both steps, so creation and release are also exercised by
  // virtual call.
  asInterface.Destroy(asInterface.Create(1));
}

// Only the operation of a class's kind draws; the others refuse, also with
// everything they could want.
TEST_F(FactoryTest, DrawOperationsOfAnotherKindAnswerFalse) {
  MakeDevice();
  CTextureMulti image;
  ASSERT_TRUE(FillPattern(&image, 16, 16, 1));
  CD3DDevice* device = Device();
  // One object of each class here, of kind 0 or 1 only, which is why DrawNew and DrawBoth are
  // expected to fail for all of them below.
  std::unique_ptr<ITrans3DBase> classes[] = {std::make_unique<CTrans3DNone>(), std::make_unique<CTrans3DFade>(),
                                             std::make_unique<CTrans3DFlush>(),
                                             std::make_unique<CTrans3DFlushFade>()};
  // Direct3D 8 accepts drawing only between BeginScene and EndScene, and the calls of the matching
  // kind really draw.
  ASSERT_TRUE(device->BeginScene());
  for (auto& trans : classes) {
    const auto& object = *trans;
    SCOPED_TRACE(typeid(object).name());
    const int kind = trans->GetKind();
    EXPECT_EQ(trans->Draw(device, 512), kind == 0);
    EXPECT_EQ(trans->DrawOld(device, &image, 512), kind == 1);
    EXPECT_FALSE(trans->DrawNew(device, &image, 512));
    EXPECT_FALSE(trans->DrawBoth(device, &image, &image, 512));
  }
  device->EndScene();
}

// Null device or image: false and nothing drawn, except the cut, which
// answers true without a device.
TEST_F(FactoryTest, NullDeviceOrImageIsRefusedButTheCutAlwaysSucceeds) {
  CTextureMulti image;
  EXPECT_TRUE(CTrans3DNone().Draw(nullptr, 0));
  EXPECT_FALSE(CTrans3DFlush().Draw(nullptr, 0));
  EXPECT_FALSE(CTrans3DFlushFade().Draw(nullptr, 255));
  EXPECT_FALSE(CTrans3DFade().DrawOld(nullptr, &image, 512));
  // The device is made only now, so the refusals above happen with no device at all; the last
  // check then leaves the image as the sole null argument.
  MakeDevice();
  EXPECT_FALSE(CTrans3DFade().DrawOld(Device(), nullptr, 512));
}

TEST_F(FactoryTest, ShaderHoldersAssembleTheProgramsTheDeviceKnows) {
  EXPECT_EQ(Shader::GetVertexProgramLength(), 62u);
  EXPECT_EQ(Shader::GetPixelProgramLength(), 130u);
  EXPECT_EQ(ShaderZyami::GetVertexProgramLength(), 58u);
  EXPECT_EQ(ShaderZyami::GetPixelProgramLength(), 242u);
  // Compares just the opening 36 characters; the rest of the program is held only by its length of
  // 242.
  EXPECT_EQ(std::strncmp(ShaderZyami::GetPixelProgram(), "ps.1.4\t\t\t\t\t\t\t\t\t\ntexcrd\t\tr0.rgb , t0.xyz", 36), 0);
  // Declarations: stream 0, the registers, the end token.
  const DWORD* shader = Shader::GetDeclaration();
  EXPECT_EQ(shader[0], D3DVSD_STREAM(0));
  EXPECT_EQ(shader[1], D3DVSD_REG(0, D3DVSDT_FLOAT3));
  EXPECT_EQ(shader[2], D3DVSD_REG(1, D3DVSDT_FLOAT2));
  EXPECT_EQ(shader[3], D3DVSD_END());
  const DWORD* zyami = ShaderZyami::GetDeclaration();
  // The streak declaration has one more two-float register than the rule-image one, which moves
  // its end token from index 3 to 4.
  EXPECT_EQ(zyami[3], D3DVSD_REG(2, D3DVSDT_FLOAT2));
  EXPECT_EQ(zyami[4], D3DVSD_END());

  MakeDevice();
  // Created after MakeDevice, so messages from setting up the device don't count against the
  // holders.
  vesk_test::TraceCapture trace;
  {
    // The holders live in an inner scope so that their destructors have run before the trace is
    // checked; a message on release would fail the test too.
    Shader rule;
    ShaderZyami streak;
    EXPECT_NE(rule.GetVertexShader().GetHandle(), 0u);
    EXPECT_NE(rule.GetPixelShader().GetHandle(), 0u);
    EXPECT_NE(streak.GetVertexShader().GetHandle(), 0u);
    EXPECT_NE(streak.GetPixelShader().GetHandle(), 0u);
    // The sizes count every token: stream, two registers and end make 4, and the third register
    // makes 5.
    EXPECT_EQ(rule.GetVertexShader().GetDeclaration().size(), 4u);
    EXPECT_EQ(streak.GetVertexShader().GetDeclaration().size(), 5u);
  }
  EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
}  // namespace transition_test
