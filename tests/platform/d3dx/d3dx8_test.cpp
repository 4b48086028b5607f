// The D3DX subset: the shader assembler's recogniser, error names, matrices.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "platform/d3dx/d3dx8.h"

namespace {

using platform::ShaderProgramId;

// Programs walked by the recogniser test below. An id missing from this list gets no round-trip
// check and no check that damaged copies of its text are refused.
const ShaderProgramId kAll[] = {ShaderProgramId::kRuleFadeVertex,     ShaderProgramId::kRuleFadePixel,
                                ShaderProgramId::kStreakNoiseVertex,  ShaderProgramId::kStreakNoisePixel,
                                ShaderProgramId::kBlurTapsVertex,     ShaderProgramId::kBlurTapsPixel};

// Each program makes a round trip: id to text, text to tokens through the assembler, tokens back
// to the same id. Damaged copies of the same text must then fail.
TEST(D3DXAssembleShader, AcceptsEachEngineProgramAndNothingElse) {
  for (ShaderProgramId id : kAll) {
    std::string text = platform::ShaderProgramText(id);
    SCOPED_TRACE(text);
    LPD3DXBUFFER code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, nullptr), D3D_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(platform::ShaderProgramFromTokens(static_cast<const DWORD*>(code->GetBufferPointer())), id);
    code->Release();
    // One changed byte anywhere, a shorter or a longer text: refused.
    for (std::size_t pos : {std::size_t{0}, text.size() / 2, text.size() - 1}) {
      // The chosen byte becomes a space, or a tab where it already was a space, so the copy
      // differs from the original at each of the three positions.
      std::string bad = text;
      bad[pos] = bad[pos] == ' ' ? '\t' : ' ';
      LPD3DXBUFFER errors = nullptr;
      // On the first pass code still holds the address released above, so the null check that
      // follows shows that a refusal clears the output pointer rather than leaving it untouched.
      EXPECT_EQ(D3DXAssembleShader(bad.data(), static_cast<UINT>(bad.size()), 0, nullptr, &code, &errors),
                D3DXERR_INVALIDDATA);
      EXPECT_EQ(code, nullptr);
      ASSERT_NE(errors, nullptr);
      errors->Release();
    }
    EXPECT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size() - 1), 0, nullptr, &code, nullptr),
              D3DXERR_INVALIDDATA);
    // Even trailing white space counts as a difference: one added newline is enough for a refusal.
    std::string longer = text + "\n";
    EXPECT_EQ(D3DXAssembleShader(longer.data(), static_cast<UINT>(longer.size()), 0, nullptr, &code, nullptr),
              D3DXERR_INVALIDDATA);
  }
}

// The lengths exclude the terminating zero, as strlen does. An edit to one of these four texts
// that adds or drops a character fails here.
TEST(D3DXAssembleShader, ProgramTextsHaveTheirKnownLengths) {
  EXPECT_EQ(std::strlen(platform::ShaderProgramText(ShaderProgramId::kRuleFadeVertex)), 62u);
  EXPECT_EQ(std::strlen(platform::ShaderProgramText(ShaderProgramId::kRuleFadePixel)), 130u);
  EXPECT_EQ(std::strlen(platform::ShaderProgramText(ShaderProgramId::kStreakNoiseVertex)), 58u);
  EXPECT_EQ(std::strlen(platform::ShaderProgramText(ShaderProgramId::kStreakNoisePixel)), 242u);
}

class ShaderDevice : public d3d8_test::DeviceFixture {
 protected:
  DWORD Assemble(ShaderProgramId id, std::vector<DWORD>* tokens) {
    const char* text = platform::ShaderProgramText(id);
    LPD3DXBUFFER code = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &code, nullptr), D3D_OK);
    const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
    // GetBufferSize counts bytes, hence the division by 4 for DWORDs. The copy has to come before
    // Release, because p points into the buffer.
    tokens->assign(p, p + code->GetBufferSize() / 4);
    code->Release();
    return 0;
  }
};

TEST_F(ShaderDevice, PixelProgramsNeedTheirShaderVersion) {
  std::vector<DWORD> ps10, ps14, vs;
  Assemble(ShaderProgramId::kRuleFadePixel, &ps10);
  Assemble(ShaderProgramId::kStreakNoisePixel, &ps14);
  Assemble(ShaderProgramId::kRuleFadeVertex, &vs);
  DWORD h = 0;
  EXPECT_EQ(dev_->CreatePixelShader(ps14.data(), &h), D3D_OK);
  EXPECT_EQ(dev_->SetPixelShader(h), D3D_OK);
  EXPECT_EQ(dev_->DeletePixelShader(h), D3D_OK);
  // Starts at 1 so that the 0 expected below must have been written by GetPixelShader. It shows
  // that deleting the bound shader also unbinds it.
  DWORD cur = 1;
  dev_->GetPixelShader(&cur);
  EXPECT_EQ(cur, 0u);
  // The two kinds of token stream are not interchangeable: vertex tokens are refused here, and
  // pixel tokens are refused by CreateVertexShader below.
  EXPECT_EQ(dev_->CreatePixelShader(vs.data(), &h), D3DERR_INVALIDCALL);
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
  EXPECT_EQ(dev_->CreateVertexShader(decl, ps10.data(), &h, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->CreateVertexShader(decl, vs.data(), &h, 0), D3D_OK);
  EXPECT_EQ(h & 1u, 1u);  // never mistaken for a vertex format
  EXPECT_EQ(dev_->SetVertexShader(h), D3D_OK);
  EXPECT_EQ(dev_->DeleteVertexShader(h), D3D_OK);

  // With the limit at 1.1 the streak noise program is refused while the rule fade program still
  // loads. With the limit at 0 further down, the rule fade program is refused too.
  platform::D3DCapsProfile p11;
  p11.pixel_shader_version = D3DPS_VERSION(1, 1);
  Make(p11, 8, 8);
  EXPECT_EQ(dev_->CreatePixelShader(ps14.data(), &h), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreatePixelShader(ps10.data(), &h), D3D_OK);
  platform::D3DCapsProfile none;
  none.pixel_shader_version = 0;
  Make(none, 8, 8);
  EXPECT_EQ(dev_->CreatePixelShader(ps10.data(), &h), D3DERR_INVALIDCALL);
}

TEST(D3DXGetErrorString, NamesTheResultCodes) {
  const std::pair<HRESULT, const char*> cases[] = {
      {D3D_OK, "D3D_OK"},
      {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
      {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
      {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
      {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
      {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
  };
  for (const auto& [code, name] : cases) {
    char buf[2047];
    ASSERT_EQ(D3DXGetErrorString(code, buf, sizeof(buf)), D3D_OK);
    EXPECT_STREQ(buf, name);
  }
  // Pins the numeric value: the failure bit, facility 0x876 and code 2152 (0x868) combine to
  // 0x88760868.
  EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_DEVICELOST), 0x88760868u);
  // Six bytes leave room for five characters and the terminator, so the long name is cut to
  // "D3DER".
  char small[6];
  D3DXGetErrorString(D3DERR_INVALIDCALL, small, sizeof(small));
  EXPECT_STREQ(small, "D3DER");
  char buf[64];
  // A code outside the table still yields text, and that text must contain its hexadecimal digits.
  D3DXGetErrorString(static_cast<HRESULT>(0x80001234u), buf, sizeof(buf));
  EXPECT_NE(std::string(buf).find("80001234"), std::string::npos);
}

// Compares in row order: index 14, for example, is m[3][2], the z translation.
void ExpectMatrixNear(const D3DXMATRIX& a, const float (&b)[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i / 4][i % 4], b[i], 1e-5f) << i;
}

TEST(D3DXMath, LookAtFromTheOriginAlongZIsTheIdentity) {
  D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMATRIX m;
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ExpectMatrixNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Moving the eye to z = -5 keeps the axes and puts 5 in the translation row, since the view
  // matrix moves the world opposite to the eye.
  D3DXVECTOR3 eye2(0, 0, -5);
  D3DXMatrixLookAtLH(&m, &eye2, &at, &up);
  ExpectMatrixNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
}

TEST(D3DXMath, YawPitchRollRotatesRollThenPitchThenYaw) {
  const float h = 1.5707963f;
  D3DXMATRIX m;
  D3DXVECTOR3 x(1, 0, 0), out;
  D3DXMatrixRotationYawPitchRoll(&m, h, 0, 0);  // yaw: x axis turns to -z
  D3DXVec3TransformCoord(&out, &x, &m);
  EXPECT_NEAR(out.x, 0, 1e-5f);
  EXPECT_NEAR(out.z, -1, 1e-5f);
  D3DXMatrixRotationYawPitchRoll(&m, 0, 0, h);  // roll: x axis turns to +y
  D3DXVec3TransformCoord(&out, &x, &m);
  EXPECT_NEAR(out.y, 1, 1e-5f);
  // The order shows in the result: yaw first would send x to -z, and pitch would then turn that to
  // +y instead of leaving -z.
  D3DXMatrixRotationYawPitchRoll(&m, h, h, 0);  // pitch first leaves x alone, yaw then turns it
  D3DXVec3TransformCoord(&out, &x, &m);
  EXPECT_NEAR(out.x, 0, 1e-5f);
  EXPECT_NEAR(out.y, 0, 1e-5f);
  EXPECT_NEAR(out.z, -1, 1e-5f);
}

// Traced for v = (1, 4, 6): x becomes 1 + 2 = 3 and w becomes 1 + 1 = 2, so dividing by w gives
// (1.5, 2, 3).
TEST(D3DXMath, TransformCoordDividesByW) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  m._14 = 1.0f;  // w = x + 1
  m._41 = 2.0f;
  D3DXVECTOR3 v(1, 4, 6), out;
  D3DXVec3TransformCoord(&out, &v, &m);
  EXPECT_FLOAT_EQ(out.x, 1.5f);
  EXPECT_FLOAT_EQ(out.y, 2.0f);
  EXPECT_FLOAT_EQ(out.z, 3.0f);
}

}  // namespace
