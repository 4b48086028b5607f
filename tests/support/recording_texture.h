// A texture without a device that remembers every draw, fill and copy made
// on it, and answers the size it is given. Tests of the classes that draw
// through ITexture read back which form was called with which rectangles,
// matrix, pivot and colour. Header-only, so that only the test programs that
// use it need the graphics library.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/texture.h"

namespace vesk_test {

// One recorded operation, filled in by the overrides below. An empty optional means the form has
// no such argument, which differs from an argument passed as zeros. For example DrawRectAdd(10,
// 20, 0, 0, 32, 16, c) gives form "DrawRectAdd", blend "Add", at {10, 20}, src {0, 0, 32, 16} and
// color c, with matrix, dst, clip, pivot and copy left empty.
struct TextureCall {
  // The ITexture operation's name as declared, blend suffix included:
  // "DrawStretch", "DrawTransformPivotAdd", "FillRect", "CopyFromTexture"...
  std::string form;
  // "", "Add", "Sub" or "Replace" for draws; "" for the rest.
  std::string blend;
  // Set by the DrawTransform forms only. It is a copy, so the caller may change or drop its matrix
  // after the draw.
  std::optional<D3DMATRIX> matrix;
  // Each draw sets exactly one of dst and at: dst for the DrawStretch, DrawTransformCenter and
  // DrawTransformPivot forms, with or without Clip, and at for the others.
  std::optional<std::array<float, 4>> dst;  // left, top, right, bottom
  std::optional<std::array<float, 2>> at;   // x, y of the forms that take a point
  // Left empty by the draws that take no source rectangle: Draw, DrawClip, DrawTransform and
  // DrawTransformClip.
  std::optional<std::array<float, 4>> src;  // left, top, right, bottom
  // Also holds the rectangle of FillRect, so a test of a fill reads it here and not in dst.
  std::optional<std::array<int, 4>> clip;   // left, top, right, bottom
  // Set only by DrawTransformPivot and DrawTransformPivotClip, as x, y.
  std::optional<std::array<float, 2>> pivot;
  // Stays 0 for Clear and for the copies, which take no colour, so form is what tells a Clear from
  // a Fill with 0.
  D3DCOLOR color = 0;
  // Copies: destination x, y, source x, y, width, height; and the source.
  std::optional<std::array<int, 6>> copy;
  // Kept for comparing addresses only: the record does not own the source or keep it alive. It is
  // null for draws and fills as well as for a copy from a null source; copy having a value tells
  // these apart.
  const void* source = nullptr;
};

// The draw forms of one blend family, each recording itself. Names made here:
// DrawTransformPivotClip and DrawTransformPivot (VESK_RECORDING_PIVOT_DRAWS);
// DrawTransformCenterClip, DrawTransformCenter, DrawTransformAtClip,
// DrawTransformClip, DrawTransformAt, DrawTransform, DrawStretchClip,
// DrawStretch, DrawRectClip, DrawClip, DrawRect and Draw (VESK_RECORDING_DRAWS);
// each plain and with the suffixes of ITexture's families.
#define VESK_RECORDING_PIVOT_DRAWS(S)                                                                                  \
  bool DrawTransformPivotClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, float st,       \
                                 float sr, float sb, int cl, int ct, int cr, int cb, D3DCOLOR c, float px, float py)   \
      override;                                                                                                        \
  bool DrawTransformPivot##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, float st, float sr, \
                             float sb, D3DCOLOR c, float px, float py) override;
// S is pasted onto each name, and an empty S leaves the plain name. The override on each line
// makes the build fail if a signature here stops matching ITexture. The pivot forms have a macro
// of their own because the Replace family is expanded without them.
#define VESK_RECORDING_DRAWS(S)                                                                                     \
  bool DrawTransformCenterClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, float st,   \
                                  float sr, float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) override;         \
  bool DrawTransformCenter##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, float sl, float st,       \
                              float sr, float sb, D3DCOLOR c) override;                                             \
  bool DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr, float sb, int cl, \
                              int ct, int cr, int cb, D3DCOLOR c) override;                                         \
  bool DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c)       \
      override;                                                                                                     \
  bool DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) \
      override;                                                                                                     \
  bool DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR c) override;                                 \
  bool DrawStretchClip##S(float dl, float dt, float dr, float db, float sl, float st, float sr, float sb, int cl,   \
                          int ct, int cr, int cb, D3DCOLOR c) override;                                             \
  bool DrawStretch##S(float dl, float dt, float dr, float db, float sl, float st, float sr, float sb, D3DCOLOR c)   \
      override;                                                                                                     \
  bool DrawRectClip##S(float x, float y, float sl, float st, float sr, float sb, int cl, int ct, int cr, int cb,    \
                       D3DCOLOR c) override;                                                                        \
  bool DrawClip##S(float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c) override;                          \
  bool DrawRect##S(float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) override;                  \
  bool Draw##S(float x, float y, D3DCOLOR c) override;

// Stands in for a texture by keeping two separate things: a state (m_Size and m_bSaved) that
// decides what the getters and the draws answer, and a history (the call list and three counters)
// that only grows until ClearCalls empties the list. Changing the state leaves the history alone,
// so a test can release the texture and still read what was drawn before.
class RecordingTexture : public VeskGameSDK4th::Base::Graphics::ITexture {
 public:
  using CD3DTexture = VeskGameSDK4th::Base::Graphics::CD3DTexture;
  using CD3DSurface = VeskGameSDK4th::Base::Graphics::CD3DSurface;
  using ISurface = VeskGameSDK4th::Base::Graphics::ISurface;

  // Starts at 0 x 0, so draws answer false until SetSize is called.
  RecordingTexture() = default;
  // Usable at once when both sides are above 0, with no creation step to call first.
  RecordingTexture(int width, int height) { SetSize(width, height); }

  // A size of 0 x 0 makes the texture "not created": draws then answer false
  // (they are still recorded).
  void SetSize(int width, int height) { m_Size = {width, height}; }

  // Refers to the live list: a later draw, fill or copy appends to it and may move its elements,
  // so a reference to one call should not be held across further operations.
  const std::vector<TextureCall>& Calls() const { return m_Calls; }
  // The calls whose form is the given name.
  std::vector<TextureCall> Calls(const std::string& form) const;
  // Empties the list only. The size, the saved state and the three counters stay as they are.
  void ClearCalls() { m_Calls.clear(); }
  // Counts the calls to Release, including those on a texture that holds nothing.
  int ReleaseCount() const { return m_Releases; }
  // Counts the calls to SaveAndRelease, whether or not there was a size to save.
  int SaveCount() const { return m_Saves; }
  // Counts the calls to RecreateSaved, whether or not a save came before.
  int RecreateCount() const { return m_Recreates; }

  // Releasing forgets the size, as a real texture loses its picture.
  void Release() override;
  // The single test behind the getters below and the result of each recorded operation. Both sides
  // must be above 0, so 64 x 0 counts as not created. While m_bSaved is set the answer is false
  // whatever the size, so a SetSize made between SaveAndRelease and RecreateSaved shows only after
  // the latter.
  bool IsCreated() const override { return m_Size.cx > 0 && m_Size.cy > 0 && !m_bSaved; }
  // The format is fixed and goes with the created state: code that picks a path by format sees
  // 32-bit colour with alpha, or UNKNOWN when there is no texture.
  D3DFORMAT GetFormat() const override { return IsCreated() ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN; }
  // Answers the managed pool while created, the kind of resource Direct3D 9 itself carries across
  // a device reset.
  D3DPOOL GetPool() const override { return IsCreated() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }
  // The whole picture counts as one tile, so loops over tiles run once when created and not at all
  // otherwise.
  SIZE GetTileCount() const override { return IsCreated() ? SIZE{1, 1} : SIZE{0, 0}; }
  // The tile indices are ignored: with a single tile, its size is the size of the whole, and an
  // index outside the 1 x 1 grid gets the same answer.
  SIZE GetTileSize(int, int) const override { return GetSize(); }
  // Goes through IsCreated instead of returning m_Size directly, so a saved texture reads as 0 x 0
  // although the size is still stored.
  SIZE GetSize() const override { return IsCreated() ? m_Size : SIZE{0, 0}; }
  // Reports no padding: a 100 x 50 picture has a 100 x 50 tile texture, not one rounded up to
  // powers of two.
  SIZE GetTileTextureSize(int, int) const override { return GetSize(); }
  SIZE GetTotalTextureSize() const override { return GetSize(); }
  // Null even when GetTileCount answers 1 x 1, since no device texture stands behind the tile.
  // Code under test that reaches for the tile itself gets nothing to draw with.
  CD3DTexture* GetTile(int, int) const override { return nullptr; }
  // Saving hides the size until the texture is made again.
  void SaveAndRelease() override;
  // Brings back the size hidden by SaveAndRelease.
  void RecreateSaved() override;
  // The two device reset hooks do nothing, as there is no device resource to drop or rebuild. They
  // leave the size alone and are neither recorded nor counted.
  void ReleaseForReset() override {}
  void RestoreAfterReset() override {}

  // Clear, Fill and FillRect go into the same list as the draws, so a test can check their order
  // relative to each other.
  bool Clear() override;
  bool Fill(DWORD color) override;
  bool FillRect(DWORD color, int left, int top, int right, int bottom) override;

  // The empty argument gives the plain, unsuffixed forms. The families expanded here must match
  // those expanded with the defining macros further down.
  VESK_RECORDING_PIVOT_DRAWS()
  VESK_RECORDING_DRAWS()
  VESK_RECORDING_PIVOT_DRAWS(Add)
  VESK_RECORDING_DRAWS(Add)
  VESK_RECORDING_PIVOT_DRAWS(Sub)
  VESK_RECORDING_DRAWS(Sub)
  VESK_RECORDING_DRAWS(Replace)

  bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) override;
  bool CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) override;
  bool CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) override;
  // The four copies differ in the type of the source and in the form name recorded; the numbers
  // and the address are stored alike.
  bool CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height) override;

 private:
  // The one place that appends to m_Calls. Its answer becomes the result of the draw or fill that
  // called it.
  bool _Record(TextureCall call);
  // Shared by the four copies; unlike _Record alone, it also answers false for a null source.
  bool _RecordCopy(const char* form, const void* source, int dx, int dy, int sx, int sy, int width, int height);

  // Set by SetSize and zeroed by Release. It keeps its value through a save, which is what lets
  // RecreateSaved restore it without a second copy.
  SIZE m_Size{0, 0};
  // True between a SaveAndRelease made on a created texture and the next RecreateSaved or Release.
  bool m_bSaved = false;
  int m_Releases = 0;
  int m_Saves = 0;
  int m_Recreates = 0;
  // In the order the operations were made, with those that answered false included.
  std::vector<TextureCall> m_Calls;
};

#undef VESK_RECORDING_PIVOT_DRAWS
#undef VESK_RECORDING_DRAWS

namespace recording_detail {

// These three helpers fix the element order that tests compare against: left, top, right, bottom
// for rectangles and x, y for points. The values are stored as passed, without sorting the edges
// or rounding.
inline std::array<float, 4> Rect(float l, float t, float r, float b) { return {l, t, r, b}; }
inline std::array<int, 4> Clip(int l, int t, int r, int b) { return {l, t, r, b}; }
inline std::array<float, 2> Point(float x, float y) { return {x, y}; }

// Joins the form and the blend suffix: Call("DrawStretch", "Add", c) gives form "DrawStretchAdd"
// and blend "Add", while an empty blend leaves the form as it is. The optional fields stay empty
// for the caller to fill in.
inline TextureCall Call(const char* form, const char* blend, D3DCOLOR color) {
  TextureCall call;
  call.form = std::string(form) + blend;
  call.blend = blend;
  call.color = color;
  return call;
}

}  // namespace recording_detail

// Matches the whole name, so "DrawStretch" finds neither "DrawStretchClip" nor "DrawStretchAdd".
// The result holds copies in call order, which outlive ClearCalls, and is empty when nothing
// matches.
inline std::vector<TextureCall> RecordingTexture::Calls(const std::string& form) const {
  std::vector<TextureCall> out;
  for (const TextureCall& c : m_Calls)
    if (c.form == form) out.push_back(c);
  return out;
}

// Appends first and answers second, so an operation on a texture that is not created still leaves
// its trace. The answer reflects the state at the time of the call; a later Release does not
// change anything already recorded.
inline bool RecordingTexture::_Record(TextureCall call) {
  m_Calls.push_back(std::move(call));
  return IsCreated();
}

inline void RecordingTexture::Release() {
  ++m_Releases;
  // With the size gone, a later RecreateSaved has nothing to bring back; only SetSize makes the
  // texture created again.
  m_Size = {0, 0};
  // Ends a pending save too. If the flag stayed set, a SetSize after the release would still leave
  // the texture reading as not created.
  m_bSaved = false;
}

inline void RecordingTexture::SaveAndRelease() {
  ++m_Saves;
  // Only a created texture becomes saved. Saving an empty one leaves the flag clear, so a
  // following SetSize takes effect at once. A second save in a row finds IsCreated false and
  // leaves the flag set, so the first save still holds.
  if (IsCreated()) m_bSaved = true;
}

inline void RecordingTexture::RecreateSaved() {
  ++m_Recreates;
  // Uncovers m_Size again: a 64 x 32 texture reads 0 x 0 after SaveAndRelease and 64 x 32 after
  // this. Without a save before it, only the counter changes.
  m_bSaved = false;
}

// Recorded under its own name with colour 0, so it is not found by Calls("Fill").
inline bool RecordingTexture::Clear() { return _Record(recording_detail::Call("Clear", "", 0)); }

// The colour is recorded as given, and no pixels are kept: a test can check what was asked for,
// not what the picture would look like.
inline bool RecordingTexture::Fill(DWORD color) { return _Record(recording_detail::Call("Fill", "", color)); }

inline bool RecordingTexture::FillRect(DWORD color, int left, int top, int right, int bottom) {
  TextureCall call = recording_detail::Call("FillRect", "", color);
  // The edges are right and bottom, not width and height, and are not checked against the texture
  // size: a rectangle reaching outside the texture is recorded unchanged.
  call.clip = recording_detail::Clip(left, top, right, bottom);
  return _Record(std::move(call));
}

// Defines DrawTransformPivotClip<S> and DrawTransformPivot<S>.
#define VESK_DEFINE_RECORDING_PIVOT_DRAWS(S)                                                                          \
  inline bool RecordingTexture::DrawTransformPivotClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, \
                                                          float sl, float st, float sr, float sb, int cl, int ct,     \
                                                          int cr, int cb, D3DCOLOR c, float px, float py) {           \
    TextureCall call = recording_detail::Call("DrawTransformPivotClip", #S, c);                                       \
    call.matrix = m;                                                                                                  \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                               \
    call.pivot = recording_detail::Point(px, py);                                                                     \
    return _Record(std::move(call));                                                                                  \
  }                                                                                                                   \
  inline bool RecordingTexture::DrawTransformPivot##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,     \
                                                      float sl, float st, float sr, float sb, D3DCOLOR c, float px,   \
                                                      float py) {                                                     \
    TextureCall call = recording_detail::Call("DrawTransformPivot", #S, c);                                           \
    call.matrix = m;                                                                                                  \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                \
    call.pivot = recording_detail::Point(px, py);                                                                     \
    return _Record(std::move(call));                                                                                  \
  }

// Defines DrawTransformCenterClip<S>, DrawTransformCenter<S>,
// DrawTransformAtClip<S>, DrawTransformClip<S>, DrawTransformAt<S>,
// DrawTransform<S>, DrawStretchClip<S>, DrawStretch<S>, DrawRectClip<S>,
// DrawClip<S>, DrawRect<S> and Draw<S>.
#define VESK_DEFINE_RECORDING_DRAWS(S)                                                                                 \
  inline bool RecordingTexture::DrawTransformCenterClip##S(const D3DMATRIX& m, float dl, float dt, float dr, float db, \
                                                           float sl, float st, float sr, float sb, int cl, int ct,     \
                                                           int cr, int cb, D3DCOLOR c) {                               \
    TextureCall call = recording_detail::Call("DrawTransformCenterClip", #S, c);                                       \
    call.matrix = m;                                                                                                   \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                 \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawTransformCenter##S(const D3DMATRIX& m, float dl, float dt, float dr, float db,     \
                                                       float sl, float st, float sr, float sb, D3DCOLOR c) {           \
    TextureCall call = recording_detail::Call("DrawTransformCenter", #S, c);                                           \
    call.matrix = m;                                                                                                   \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                 \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawTransformAtClip##S(const D3DMATRIX& m, float x, float y, float sl, float st,       \
                                                       float sr, float sb, int cl, int ct, int cr, int cb,             \
                                                       D3DCOLOR c) {                                                   \
    TextureCall call = recording_detail::Call("DrawTransformAtClip", #S, c);                                           \
    call.matrix = m;                                                                                                   \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawTransformClip##S(const D3DMATRIX& m, float x, float y, int cl, int ct, int cr,     \
                                                     int cb, D3DCOLOR c) {                                             \
    TextureCall call = recording_detail::Call("DrawTransformClip", #S, c);                                             \
    call.matrix = m;                                                                                                   \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawTransformAt##S(const D3DMATRIX& m, float x, float y, float sl, float st, float sr, \
                                                   float sb, D3DCOLOR c) {                                             \
    TextureCall call = recording_detail::Call("DrawTransformAt", #S, c);                                               \
    call.matrix = m;                                                                                                   \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawTransform##S(const D3DMATRIX& m, float x, float y, D3DCOLOR c) {                   \
    TextureCall call = recording_detail::Call("DrawTransform", #S, c);                                                 \
    call.matrix = m;                                                                                                   \
    call.at = recording_detail::Point(x, y);                                                                           \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawStretchClip##S(float dl, float dt, float dr, float db, float sl, float st,         \
                                                   float sr, float sb, int cl, int ct, int cr, int cb, D3DCOLOR c) {   \
    TextureCall call = recording_detail::Call("DrawStretchClip", #S, c);                                               \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                 \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawStretch##S(float dl, float dt, float dr, float db, float sl, float st, float sr,   \
                                               float sb, D3DCOLOR c) {                                                 \
    TextureCall call = recording_detail::Call("DrawStretch", #S, c);                                                   \
    call.dst = recording_detail::Rect(dl, dt, dr, db);                                                                 \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawRectClip##S(float x, float y, float sl, float st, float sr, float sb, int cl,      \
                                                int ct, int cr, int cb, D3DCOLOR c) {                                  \
    TextureCall call = recording_detail::Call("DrawRectClip", #S, c);                                                  \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawClip##S(float x, float y, int cl, int ct, int cr, int cb, D3DCOLOR c) {            \
    TextureCall call = recording_detail::Call("DrawClip", #S, c);                                                      \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.clip = recording_detail::Clip(cl, ct, cr, cb);                                                                \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::DrawRect##S(float x, float y, float sl, float st, float sr, float sb, D3DCOLOR c) {    \
    TextureCall call = recording_detail::Call("DrawRect", #S, c);                                                      \
    call.at = recording_detail::Point(x, y);                                                                           \
    call.src = recording_detail::Rect(sl, st, sr, sb);                                                                 \
    return _Record(std::move(call));                                                                                   \
  }                                                                                                                    \
  inline bool RecordingTexture::Draw##S(float x, float y, D3DCOLOR c) {                                                \
    TextureCall call = recording_detail::Call("Draw", #S, c);                                                          \
    call.at = recording_detail::Point(x, y);                                                                           \
    return _Record(std::move(call));                                                                                   \
  }

// Each expansion defines the overrides that the matching one in the class declares, and #S turns
// the argument into the blend text, "" when it is empty. A family declared but not defined here
// would leave its virtual functions without a body and fail at link time. The definitions are
// inline so that several source files of one program can include this header.
VESK_DEFINE_RECORDING_PIVOT_DRAWS()
VESK_DEFINE_RECORDING_DRAWS()
VESK_DEFINE_RECORDING_PIVOT_DRAWS(Add)
VESK_DEFINE_RECORDING_DRAWS(Add)
VESK_DEFINE_RECORDING_PIVOT_DRAWS(Sub)
VESK_DEFINE_RECORDING_DRAWS(Sub)
VESK_DEFINE_RECORDING_DRAWS(Replace)

#undef VESK_DEFINE_RECORDING_PIVOT_DRAWS
#undef VESK_DEFINE_RECORDING_DRAWS

inline bool RecordingTexture::_RecordCopy(const char* form, const void* source, int dx, int dy, int sx, int sy,
                                          int width, int height) {
  // A copy has no blend suffix and no colour, so form is exactly the name of the ITexture
  // operation.
  TextureCall call = recording_detail::Call(form, "", 0);
  // Destination first, then source, then size: copying 16 x 8 from (4, 5) to (1, 2) is stored as
  // {1, 2, 4, 5, 16, 8}. Nothing is clipped or checked.
  call.copy = std::array<int, 6>{dx, dy, sx, sy, width, height};
  call.source = source;
  // _Record stands on the left of && so that a copy from a null source is recorded as well; the
  // other way round it would answer false and leave no trace.
  return _Record(std::move(call)) && source != nullptr;
}

inline bool RecordingTexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width,
                                                 int height) {
  // Only the address of the source is passed on; its contents are not read.
  return _RecordCopy("CopyFromD3DSurface", source, dx, dy, sx, sy, width, height);
}

inline bool RecordingTexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width,
                                                 int height) {
  return _RecordCopy("CopyFromD3DTexture", source, dx, dy, sx, sy, width, height);
}

inline bool RecordingTexture::CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  // The source is not asked whether it is created, so copying from a released texture still
  // answers true when this one is created. The address stored is that of the ITexture pointer, so
  // a test should compare it with a pointer of that type.
  return _RecordCopy("CopyFromTexture", source, dx, dy, sx, sy, width, height);
}

inline bool RecordingTexture::CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  // As with the textures, the address is stored from the ISurface pointer, and that is the type to
  // compare it with.
  return _RecordCopy("CopyFromSurface", source, dx, dy, sx, sy, width, height);
}

}  // namespace vesk_test
