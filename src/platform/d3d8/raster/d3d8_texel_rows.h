// Rows of texels drawn 1:1 onto a 32-bit target, read in place from the
// texture: the AVX2 kernel (in d3d8_span_rows_avx2.cpp), its 512-bit twin
// (d3d8_texel_rows_avx512bw.cpp) and their form; and the 512-bit kernels of
// the texel rows filtered across that enlarged upright pictures are drawn
// from. Internal to the software
// device; plain types only, as the kernels' files are built for their sets.
#pragma once

#include <cstdint>

namespace platform::raster_simd {

// How a row of texels becomes target pixels, byte for byte as modulating
// into a buffer and then writing the buffer's span would:
//   s = texel | texel_or, times `modulate` channel by channel (skipped for
//       0xFFFFFFFF), then | source_or;
//   blend: target = (s over (target | target_or) by s's alpha) | target_or,
//   else   target = s | target_or.
struct TexelRowForm {
  std::uint32_t texel_or = 0;
  std::uint32_t modulate = 0xFFFFFFFFu;
  std::uint32_t source_or = 0;
  std::uint32_t target_or = 0;
  bool blend = false;
  friend bool operator==(const TexelRowForm&, const TexelRowForm&) = default;
};

// Whether the bits `before` ors into pixels on their way to a blend's
// target may be left out where `after` is or'ed into its pixels: each
// channel of a blend depends only on the same channel of the target's
// pixels (the alpha that weighs them is the source's), so where `after`
// sets whole channels, covering every bit of `before`, those channels come
// out the same whatever they held. The passes over a copy leave out the
// copy's or, and the lower picture's target or, where this holds.
inline bool TargetOrCovers(std::uint32_t after, std::uint32_t before) {
  // Whole channels: each byte's low bit times 255 is the byte.
  return (before & ~after) == 0 && (after & 0x01010101u) * 255u == after;
}

// The kernel each of the six row functions below calls for its forms (and
// under_or), picked once for rows that share them: each takes the same
// arguments as the function and gives the same bytes.
using TexelRowKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                                const std::uint32_t* ahead);
using TexelOverRowKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                                    const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                                    const std::uint32_t* under_ahead);
using TexelOver2RowKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* top,
                                     const std::uint32_t* under, int n, const TexelRowForm& form,
                                     const TexelRowForm& top_form, std::uint32_t under_or, const std::uint32_t* ahead,
                                     const std::uint32_t* top_ahead, const std::uint32_t* under_ahead);
TexelRowKernel TexelRowKernelAvx2(const TexelRowForm& form);
TexelOverRowKernel TexelOverRowKernelAvx2(const TexelRowForm& form, std::uint32_t under_or);
TexelOver2RowKernel TexelOver2RowKernelAvx2(const TexelRowForm& form, const TexelRowForm& top_form,
                                            std::uint32_t under_or);
// byte_permutes: the processor has AVX-512 VBMI too, whose byte permutes
// blend groups of one alpha under a form that modulates only the alpha.
TexelRowKernel TexelRowKernelAvx512(const TexelRowForm& form, bool byte_permutes = false);
TexelOverRowKernel TexelOverRowKernelAvx512(const TexelRowForm& form, std::uint32_t under_or,
                                            bool byte_permutes = false);
TexelOver2RowKernel TexelOver2RowKernelAvx512(const TexelRowForm& form, const TexelRowForm& top_form,
                                              std::uint32_t under_or);

// dst[0 .. n-1] from src[0 .. n-1] by form. ahead (or null): n texels of a
// row drawn soon, fetched into the cache on the way.
inline void TexelRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                         const std::uint32_t* ahead) {
  TexelRowKernelAvx2(form)(dst, src, n, form, ahead);
}

// TexelRowAvx2 for a form that blends, with the target's pixels taken as
// under[i] | under_or (the row of an opaque copy drawn there just before),
// not read from dst. under_ahead (or null): n texels of under's row drawn soon.
inline void TexelOverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                             const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                             const std::uint32_t* under_ahead) {
  TexelOverRowKernelAvx2(form, under_or)(dst, src, under, n, form, under_or, ahead, under_ahead);
}

// TexelOverRowAvx2 of src (form), then TexelRowAvx2 of top (top_form, also
// blending) over the same pixels, in one pass: the target is written once.
// ahead, top_ahead and under_ahead: rows fetched into the cache as the row
// goes, none null.
inline void TexelOver2RowAvx2(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* top,
                              const std::uint32_t* under, int n, const TexelRowForm& form,
                              const TexelRowForm& top_form, std::uint32_t under_or, const std::uint32_t* ahead,
                              const std::uint32_t* top_ahead, const std::uint32_t* under_ahead) {
  TexelOver2RowKernelAvx2(form, top_form, under_or)(dst, src, top, under, n, form, top_form, under_or, ahead,
                                                    top_ahead, under_ahead);
}

// The same three with 512-bit registers (d3d8_texel_rows_avx512bw.cpp), for
// processors with AVX-512BW: the same bytes.
inline void TexelRowAvx512(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                           const std::uint32_t* ahead) {
  TexelRowKernelAvx512(form)(dst, src, n, form, ahead);
}
inline void TexelOverRowAvx512(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                               const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                               const std::uint32_t* under_ahead) {
  TexelOverRowKernelAvx512(form, under_or)(dst, src, under, n, form, under_or, ahead, under_ahead);
}
// The first two with AVX-512 VBMI's byte permutes as well (only where the
// processor has it): the same bytes.
inline void TexelRowAvx512Vbmi(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
                               const std::uint32_t* ahead) {
  TexelRowKernelAvx512(form, true)(dst, src, n, form, ahead);
}
inline void TexelOverRowAvx512Vbmi(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                                   const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                                   const std::uint32_t* under_ahead) {
  TexelOverRowKernelAvx512(form, under_or, true)(dst, src, under, n, form, under_or, ahead, under_ahead);
}
inline void TexelOver2RowAvx512(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* top,
                                const std::uint32_t* under, int n, const TexelRowForm& form,
                                const TexelRowForm& top_form, std::uint32_t under_or, const std::uint32_t* ahead,
                                const std::uint32_t* top_ahead, const std::uint32_t* under_ahead) {
  TexelOver2RowKernelAvx512(form, top_form, under_or)(dst, src, top, under, n, form, top_form, under_or, ahead,
                                                      top_ahead, under_ahead);
}

// How a group of eight pixels reads a texel row filtered across: where its
// texels all lie inside the texture within the nine from column `lo`, each
// pixel's column less lo, and its pair of byte weights across, (255 - fx) |
// fx << 8; lo < 0 where they do not (the group is then worked out from its
// positions). run_end (set by WidenPlansAvx512 on planned groups): the first
// group after this one, among those planned with it, that is not planned or
// differs from it in reading its window whole (lo <= w - 16); ~that where
// this one does not.
struct alignas(32) GroupPlan {
  std::int32_t lo;
  std::uint8_t rel[8];
  std::uint16_t wx[8];
  std::int32_t run_end;
};
static_assert(sizeof(GroupPlan) == 32, "a plan a vector, none across two cache lines");

// A filtered row holds its pixels in groups of eight, 64 bytes a group: the
// pixels 0 1 4 5 2 3 6 7 of it, four 16-bit channels each (c0 (256 - fx) +
// c1 fx), less 32640: signed, and blended down by weights summing to 256 the
// sum's high 16 bits are the rounded channel less 128.

// A planned group's permute of the texels from its plan's lo: each pixel's
// column and the next, less lo, in the filtered row's order of pixels; the
// same for every texel row the plan serves, so made once with it. Or, for
// the filter's byte form, the byte each byte of the group's pairs of texels
// (b0 b1 g0 g1 r0 r1 a0 a1 a pixel) comes from.
struct alignas(64) GroupColumns {
  std::uint32_t lane[16];
};

// The columns of the planned groups among g0 .. g1 (those with lo >= 0) of
// a texture w texels wide, in the byte form where `bytes`, and their run_end
// (at most g1 + 1).
void WidenPlansAvx512(GroupPlan* plans, int g0, int g1, int w, bool bytes, GroupColumns* columns);

// Groups g0 .. g1 of texel row `texels` filtered across into `groups` (from
// group 0), each by its plan and its columns, up to the first whose plan has
// lo < 0; alpha_or is or-ed into every texel; `ahead`: a texel row fetched
// into the cache on the way. Returns the first group not filtered (g1 + 1
// when all were). bytes: the columns are in the byte form, taken with
// AVX-512 VBMI's byte permute (only where the processor has it).
int FilterPlannedAvx512(const GroupPlan* plans, const GroupColumns* columns, const unsigned char* texels,
                        const unsigned char* ahead, int g0, int g1, std::uint32_t alpha_or, bool bytes, void* groups);

// How DownRowAvx512 puts its pixels: stored as they are; by a TexelRowForm;
// or, for opaque texels faded by a white colour of alpha A and blended, each
// channel round(s A / 255) + round(d (255 - A) / 255), then | target_or.
enum class DownPut { kStore, kForm, kFade };

// Pixels x0 .. x0 + n - 1 blended down from filtered rows h0 (weight
// 256 - fy) and h1 (fy), whose groups cover them, onto dst[0 .. n - 1] as
// `put` says (form read for kForm and kFade).
void DownRowAvx512(const void* h0, const void* h1, int fy, int x0, int n, std::uint32_t* dst, DownPut put,
                   const TexelRowForm& form);

// DownRowAvx512's kFade over the pixels of an opaque picture blended down
// from its own filtered rows u0 (weight 256 - ufy) and u1 (ufy) rather than
// over dst's: the bytes of storing that picture's pixels and then fading
// onto them, each pixel written once.
void DownOverRowAvx512(const void* u0, const void* u1, int ufy, const void* h0, const void* h1, int fy, int x0,
                       int n, std::uint32_t* dst, const TexelRowForm& form);

}  // namespace platform::raster_simd
