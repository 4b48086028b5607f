/*
 * Logs drawing instead of doing it: Clear, the fills, the draws and the copies each turn their
 * arguments into a TextureCall and hand it to _Record, which appends it to m_Calls and answers
 * whether the texture is created. The draw methods come from two macros expanded once per blend
 * suffix, so their forms differ only in name and in which fields they fill. Release,
 * SaveAndRelease and RecreateSaved take another path: they leave m_Calls alone and change
 * counters, the size and the saved flag. Tests then read the log, for example by form through
 * Calls.
 */
#include "recording_texture.h"

#include <utility>

namespace vesk_test {

namespace {

// Holds edges, not a position and a size: a 32 by 16 area at (10, 20) is {10, 20, 42, 36}. Nothing
// is sorted or rounded, so a mirrored or empty rectangle is logged just as the caller gave it.
std::array<float, 4> Rect(float l, float t, float r, float b) { return {l, t, r, b}; }
// The integer counterpart of Rect, with the same edge order. The values are not cut to the
// texture's size, so a test sees the clip that was asked for.
std::array<int, 4> Clip(int l, int t, int r, int b) { return {l, t, r, b}; }
// Used both for the position of an unscaled draw and for a pivot; the field it is assigned to
// tells which.
std::array<float, 2> Point(float x, float y) { return {x, y}; }

// Starts a record with the parts common to all forms. The suffix is joined to the form and also
// kept alone, so Call("DrawRect", "Add", c) gives the form "DrawRectAdd" and the blend "Add". The
// caller then fills only the fields its form has; the others stay as TextureCall initialises them,
// which keeps a form without a clip from looking as if it had been given one.
TextureCall Call(const char* form, const char* blend, D3DCOLOR color) {
  TextureCall call;
  // One operand has to be a std::string, because two char pointers cannot be added.
  call.form = std::string(form) + blend;
  call.blend = blend;
  call.color = color;
  return call;
}

}  // namespace

// The match is on the whole name, suffix included: "Draw" finds neither "DrawAdd" nor "DrawRect".
// The result holds copies in the order the calls were made, so it stays valid when more calls are
// recorded, and it is empty if the form was never used.
std::vector<TextureCall> RecordingTexture::Calls(const std::string& form) const {
  std::vector<TextureCall> out;
  for (const TextureCall& c : m_Calls)
    if (c.form == form) out.push_back(c);
  return out;
}

// The single way into m_Calls. Logging comes before the check and does not depend on it, so a call
// on a texture that is not created returns false yet still appears in the log. A test can
// therefore tell a draw that was refused from one that was never attempted.
bool RecordingTexture::_Record(TextureCall call) {
  // The record is taken by value and moved in, so its strings are not copied again.
  m_Calls.push_back(std::move(call));
  return IsCreated();
}

// Counts each request, including repeated ones on a texture that is already released. Earlier
// entries in m_Calls survive, so what was drawn before the release can still be checked.
void RecordingTexture::Release() {
  ++m_Releases;
  m_Size = {0, 0};
  // A plain release also gives up a pending save, so the flag does not outlast the size it
  // belonged to.
  m_bSaved = false;
}

// Unlike Release, this keeps m_Size and only marks the texture as saved, so RecreateSaved has no
// size to restore. The counter rises even when there was nothing to save.
void RecordingTexture::SaveAndRelease() {
  ++m_Saves;
  // The flag is only ever raised here, so a second save in a row cannot lose the first one.
  if (IsCreated()) m_bSaved = true;
}

// Ends the saved state by dropping the flag. It does not bring back a size, so after a plain
// Release, which zeroed m_Size, a call here changes nothing but the counter.
void RecordingTexture::RecreateSaved() {
  ++m_Recreates;
  m_bSaved = false;
}

// Logged with colour 0 and no blend, so it differs from Fill(0) only in its form.
bool RecordingTexture::Clear() { return _Record(Call("Clear", "", 0)); }

// The colour is logged unchanged, with its alpha byte, and no rectangle is set: a fill of the
// whole texture is recognised by its form.
bool RecordingTexture::Fill(DWORD color) { return _Record(Call("Fill", "", color)); }

// The area is stored in clip, the integer rectangle, and not in dst, which holds the float
// rectangles of draws. FillRect(c, 1, 2, 3, 4) is therefore checked as clip {1, 2, 3, 4} with the
// form "FillRect".
bool RecordingTexture::FillRect(DWORD color, int left, int top, int right, int bottom) {
  TextureCall call = Call("FillRect", "", color);
  call.clip = Clip(left, top, right, bottom);
  return _Record(std::move(call));
}

// Defines DrawTransformPivotClip<S> and DrawTransformPivot<S>.
#define VESK_DEFINE_RECORDING_PIVOT_DRAWS(S)                                                                     \
  bool RecordingTexture::DrawTransformPivotClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,   \
                                                   float sl, float st, float sr, float sb, int cl, int ct,       \
                                                   int cr, int cb, D3DCOLOR c, float px, float py) {             \
    TextureCall call = Call("DrawTransformPivotClip", #S, c);                                                    \
    call.matrix = m;                                                                                             \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    call.pivot = Point(px, py);                                                                                  \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransformPivot##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,       \
                                               float sl, float st, float sr, float sb, D3DCOLOR c, float px,     \
                                               float py) {                                                       \
    TextureCall call = Call("DrawTransformPivot", #S, c);                                                        \
    call.matrix = m;                                                                                             \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.pivot = Point(px, py);                                                                                  \
    return _Record(std::move(call));                                                                             \
  }

// Defines DrawTransformCenterClip<S>, DrawTransformCenter<S>,
// DrawTransformAtClip<S>, DrawTransformClip<S>, DrawTransformAt<S>,
// DrawTransform<S>, DrawStretchClip<S>, DrawStretch<S>, DrawRectClip<S>,
// DrawClip<S>, DrawRect<S> and Draw<S>.
#define VESK_DEFINE_RECORDING_DRAWS(S)                                                                            \
  bool RecordingTexture::DrawTransformCenterClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,  \
                                                    float sl, float st, float sr, float sb, int cl, int ct,      \
                                                    int cr, int cb, D3DCOLOR c) {                                \
    TextureCall call = Call("DrawTransformCenterClip", #S, c);                                                   \
    call.matrix = m;                                                                                             \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransformCenter##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,      \
                                                float sl, float st, float sr, float sb, D3DCOLOR c) {            \
    TextureCall call = Call("DrawTransformCenter", #S, c);                                                       \
    call.matrix = m;                                                                                             \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float sl, float st,        \
                                                float sr, float sb, int cl, int ct, int cr, int cb,              \
                                                D3DCOLOR c) {                                                    \
    TextureCall call = Call("DrawTransformAtClip", #S, c);                                                       \
    call.matrix = m;                                                                                             \
    call.at = Point(x, y);                                                                                       \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int cl, int ct, int cr,      \
                                              int cb, D3DCOLOR c) {                                              \
    TextureCall call = Call("DrawTransformClip", #S, c);                                                         \
    call.matrix = m;                                                                                             \
    call.at = Point(x, y);                                                                                       \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr,  \
                                            float sb, D3DCOLOR c) {                                              \
    TextureCall call = Call("DrawTransformAt", #S, c);                                                           \
    call.matrix = m;                                                                                             \
    call.at = Point(x, y);                                                                                       \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR c) {                    \
    TextureCall call = Call("DrawTransform", #S, c);                                                             \
    call.matrix = m;                                                                                             \
    call.at = Point(x, y);                                                                                       \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawStretchClip##S(float dl, float dt, float dr, float db, float sl, float st,          \
                                            float sr, float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {    \
    TextureCall call = Call("DrawStretchClip", #S, c);                                                           \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawStretch##S(float dl, float dt, float dr, float db, float sl, float st, float sr,    \
                                        float sb, D3DCOLOR c) {                                                  \
    TextureCall call = Call("DrawStretch", #S, c);                                                               \
    call.dst = Rect(dl, dt, dr, db);                                                                             \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawRectClip##S(float x, float y, float sl, float st, float sr, float sb, int cl,       \
                                         int ct, int cr, int cb, D3DCOLOR c) {                                   \
    TextureCall call = Call("DrawRectClip", #S, c);                                                              \
    call.at = Point(x, y);                                                                                       \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawClip##S(float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c) {             \
    TextureCall call = Call("DrawClip", #S, c);                                                                  \
    call.at = Point(x, y);                                                                                       \
    call.clip = Clip(cl, ct, cr, cb);                                                                            \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::DrawRect##S(float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) {     \
    TextureCall call = Call("DrawRect", #S, c);                                                                  \
    call.at = Point(x, y);                                                                                       \
    call.src = Rect(sl, st, sr, sb);                                                                             \
    return _Record(std::move(call));                                                                             \
  }                                                                                                              \
  bool RecordingTexture::Draw##S(float x, float y, D3DCOLOR c) {                                                 \
    TextureCall call = Call("Draw", #S, c);                                                                      \
    call.at = Point(x, y);                                                                                       \
    return _Record(std::move(call));                                                                             \
  }

// An empty argument makes #S an empty string and leaves the method name bare, which gives the
// forms without a suffix. DrawRectClipAdd(10, 20, 0, 0, 32, 16, 0, 0, 640, 480, c) logs the blend
// "Add", at {10, 20}, src {0, 0, 32, 16} and clip {0, 0, 640, 480}, and leaves dst, matrix and
// pivot alone. Replace has no pivot forms, so only the second macro is expanded for it. A changed
// parameter list in a macro must be matched in the class for all the suffixes it is expanded with.
VESK_DEFINE_RECORDING_PIVOT_DRAWS()
VESK_DEFINE_RECORDING_DRAWS()
VESK_DEFINE_RECORDING_PIVOT_DRAWS(Add)
VESK_DEFINE_RECORDING_DRAWS(Add)
VESK_DEFINE_RECORDING_PIVOT_DRAWS(Sub)
VESK_DEFINE_RECORDING_DRAWS(Sub)
VESK_DEFINE_RECORDING_DRAWS(Replace)

#undef VESK_DEFINE_RECORDING_PIVOT_DRAWS
#undef VESK_DEFINE_RECORDING_DRAWS

namespace {

// Builds the record shared by the four copy methods. Colour and blend have no meaning for a copy
// and stay 0 and empty; the form tells which kind of source was used.
TextureCall CopyCall(const char* form, const void* source, int dx, int dy, int sx, int sy, int width, int height) {
  TextureCall call = Call(form, "", 0);
  // Destination comes first, then source, then the size: copying 16 by 8 pixels from (4, 5) to
  // (100, 50) is stored as {100, 50, 4, 5, 16, 8}. These are not edges, unlike the rectangles of
  // the draws.
  call.copy = std::array<int, 6>{dx, dy, sx, sy, width, height};
  // Kept as an untyped address for comparison only. No reference is taken, so the log does not
  // keep the source alive and the pointer must not be followed later.
  call.source = source;
  return call;
}

}  // namespace

// Succeeds only if this texture is created and a source was given. _Record has to stay on the left
// of &&: with the null test first, a copy from null would be skipped by short-circuiting and leave
// no trace, whereas now it is logged with a null source and returns false.
bool RecordingTexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width,
                                          int height) {
  return _Record(CopyCall("CopyFromD3DSurface", source, dx, dy, sx, sy, width, height)) && source != nullptr;
}

// Only the source's address is used, so the source's own state does not affect the result: a
// released source still counts as given.
bool RecordingTexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width,
                                          int height) {
  return _Record(CopyCall("CopyFromD3DTexture", source, dx, dy, sx, sy, width, height)) && source != nullptr;
}

// The logged address is that of the ITexture part. A test should compare it with an ITexture
// pointer, since a pointer to the whole object can differ when a class has several bases.
bool RecordingTexture::CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  return _Record(CopyCall("CopyFromTexture", source, dx, dy, sx, sy, width, height)) && source != nullptr;
}

// As with the other copies, offsets and sizes are not checked against either side, so a copy that
// reaches outside is logged as asked and can still return true.
bool RecordingTexture::CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  return _Record(CopyCall("CopyFromSurface", source, dx, dy, sx, sy, width, height)) && source != nullptr;
}

}  // namespace vesk_test
