/*
 * Supplies reference-counted byte buffers, a shader assembler that looks programs up and returns
 * their stored tokens, error names, and matrix and vector arithmetic. The D3DX matrix functions
 * mostly forward to the platform functions and return out, so that calls can be nested. The
 * arithmetic uses row vectors throughout: a vector multiplies from the left, translation sits in
 * the fourth row, and the left factor of a product applies first.
 */
#include "platform/d3dx/d3dx8.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3d8/d3d8_shader_programs.h"

namespace {

// A byte block that starts with one reference, which belongs to whoever receives the pointer, and
// deletes itself when the last one is released. The vector zero-fills its bytes and is not resized
// afterwards, so the pointer from GetBufferPointer stays valid until then.
class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(DWORD size) : data_(size) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because refs_ is gone once delete this has run, and because
    // the atomic decrement lets just one thread see zero.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  void* GetBufferPointer() override { return data_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(data_.size()); }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<unsigned char> data_;
};

LPD3DXBUFFER BufferOf(const void* bytes, std::size_t size) {
  auto* b = new Buffer(static_cast<DWORD>(size));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size != 0) std::memcpy(b->GetBufferPointer(), bytes, size);
  return b;
}

struct ErrorName {
  HRESULT code;
  const char* name;
};

const ErrorName kErrorNames[] = {
    {D3D_OK, "D3D_OK"},
    {S_FALSE, "S_FALSE"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = new Buffer(size);
  return D3D_OK;
}

HRESULT D3DXAssembleShader(const void* source, UINT source_length, DWORD /*flags*/, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* compiled_shader, LPD3DXBUFFER* compilation_errors) {
  // Every requested output is cleared before anything can fail, so after an error the caller finds
  // null there and not a stale pointer.
  if (constants != nullptr) *constants = nullptr;
  if (compiled_shader != nullptr) *compiled_shader = nullptr;
  if (compilation_errors != nullptr) *compilation_errors = nullptr;
  platform::ShaderProgramId id = platform::RecogniseShaderProgram(source, source_length);
  if (id == platform::ShaderProgramId::kNone) {
    if (compilation_errors != nullptr) {
      // As an array its sizeof includes the terminating NUL, so the buffer holds 28 bytes and can
      // be read as a C string.
      static const char kMessage[] = "unrecognised shader program";
      *compilation_errors = BufferOf(kMessage, sizeof(kMessage));
    }
    return D3DXERR_INVALIDDATA;
  }
  if (compiled_shader != nullptr) {
    // The token list is local, so its contents are copied into the buffer, with the size converted
    // to bytes: 10 tokens make 40.
    std::vector<DWORD> tokens = platform::ShaderProgramTokens(id);
    *compiled_shader = BufferOf(tokens.data(), tokens.size() * sizeof(DWORD));
  }
  // The constants output is a real buffer of zero bytes, not null, and the caller has to release
  // it as well.
  if (constants != nullptr) *constants = new Buffer(0);
  return D3D_OK;
}

HRESULT D3DXGetErrorString(HRESULT result, char* buffer, UINT buffer_length) {
  if (buffer == nullptr || buffer_length == 0) return D3DERR_INVALIDCALL;
  const char* name = nullptr;
  for (const auto& e : kErrorNames)
    if (e.code == result) name = e.name;
  // Declared outside the if because name may point into it until the final copy. The longest text
  // takes 24 characters and a NUL, so 32 bytes suffice.
  char unknown[32];
  if (name == nullptr) {
    std::snprintf(unknown, sizeof(unknown), "Unknown error 0x%08X", static_cast<unsigned>(result));
    name = unknown;
  }
  // Writes at most buffer_length - 1 characters plus the NUL: with a length of 4, E_FAIL becomes
  // E_F.
  std::snprintf(buffer, buffer_length, "%s", name);
  return D3D_OK;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &other);
  return out;
}

namespace platform {
namespace {

// Starts from the identity and overwrites the four entries of the plane that turns; axis 0 is x, 1
// is y and any other value z. For a quarter turn about z, c is 0 and s is 1, so the first row
// becomes (0, 1, 0) and the x axis lands on the y axis.
void SetRotation(D3DMATRIX* out, int axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MatrixSetIdentity(out);
  if (axis == 0) {
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
  } else if (axis == 1) {
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
  } else {
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
  }
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

D3DVECTOR VectorNormalized(const D3DVECTOR& v) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  // Also catches vectors so short that their squares underflow to zero, where the division would
  // give infinities.
  if (l2 == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float l = std::sqrt(l2);
  if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / l, v.y / l, v.z / l};
}

D3DVECTOR VectorCross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void MatrixSetIdentity(D3DMATRIX* out) {
  *out = D3DMATRIX{};
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
}

void MatrixSetProduct(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b) {
  // The product is built in a local because out may be a or b, whose entries are still read by
  // later sums.
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

void MatrixSetTranslation(D3DMATRIX* out, float x, float y, float z) {
  MatrixSetIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
}

void MatrixSetScaling(D3DMATRIX* out, float x, float y, float z) {
  *out = D3DMATRIX{};
  out->_11 = x;
  out->_22 = y;
  out->_33 = z;
  out->_44 = 1.0f;
}

void MatrixSetYawPitchRoll(D3DMATRIX* out, float yaw, float pitch, float roll) {
  D3DMATRIX z, x, y, zx;
  SetRotation(&z, 2, roll);
  SetRotation(&x, 0, pitch);
  SetRotation(&y, 1, yaw);
  MatrixSetProduct(&zx, z, x);
  MatrixSetProduct(out, zx, y);
}

// Puts the camera's axes in the columns, so a row vector's dot product with each gives its view
// coordinates, and the fourth row moves the eye to the origin. With eye (0, 0, -5), at (0, 0, 0)
// and up (0, 1, 0) the axes are those of the world and _43 is 5, so the target ends up at depth 5.
void MatrixSetLookAtLH(D3DMATRIX* out, const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  const D3DVECTOR z = VectorNormalized({at.x - eye.x, at.y - eye.y, at.z - eye.z});
  const D3DVECTOR x = VectorNormalized(VectorCross(up, z));
  // Needs no normalising, since z and x are already perpendicular unit vectors. When up is
  // parallel to the view direction the cross product above vanishes, and x and y are both zero.
  const D3DVECTOR y = VectorCross(z, x);
  *out = D3DMATRIX{};
  out->_11 = x.x, out->_12 = y.x, out->_13 = z.x;
  out->_21 = x.y, out->_22 = y.y, out->_23 = z.y;
  out->_31 = x.z, out->_32 = y.z, out->_33 = z.z;
  out->_41 = -Dot(x, eye);
  out->_42 = -Dot(y, eye);
  out->_43 = -Dot(z, eye);
  out->_44 = 1.0f;
}

}  // namespace platform

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  platform::MatrixSetIdentity(out);
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  platform::MatrixSetProduct(out, *a, *b);
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  platform::MatrixSetTranslation(out, x, y, z);
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
  platform::MatrixSetScaling(out, x, y, z);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  platform::SetRotation(out, 0, angle);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  platform::SetRotation(out, 1, angle);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  platform::SetRotation(out, 2, angle);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  platform::MatrixSetYawPitchRoll(out, yaw, pitch, roll);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  platform::MatrixSetLookAtLH(out, *eye, *at, *up);
  return out;
}

// Takes the full vertical angle in radians; aspect must not be zero and zn must differ from zf, as
// both are divided by. The _34 entry copies view depth into w, and the division by w then maps zn
// to 0 and zf to 1. With zn 1 and zf 5, _33 is 1.25 and _43 is -1.25: depth 5 gives (6.25 - 1.25)
// / 5 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy / 2.0f);
  float xs = ys / aspect;
  *out = D3DXMATRIX();
  out->_11 = xs;
  out->_22 = ys;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  // The input is copied and the result collected in locals, so out may be the same vector as v.
  float in[4] = {v->x, v->y, v->z, 1.0f};
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = in[0] * m->m[0][j] + in[1] * m->m[1][j] + in[2] * m->m[2][j] + in[3] * m->m[3][j];
  // A w of 1 needs no division, and with a w of 0 the coordinates are returned undivided.
  if (r[3] != 1.0f && r[3] != 0.0f) {
    r[0] /= r[3];
    r[1] /= r[3];
    r[2] /= r[3];
  }
  out->x = r[0];
  out->y = r[1];
  out->z = r[2];
  return out;
}
