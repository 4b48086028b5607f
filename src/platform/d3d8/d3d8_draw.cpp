// Vertex processing of the device's draw calls: vertex formats, the native
// vertex programs and the viewport transform, then the rasteriser; the draws
// recorded for later (now, or into a run kept from frame to frame, see
// reuse/d3d8_kept_draws.cpp).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/d3d8/d3d8_device.h"

namespace platform {
namespace {

constexpr DWORD kVertexShaderHandleBase = 0x10001;

struct Float4 {
  float v[4] = {0, 0, 0, 1};
};

float ReadFloat(const BYTE* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

DWORD ReadDword(const BYTE* p) {
  DWORD d;
  std::memcpy(&d, p, 4);
  return d;
}

void SetDiffuse(RasterVertex* v, DWORD c) {
  v->a = static_cast<float>(c >> 24);
  v->r = static_cast<float>((c >> 16) & 255);
  v->g = static_cast<float>((c >> 8) & 255);
  v->b = static_cast<float>(c & 255);
}

void MulRow(const float in[4], const D3DMATRIX& m, float out[4]) {
  for (int j = 0; j < 4; ++j)
    out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

// Clip space to pixels: x = -1 lands on the centre of the viewport's first
// pixel, as Direct3D 8 maps it.
bool ToScreen(const float clip[4], const D3DVIEWPORT8& vp, RasterVertex* v) {
  float w = clip[3];
  if (!(w > 0.0f)) return false;
  float rhw = 1.0f / w;
  v->x = static_cast<float>(vp.X) + (clip[0] * rhw + 1.0f) * 0.5f * static_cast<float>(vp.Width);
  v->y = static_cast<float>(vp.Y) + (1.0f - clip[1] * rhw) * 0.5f * static_cast<float>(vp.Height);
  v->z = vp.MinZ + clip[2] * rhw * (vp.MaxZ - vp.MinZ);
  v->rhw = rhw;
  return true;
}

int TexCoordFloats(DWORD fvf, int set) {
  switch ((fvf >> (16 + set * 2)) & 3) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

// Worked out again only when the format changes: a run of draws keeps one.
const Device8::FvfLayout& Device8::FvfLayoutOf(DWORD fvf) {
  if (fvf_layout_.fvf == fvf && fvf != 0) return fvf_layout_;
  FvfLayout& l = fvf_layout_;
  l = FvfLayout{};
  l.fvf = fvf;
  std::size_t off = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16 : 12;
  if (fvf & D3DFVF_NORMAL) off += 12;
  if (fvf & D3DFVF_PSIZE) off += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.has_diffuse = true;
    l.diffuse_off = off;
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) off += 4;
  l.sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  for (int s = 0; s < l.sets && s < 8; ++s) {
    l.tex_off[s] = off;
    l.tex_floats[s] = TexCoordFloats(fvf, s);
    off += static_cast<std::size_t>(l.tex_floats[s]) * 4;
  }
  l.bytes = off;
  return l;
}

bool Device8::TransformVertices(const BYTE* data, std::size_t count, UINT stride, std::vector<RasterVertex>* out) {
  DWORD vs = state_.vertex_shader;
  if (vs == 0) return false;
  if (vs & 1) {
    out->assign(count, RasterVertex{});
    return TransformProgramVertices(vertex_shaders_[(vs - kVertexShaderHandleBase) / 2], data, count, stride, out);
  }
  // Each vertex as a new one is, but for what the format gives (the usual
  // layout writes every field itself).
  return TransformFvfVertices(vs, data, count, stride, out);
}

// Runs the vertex program the shader was recognised as.
bool Device8::TransformProgramVertices(const VertexShaderEntry& e, const BYTE* data, std::size_t count, UINT stride,
                                       std::vector<RasterVertex>* out) {
  // Declaration: stream 0 registers in order, each with its type.
  struct Input {
    DWORD reg, type, offset;
  };
  std::vector<Input> inputs;
  DWORD offset = 0;
  for (DWORD token : e.declaration) {
    if (token == D3DVSD_END()) break;
    if ((token >> 29) == 2) {
      DWORD type = (token >> 16) & 0xF, reg = token & 0x1F;
      DWORD size = type <= D3DVSDT_FLOAT4 ? (type + 1) * 4 : (type == D3DVSDT_SHORT4 ? 8 : 4);
      inputs.push_back({reg, type, offset});
      offset += size;
    }
  }
  if (offset > stride) return false;
  const D3DVIEWPORT8& vp = state_.viewport;
  const bool blur_taps_pixel = state_.pixel_shader != 0 && state_.pixel_shader <= pixel_shaders_.size() &&
                               pixel_shaders_[state_.pixel_shader - 1] == ShaderProgramId::kBlurTapsPixel;
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = data + i * stride;
    Float4 reg[16];
    for (const Input& in : inputs) {
      if (in.reg >= 16) continue;
      Float4& r = reg[in.reg];
      if (in.type == D3DVSDT_D3DCOLOR) {
        DWORD c = ReadDword(p + in.offset);
        r.v[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
        r.v[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
        r.v[2] = static_cast<float>(c & 255) / 255.0f;
        r.v[3] = static_cast<float>(c >> 24) / 255.0f;
      } else if (in.type <= D3DVSDT_FLOAT4) {
        r.v[1] = 0;
        r.v[2] = 0;
        for (DWORD k = 0; k <= in.type; ++k) r.v[k] = ReadFloat(p + in.offset + k * 4);
      }
    }
    RasterVertex& v = (*out)[i];
    float pos[4] = {reg[0].v[0], reg[0].v[1], reg[0].v[2], reg[0].v[3]};
    switch (e.program) {
      case ShaderProgramId::kRuleFadeVertex:
        v.tex[0][0] = v.tex[1][0] = reg[1].v[0];
        v.tex[0][1] = v.tex[1][1] = reg[1].v[1];
        break;
      case ShaderProgramId::kStreakNoiseVertex:
        v.tex[0][0] = reg[1].v[0];
        v.tex[0][1] = reg[1].v[1];
        v.tex[1][0] = reg[2].v[0];
        v.tex[1][1] = reg[2].v[1];
        break;
      case ShaderProgramId::kBlurTapsVertex:
        // Under the blur-taps pixel program the clamp to [c4, c5] is made at
        // every pixel (see d3d8_program_rows.h), so a tap beyond the picture
        // reads its edge instead of squeezing the whole quad.
        for (int k = 0; k < 4; ++k)
          for (int c = 0; c < 2; ++c) {
            float t = reg[1].v[c] + state_.vs_const[k][c];
            if (!blur_taps_pixel) t = std::min(std::max(t, state_.vs_const[4][c]), state_.vs_const[5][c]);
            v.tex[k][c] = t;
          }
        break;
      default:
        return false;
    }
    if (!ToScreen(pos, vp, &v)) v.rhw = -1.0f;  // behind the eye: its triangles are dropped
  }
  return true;
}

// A flexible vertex format: pretransformed, or through world, view and
// projection.
bool Device8::TransformFvfVertices(DWORD fvf, const BYTE* data, std::size_t count, UINT stride,
                                   std::vector<RasterVertex>* out) {
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return false;
  const FvfLayout& layout = FvfLayoutOf(fvf);
  const bool has_diffuse = layout.has_diffuse;
  const std::size_t diffuse_off = layout.diffuse_off;
  const int sets = layout.sets;
  const std::size_t* tex_off = layout.tex_off;
  const int* tex_floats = layout.tex_floats;
  if (layout.bytes > stride) return false;
  // The textured pictures' usual layout (in pixels, one colour, one pair of
  // coordinates), read without the general loop's choices at every vertex.
  if (position == D3DFVF_XYZRHW && has_diffuse && sets == 1 && tex_floats[0] == 2) {
    static_assert(offsetof(RasterVertex, y) == 4 && offsetof(RasterVertex, z) == 8 && offsetof(RasterVertex, rhw) == 12);
    out->resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const BYTE* p = data + i * stride;
      RasterVertex& v = (*out)[i];
      std::memcpy(&v.x, p, 16);
      SetDiffuse(&v, ReadDword(p + diffuse_off));
      v.tex[0][0] = ReadFloat(p + tex_off[0]);
      v.tex[0][1] = ReadFloat(p + tex_off[0] + 4);
      std::memset(static_cast<void*>(&v.tex[1]), 0, sizeof(v.tex) - sizeof(v.tex[0]));
    }
    return true;
  }
  out->assign(count, RasterVertex{});
  D3DMATRIX wvp{};
  if (position == D3DFVF_XYZ) {
    D3DMATRIX wv{};
    for (int r = 0; r < 4; ++r) MulRow(state_.world.m[r], state_.view, wv.m[r]);
    for (int r = 0; r < 4; ++r) MulRow(wv.m[r], state_.projection, wvp.m[r]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = data + i * stride;
    RasterVertex& v = (*out)[i];
    if (position == D3DFVF_XYZRHW) {
      v.x = ReadFloat(p);
      v.y = ReadFloat(p + 4);
      v.z = ReadFloat(p + 8);
      v.rhw = ReadFloat(p + 12);
    } else {
      float in[4] = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), 1.0f};
      float clip[4];
      MulRow(in, wvp, clip);
      if (!ToScreen(clip, state_.viewport, &v)) v.rhw = -1.0f;
    }
    if (has_diffuse) SetDiffuse(&v, ReadDword(p + diffuse_off));
    for (int s = 0; s < sets && s < 4; ++s) {
      v.tex[s][0] = ReadFloat(p + tex_off[s]);
      v.tex[s][1] = tex_floats[s] >= 2 ? ReadFloat(p + tex_off[s] + 4) : 0.0f;
    }
  }
  return true;
}

// The rows and columns a draw may reach, those of BuildRasterState's clip.
RECT Device8::DrawClip() const {
  const D3DVIEWPORT8& vp = state_.viewport;
  const PixelStore& target = target_->store();
  const std::int64_t width = target.width, height = target.height;
  const std::int64_t r = std::int64_t{vp.X} + vp.Width, b = std::int64_t{vp.Y} + vp.Height;
  return RECT{static_cast<LONG>(std::min<std::int64_t>(vp.X, width)), static_cast<LONG>(std::min<std::int64_t>(vp.Y, height)),
              static_cast<LONG>(std::min<std::int64_t>(r, width)), static_cast<LONG>(std::min<std::int64_t>(b, height))};
}

// Every vertex lies more than a pixel beyond one side of the clip: no
// triangle between them reaches a pixel centre inside it (a corner is
// rounded to 1/256 pixel). A NaN coordinate never counts as beyond.
bool Device8::OutsideDrawClip(const std::vector<RasterVertex>& v) const {
  static_assert(offsetof(RasterVertex, x) == 0 && offsetof(RasterVertex, y) == 4);
  return OutsideDrawClip(reinterpret_cast<const BYTE*>(v.data()), v.size(), sizeof(RasterVertex));
}

// The same for `count` points, each an x and a y float at the start of its
// `stride` bytes.
bool Device8::OutsideDrawClip(const BYTE* points, std::size_t count, std::size_t stride) const {
  if (count == 0) return false;
  float left = ReadFloat(points), right = left, top = ReadFloat(points + 4), bottom = top;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = ReadFloat(points + i * stride), y = ReadFloat(points + i * stride + 4);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  const RECT clip = DrawClip();
  return right < static_cast<float>(clip.left) - 1.0f || left > static_cast<float>(clip.right) ||
         bottom < static_cast<float>(clip.top) - 1.0f || top > static_cast<float>(clip.bottom);
}

const RasterState* Device8::BuildRasterState() {
  RasterState& rs = built_state_;
  rs.target = target_->AsRaster();
  const D3DVIEWPORT8& vp = state_.viewport;
  std::int64_t l = vp.X, t = vp.Y, r = std::int64_t{vp.X} + vp.Width, b = std::int64_t{vp.Y} + vp.Height;
  rs.clip.left = static_cast<LONG>(std::min<std::int64_t>(l, rs.target.width));
  rs.clip.top = static_cast<LONG>(std::min<std::int64_t>(t, rs.target.height));
  rs.clip.right = static_cast<LONG>(std::min<std::int64_t>(r, rs.target.width));
  rs.clip.bottom = static_cast<LONG>(std::min<std::int64_t>(b, rs.target.height));
  if (rs.clip.right <= rs.clip.left || rs.clip.bottom <= rs.clip.top) return nullptr;
  // Only the groups a setter changed since the last draw are read again;
  // a texture's pixels (where they live, whether they are opaque) are read
  // at every draw, as they change without a setter.
  const std::uint32_t changed = state_changed_;
  state_changed_ = 0;
  if (changed & kChangedRender) {
    rs.cull = state_.render[D3DRS_CULLMODE];
    rs.blend = state_.render[D3DRS_ALPHABLENDENABLE] != FALSE;
    rs.src_blend = state_.render[D3DRS_SRCBLEND];
    rs.dst_blend = state_.render[D3DRS_DESTBLEND];
    rs.texture_factor = state_.render[D3DRS_TEXTUREFACTOR];
    rs.stage_limit =
        static_cast<int>(std::min<DWORD>(d3d_->profile().max_texture_blend_stages, kD3DMaxTextureStages));
  }
  // The stages a setter changed, and those holding a texture.
  static_assert(kD3DMaxTextureStages <= 30);
  std::uint32_t stages = (changed >> 2 | textured_stages_) & ((1u << kD3DMaxTextureStages) - 1);
  for (; stages != 0; stages &= stages - 1) {
    const DWORD s = static_cast<DWORD>(std::countr_zero(stages));
    RasterStage& o = rs.stages[s];
    Texture8* tex = state_.textures[s];
    if (changed & ChangedStage(s)) {
      const auto& st = state_.stage[s];
      o.color_op = st[D3DTSS_COLOROP];
      o.color_arg1 = st[D3DTSS_COLORARG1];
      o.color_arg2 = st[D3DTSS_COLORARG2];
      o.alpha_op = st[D3DTSS_ALPHAOP];
      o.alpha_arg1 = st[D3DTSS_ALPHAARG1];
      o.alpha_arg2 = st[D3DTSS_ALPHAARG2];
      o.tex_coord_index = st[D3DTSS_TEXCOORDINDEX] & 7;
      o.has_texture = tex != nullptr && tex->level(0) != nullptr;
      textured_stages_ = (textured_stages_ & ~(1u << s)) | (o.has_texture ? 1u << s : 0u);
      o.sampler = RasterSampler{};
      if (o.has_texture) {
        o.sampler.address_u = st[D3DTSS_ADDRESSU];
        o.sampler.address_v = st[D3DTSS_ADDRESSV];
        o.sampler.min_filter = st[D3DTSS_MINFILTER];
        o.sampler.mag_filter = st[D3DTSS_MAGFILTER];
      }
    }
    if (o.has_texture) {
      Surface8* level = tex->level(0);
      const PixelStore& ps = level->store();
      o.sampler.bits = ps.bits;
      o.sampler.pitch = ps.pitch;
      o.sampler.width = static_cast<int>(ps.width);
      o.sampler.height = static_cast<int>(ps.height);
      o.sampler.format = ps.format;
      o.sampler.opaque = level->KnownOpaque();
      o.sampler.translucent = !o.sampler.opaque && level->KnownTranslucent();
    }
  }
  if (changed & kChangedProgram) {
    static const RasterState kDefault;
    rs.program = RasterPixelProgram::kNone;
    std::copy(std::begin(kDefault.tap_min), std::end(kDefault.tap_min), rs.tap_min);
    std::copy(std::begin(kDefault.tap_max), std::end(kDefault.tap_max), rs.tap_max);
    if (state_.pixel_shader != 0) {
      switch (pixel_shaders_[state_.pixel_shader - 1]) {
        case ShaderProgramId::kRuleFadePixel:
          rs.program = RasterPixelProgram::kRuleFade;
          break;
        case ShaderProgramId::kStreakNoisePixel:
          rs.program = RasterPixelProgram::kStreakNoise;
          break;
        case ShaderProgramId::kBlurTapsPixel:
          rs.program = RasterPixelProgram::kBlurTaps;
          if (const DWORD vs = state_.vertex_shader; (vs & 1) && vs >= kVertexShaderHandleBase &&
                                                     (vs - kVertexShaderHandleBase) / 2 < vertex_shaders_.size() &&
                                                     vertex_shaders_[(vs - kVertexShaderHandleBase) / 2].program ==
                                                         ShaderProgramId::kBlurTapsVertex)
            for (int c = 0; c < 2; ++c) {
              rs.tap_min[c] = state_.vs_const[4][c];
              rs.tap_max[c] = state_.vs_const[5][c];
            }
          break;
        default:
          break;
      }
    }
    // Pixel shader constants hold values in [-1, 1].
    for (int i = 0; i < 8; ++i)
      for (int c = 0; c < 4; ++c) rs.ps_const[i][c] = std::clamp(state_.ps_const[i][c], -1.0f, 1.0f);
  }
  return &rs;
}

HRESULT Device8::Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const BYTE* data, std::size_t available,
                      UINT stride, const char* name) {
  std::size_t vertices = 0;
  switch (type) {
    case D3DPT_TRIANGLELIST:
      vertices = std::size_t{primitive_count} * 3;
      break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      vertices = primitive_count + std::size_t{2};
      break;
    case D3DPT_POINTLIST:
      vertices = primitive_count;
      break;
    case D3DPT_LINELIST:
      vertices = std::size_t{primitive_count} * 2;
      break;
    case D3DPT_LINESTRIP:
      vertices = primitive_count + std::size_t{1};
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  if (primitive_count == 0 || stride == 0 || data == nullptr) return D3DERR_INVALIDCALL;
  if (primitive_count > kD3DMaxPrimitiveCount) return D3DERR_INVALIDCALL;
  if (vertices > available / stride) return D3DERR_INVALIDCALL;
  if (state_.vertex_shader == 0) return D3DERR_INVALIDCALL;
  D3DRecord(name, {type, primitive_count, stride, state_.vertex_shader}, data, vertices * stride);
  if (loss_state_ != D3D_OK) return D3D_OK;  // a lost device draws nothing
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) return D3D_OK;
  // Vertices already in pixels are looked at where they lie: one wholly
  // beside the clip is done with before anything is built for it (their
  // places are copied as they are, so they need no second look).
  const DWORD vs = state_.vertex_shader;
  const bool in_pixels =
      (vs & 1) == 0 && (vs & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW && FvfLayoutOf(vs).bytes <= stride;
  if (in_pixels && OutsideDrawClip(data, vertices, stride)) {
    KeepNothing();
    return D3D_OK;
  }
  std::vector<RasterVertex>& v = draw_vertices_;
  if (!TransformVertices(data, vertices, stride, &v)) return D3DERR_INVALIDCALL;
  // A draw wholly beside the target or viewport (a streak of rain yet to come
  // in) covers no pixel: its state is built at the next draw that does.
  if (!in_pixels && OutsideDrawClip(v)) {
    KeepNothing();
    return D3D_OK;
  }
  std::vector<std::uint32_t>& idx = draw_indices_;
  idx.clear();
  idx.reserve(std::size_t{primitive_count} * 3);
  for (UINT i = 0; i < primitive_count; ++i) {
    std::uint32_t a, b, c;
    if (type == D3DPT_TRIANGLELIST) {
      a = i * 3;
      b = a + 1;
      c = a + 2;
    } else if (type == D3DPT_TRIANGLESTRIP) {
      // Every other triangle of a strip is wound the other way round.
      a = (i & 1) ? i + 1 : i;
      b = (i & 1) ? i : i + 1;
      c = i + 2;
    } else {
      a = 0;
      b = i + 1;
      c = i + 2;
    }
    if (v[a].rhw < 0 || v[b].rhw < 0 || v[c].rhw < 0) continue;
    idx.push_back(a);
    idx.push_back(b);
    idx.push_back(c);
  }
  const RasterState* built = BuildRasterState();
  if (built == nullptr) return D3D_OK;
  const RasterState& rs = *built;
  if (state_.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT) {
    // Flat shading takes each triangle's first vertex colour.
    std::vector<RasterVertex> flat;
    std::vector<std::uint32_t> flat_idx;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      for (int k = 0; k < 3; ++k) {
        RasterVertex fv = v[idx[t + k]];
        fv.r = v[idx[t]].r;
        fv.g = v[idx[t]].g;
        fv.b = v[idx[t]].b;
        fv.a = v[idx[t]].a;
        flat_idx.push_back(static_cast<std::uint32_t>(flat.size()));
        flat.push_back(fv);
      }
    }
    SubmitTriangles(rs, flat.data(), flat_idx.data(), flat_idx.size() / 3);
    return D3D_OK;
  }
  SubmitTriangles(rs, v.data(), idx.data(), idx.size() / 3);
  return D3D_OK;
}

void Device8::SubmitTriangles(const RasterState& rs, const RasterVertex* v, const std::uint32_t* idx,
                              std::size_t count) {
  if (count == 0) return;
  // rs is the state just built: textured_stages_ names its stages with a
  // texture, the only ones that can read the target or need holding.
  bool reads_target = false;
  for (std::uint32_t m = textured_stages_; m != 0; m &= m - 1)
    if (state_.textures[std::countr_zero(m)]->level(0) == target_) reads_target = true;
  if (reads_target || !D3DDeferredDrawing()) {
    FlushDraws();
    RasterizeTriangles(rs, v, idx, count);
    target_->Touch();
    return;
  }
  SetPendingTarget();
  for (std::uint32_t m = textured_stages_; m != 0; m &= m - 1) {
    Texture8* t = state_.textures[std::countr_zero(m)];
    // From the last one held: the tiles of a few pictures take turns.
    if (std::find(pending_textures_.rbegin(), pending_textures_.rend(), t) != pending_textures_.rend()) continue;
    t->AddRef();
    t->level(0)->AddPendingUse();
    pending_textures_.push_back(t);
  }
  if (KeepingDraws()) {
    KeepTriangles(rs, v, idx, count);
    if (kept_.size() >= kMaxPendingDraws || kept_triangles_ >= kMaxPendingTriangles) FlushDraws();
    return;
  }
  pending_.AddTriangles(rs, v, idx, count);
  // A scene that never ends (or draws without one) is drawn now and then.
  if (pending_.DrawCount() >= kMaxPendingDraws || pending_.TriangleCount() >= kMaxPendingTriangles) FlushDraws();
}

// The target of the draws about to be recorded: the recorded ones run first
// when they went to another.
void Device8::SetPendingTarget() {
  if (pending_target_ == target_) return;
  // Recording into a target does not wait for a batch still drawing.
  if (pending_target_ != nullptr) FlushDraws();
  pending_target_ = target_;
  pending_target_->AddRef();
  pending_target_->AddPendingUse();
  shared_->pending_draws.store(true, std::memory_order_release);
}

void Device8::FlushDraws(bool start) {
  // A batch started is planned while the one before it still draws.
  if (!start || !kept_.empty() || pending_.Empty()) JoinDraws();
  if (!kept_.empty() && pending_target_ != nullptr) RunKeptDraws();
  RetireKeptDraws();
  kept_triangles_ = 0;
  if (!pending_.Empty()) {
    const bool drawing = pending_.Run(start);
    // Run waited for any batch before.
    ReleaseDrawing();
    if (pending_target_ != nullptr) pending_target_->Touch();
    if (drawing) {
      // Held, and pending_draws kept set, until the bands are done.
      drawing_textures_.swap(pending_textures_);
      drawing_target_ = pending_target_;
      pending_target_ = nullptr;
      return;
    }
  }
  shared_->pending_draws.store(false, std::memory_order_release);
  // Released last: a resource whose last reference goes deletes itself, which
  // takes the device lock again.
  std::vector<Texture8*> textures;
  textures.swap(pending_textures_);
  Surface8* target = pending_target_;
  pending_target_ = nullptr;
  for (Texture8* t : textures) {
    t->level(0)->RemovePendingUse();
    t->Release();
  }
  if (target != nullptr) {
    target->RemovePendingUse();
    target->Release();
  }
}

void Device8::JoinDraws() {
  if (drawing_target_ == nullptr && drawing_textures_.empty()) return;
  pending_.Finish();
  ReleaseDrawing();
  shared_->pending_draws.store(pending_target_ != nullptr, std::memory_order_release);
}

void Device8::ReleaseDrawing() {
  std::vector<Texture8*> textures;
  textures.swap(drawing_textures_);
  Surface8* target = drawing_target_;
  drawing_target_ = nullptr;
  for (Texture8* t : textures) {
    t->level(0)->RemovePendingUse();
    t->Release();
  }
  if (target != nullptr) {
    target->RemovePendingUse();
    target->Release();
  }
}

void Device8::FlushDrawsUsing(Surface8* surface) {
  if (surface->HasPendingUse()) FlushDraws();
}

HRESULT Device8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
  if (HRESULT hr = D3DInjectedFailure("DrawPrimitive")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (state_.stream == nullptr) return D3DERR_INVALIDCALL;
  const std::vector<BYTE>& bytes = state_.stream->bytes();
  std::size_t start = std::size_t{start_vertex} * state_.stream_stride;
  if (state_.stream_stride == 0 || start > bytes.size()) return D3DERR_INVALIDCALL;
  return Draw(type, primitive_count, bytes.data() + start, bytes.size() - start, state_.stream_stride,
              "DrawPrimitive");
}

HRESULT Device8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data, UINT stride) {
  if (HRESULT hr = D3DInjectedFailure("DrawPrimitiveUP")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  return DrawUserPrimitives(type, primitive_count, vertex_data, stride);
}

HRESULT Device8::DrawUserPrimitives(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data, UINT stride) {
  std::size_t needed = 0;
  switch (type) {
    case D3DPT_TRIANGLELIST:
      needed = std::size_t{primitive_count} * 3;
      break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      needed = primitive_count + std::size_t{2};
      break;
    case D3DPT_POINTLIST:
      needed = primitive_count;
      break;
    case D3DPT_LINELIST:
      needed = std::size_t{primitive_count} * 2;
      break;
    case D3DPT_LINESTRIP:
      needed = primitive_count + std::size_t{1};
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  // The caller's memory holds exactly the vertices the primitives need.
  return Draw(type, primitive_count, static_cast<const BYTE*>(vertex_data), needed * stride, stride,
              "DrawPrimitiveUP");
}

}  // namespace platform
