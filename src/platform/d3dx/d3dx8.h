// The few D3DX helpers the engine calls: buffers, the shader assembler (which
// knows the engine's own programs only), error names, matrices and vectors.
#pragma once

#include "platform/d3d8/d3d8.h"

constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_D3DHRESULT(2905);

class ID3DXBuffer : public platform::D3DUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer);

// Assembles one of the engine's shader programs, recognised by its exact
// text; any other text fails with D3DXERR_INVALIDDATA and, when asked for, an
// error buffer holding a message.
HRESULT D3DXAssembleShader(const void* source, UINT source_length, DWORD flags, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* compiled_shader, LPD3DXBUFFER* compilation_errors);

// The symbolic name of a result ("D3DERR_INVALIDCALL"), NUL-terminated and cut
// to the buffer. D3D_OK unless the buffer is missing.
HRESULT D3DXGetErrorString(HRESULT result, char* buffer, UINT buffer_length);

struct D3DXVECTOR3 : public D3DVECTOR {
  D3DXVECTOR3() : D3DVECTOR{0, 0, 0} {}
  D3DXVECTOR3(float vx, float vy, float vz) : D3DVECTOR{vx, vy, vz} {}
};

struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() : D3DMATRIX{} {}
  D3DXMATRIX(const D3DMATRIX& source) : D3DMATRIX(source) {}
  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  D3DXMATRIX operator*(const D3DXMATRIX& other) const;
};

// The arithmetic behind the matrices below, on plain D3DMATRIX, shared with
// the engine's own matrix helpers (base/matrix.h). out may be an input.
namespace platform {
void MatrixSetIdentity(D3DMATRIX* out);
void MatrixSetProduct(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b);  // a applies first
void MatrixSetTranslation(D3DMATRIX* out, float x, float y, float z);
void MatrixSetScaling(D3DMATRIX* out, float x, float y, float z);
void MatrixSetYawPitchRoll(D3DMATRIX* out, float yaw, float pitch, float roll);
// (0, 0, 0) for a vector of no length.
D3DVECTOR VectorNormalized(const D3DVECTOR& v);
D3DVECTOR VectorCross(const D3DVECTOR& a, const D3DVECTOR& b);
// Left-handed view matrix; a direction of no length normalises to (0, 0, 0).
void MatrixSetLookAtLH(D3DMATRIX* out, const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up);
}  // namespace platform

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// Roll about z, then pitch about x, then yaw about y (row vectors).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
// (x, y, z, 1) times the matrix, divided by the resulting w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
