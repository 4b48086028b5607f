/*
 * Keeps a fixed table of shader texts and turns them into short token streams and back. Text is
 * matched byte for byte to an id, the id is written into a stream behind a marker, and the stream
 * is later checked and read back to the same id. The table is constant and the only shared state,
 * so the functions may be called in any order.
 */
#include "platform/d3d8/d3d8_shader_programs.h"

#include <cstring>

namespace platform {
namespace {

struct ProgramEntry {
  ShaderProgramId id;
  DWORD version;
  const char* text;
};

// The tabs, spaces and line ends are part of the match, so tidying a text stops it from being
// recognised. Each version must agree with the first line of its text, since it opens the token
// stream.
const ProgramEntry kPrograms[] = {
    {ShaderProgramId::kRuleFadeVertex, D3DVS_VERSION(1, 0),
     "vs.1.0\t\t\t\t\t\t\nmov\toPos, v0\t\t\t\nmov\toT0 , v1\t\t\t\nmov\toT1 , v1\t\t\t\n\n"},
    {ShaderProgramId::kRuleFadePixel, D3DPS_VERSION(1, 0),
     "ps.1.0\t\t\t\t\t\t\t\ntex\t\tt0\t\t\t\t\t\ntex\t\tt1\t\t\t\t\t\nsub\t\tr1.a , c0 , t1\t\t\nadd_sat\tr1.a , r1 , "
     "c0\t\t\nmov\t\tr0.rgb , t0\t\t\t\n+ mov\t\tr0.a , 1-r1\t\t\t\n\n"},
    {ShaderProgramId::kStreakNoiseVertex, D3DVS_VERSION(1, 0),
     "vs.1.0\t\t\t\t\t\nmov\toPos, v0\t\t\nmov\toT0 , v1\t\t\nmov\toT1 , v2\t\t\n\n"},
    {ShaderProgramId::kStreakNoisePixel, D3DPS_VERSION(1, 4),
     "ps.1.4\t\t\t\t\t\t\t\t\t\ntexcrd\t\tr0.rgb , t0.xyz\t\t\t\t\ntexld\t\tr1 , t1\t\t\t\t\t\t\nmad\t\tr1.rgb , c0 , "
     "r1_bx2 , r0\t\nsub\t\tr0.rgb , c1 , r1\t\t\t\nsub\t\tr2.rgb , c1 , c3\t\t\t\ncmp\t\tr1.rgb , r0 , r1 , "
     "r2\t\t\ncmp\t\tr1.rgb , r1 , r1 , c2\t\t\nphase\t\t\t\t\t\t\t\t\t\ntexld\t\tr0 , r1\t\t\t\t\t\t\n\n"},
    {ShaderProgramId::kBlurTapsVertex, D3DVS_VERSION(1, 0),
     "vs.1.0\t\t\t\t\nmov oPos, v0\t\t\nadd r0, v1, c0\t\t\nadd r1, v1, c1\t\t\nadd r2, v1, c2\t\t\nadd r3, v1, "
     "c3\t\t\nmax r0, r0 , c4\t\nmax r1, r1 , c4\t\nmax r2, r2 , c4\t\nmax r3, r3 , c4\t\nmin oT0, r0 , c5\t\nmin "
     "oT1, r1 , c5\t\nmin oT2, r2 , c5\t\nmin oT3, r3 , c5\t\n\n"},
    {ShaderProgramId::kBlurTapsPixel, D3DPS_VERSION(1, 0),
     "ps.1.0\t\t\t\t\t\ntex t0\t\t\t\t\t\ntex t1\t\t\t\t\t\ntex t2\t\t\t\t\t\ntex t3\t\t\t\t\t\nmul r0 , t0 , "
     "c0\t\t\nmad r0 , t1 , c1 , r0\t\nmad r0 , t2 , c2 , r0\t\nmad r0 , t3 , c3 , r0\t\n\n"},
};

// Null for kNone and for any number without an entry, which lets callers pass ids cast from raw
// tokens.
const ProgramEntry* Find(ShaderProgramId id) {
  for (const auto& e : kPrograms)
    if (e.id == id) return &e;
  return nullptr;
}

constexpr DWORD kCommentToken = 0x0000FFFEu;  // comment opcode, length in the high word
constexpr DWORD kEndToken = 0x0000FFFFu;
constexpr DWORD kMagic = 0x4B534556u;  // marks a program of ours

}  // namespace

const char* ShaderProgramText(ShaderProgramId id) {
  const ProgramEntry* e = Find(id);
  return e ? e->text : nullptr;
}

ShaderProgramId RecogniseShaderProgram(const void* text, std::size_t length) {
  if (text == nullptr) return ShaderProgramId::kNone;
  const char* bytes = static_cast<const char*>(text);
  for (const auto& e : kPrograms) {
    std::size_t n = std::strlen(e.text);
    // A length that also counts the closing NUL names the same text.
    bool same_length = length == n || (length == n + 1 && bytes[n] == '\0');
    // The length is settled first, so the comparison never reads beyond the caller's text, which
    // need not end in NUL.
    if (same_length && std::memcmp(bytes, e.text, n) == 0) return e.id;
  }
  return ShaderProgramId::kNone;
}

bool IsPixelProgram(ShaderProgramId id) {
  const ProgramEntry* e = Find(id);
  // Pixel shader versions carry 0xFFFF in the high word, vertex shader versions 0xFFFE.
  return e != nullptr && (e->version & 0xFFFF0000u) == 0xFFFF0000u;
}

std::vector<DWORD> ShaderProgramTokens(ShaderProgramId id) {
  const ProgramEntry* e = Find(id);
  if (e == nullptr) return {};
  // The comment token becomes 0x0002FFFE: two words follow it, the marker and the id. An id
  // without an entry gives an empty vector instead.
  return {e->version, (2u << 16) | kCommentToken, kMagic, static_cast<DWORD>(id), kEndToken};
}

ShaderProgramId ShaderProgramFromTokens(const DWORD* tokens) {
  if (tokens == nullptr) return ShaderProgramId::kNone;
  if (tokens[0] != D3DVS_VERSION(1, 0) && tokens[0] != D3DPS_VERSION(1, 0) && tokens[0] != D3DPS_VERSION(1, 4))
    return ShaderProgramId::kNone;
  // The order of these tests limits the reading. Only a comment of exactly two words lets the
  // marker be read, and only the right marker lets the word after the comment be read.
  if (tokens[1] != ((2u << 16) | kCommentToken) || tokens[2] != kMagic || tokens[4] != kEndToken)
    return ShaderProgramId::kNone;
  const ProgramEntry* e = Find(static_cast<ShaderProgramId>(tokens[3]));
  // The id must also belong to the version in front: a pixel program's id behind a vertex version
  // gives kNone.
  if (e == nullptr || e->version != tokens[0]) return ShaderProgramId::kNone;
  return e->id;
}

}  // namespace platform
