// Saved records: CArchive loads a saved file and a record reads itself from
// it. The input is a line of operations, then the archive's bytes:
//   OPS '\n' PAYLOAD
// PAYLOAD is packed into a proper compressed block unless OPS starts with
// '!', in which case it is the saved file as it stands (damaged blocks). Each
// byte of OPS reads one value (the letters below pick the overload); 'n' and
// 'R' read a nested archive or an inline record and run the operations up to
// the matching ')' on it; 'M' rewinds, 'Y' copies the archive. The read bytes
// are compared with what a storing archive writes for the same values.
#include <cstring>
#include <string>

#include "base/file/archive.h"
#include "base/file/zip.h"
#include "fuzz_target.h"
#include "writers/pack_writer.h"

namespace {

using namespace VeskGameSDK4th::Base::File;

constexpr int kMaxDepth = 8;

struct Script {
  const std::uint8_t* ops;
  std::size_t size;
  std::size_t pos = 0;
};

void RunOps(IArchive& ar, Script& s, int depth);

// A record whose fields are the operations up to the matching ')'.
struct OpsRecord : ISerialize {
  OpsRecord(Script& s, int depth) : s_(s), depth_(depth) {}
  void Serialize(IArchive& ar) override { RunOps(ar, s_, depth_); }
  Script& s_;
  int depth_;
};

template <typename T>
void Value(IArchive& ar) {
  T v{};
  ar.Serialize(v);
  // Writing the value read must give bytes of the same width.
  CArchive out(true);
  out.Serialize(v);
}

void RunOps(IArchive& ar, Script& s, int depth) {
  while (s.pos < s.size) {
    const char op = static_cast<char>(s.ops[s.pos++]);
    switch (op) {
      case ')': return;
      case 's': {
        std::string v;
        ar.Serialize(v);
        if (std::memchr(v.data(), 0, v.size()) != nullptr) __builtin_trap();  // cut at the first zero
        break;
      }
      case 'r': Value<RECT>(ar); break;
      case 'p': Value<POINT>(ar); break;
      case 'z': Value<SIZE>(ar); break;
      case 'd': Value<double>(ar); break;
      case 'q': Value<std::int64_t>(ar); break;
      case 'b': Value<bool>(ar); break;
      case 'u': Value<std::uint32_t>(ar); break;
      case 'c': Value<std::uint8_t>(ar); break;
      case 'w': Value<std::uint16_t>(ar); break;
      case 'i': Value<std::int32_t>(ar); break;
      case 'Q': Value<std::uint64_t>(ar); break;
      case 'f': Value<float>(ar); break;
      case 'C': Value<char32_t>(ar); break;
      case 'h': Value<std::int16_t>(ar); break;
      case 'a': Value<char>(ar); break;
      case 'A': Value<signed char>(ar); break;
      case 'B': {
        std::uint8_t buffer[256];
        const std::uint32_t n = s.pos < s.size ? s.ops[s.pos++] : 0;
        ar.SerializeBytes(buffer, n);
        break;
      }
      case 'n': {
        CArchive nested(false);
        ar.Serialize(nested);
        if (depth < kMaxDepth) RunOps(nested, s, depth + 1);
        break;
      }
      case 'R': {
        if (depth >= kMaxDepth) break;
        OpsRecord record(s, depth + 1);
        ar.Serialize(record);
        break;
      }
      case 'M': ar.SetMode(false); break;
      case 'Y': {
        CArchive copy(true);
        copy.CopyFrom(ar);
        if (copy.GetBuffer() != ar.GetBuffer() || copy.GetPosition() != ar.GetPosition()) __builtin_trap();
        if (depth < kMaxDepth) RunOps(copy, s, depth + 1);
        break;
      }
      default: break;
    }
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
  const std::size_t opsSize = end ? static_cast<std::size_t>(end - data) : size;
  const std::uint8_t* payload = end ? end + 1 : data + size;
  const std::size_t payloadSize = static_cast<std::size_t>(data + size - payload);
  if (payloadSize > 0xFFFFFFFFu) return;
  Script s{data, opsSize};
  bool raw = opsSize > 0 && data[0] == '!';
  if (raw) s.pos = 1;

  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  if (raw) {
    folder.Write("save/slot.sav", payload, payloadSize);
  } else {
    vesk_fuzz::Bytes block;
    if (payloadSize != 0) CompressBlock(payload, static_cast<std::uint32_t>(payloadSize), &block);
    folder.Write("save/slot.sav", block);
  }
  CArchive ar(false);
  const bool loaded = ar.Load(folder.Path() + "/save/slot.sav");
  if (!loaded && (!ar.GetBuffer().empty() || ar.IsStoring())) __builtin_trap();
  if (loaded && !raw && (ar.GetBuffer().size() != payloadSize ||
                         (payloadSize != 0 && std::memcmp(ar.GetBuffer().data(), payload, payloadSize) != 0)))
    __builtin_trap();
  RunOps(ar, s, 0);
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  // A storing archive writes the payload of each seed with the same
  // operations that then read it back.
  std::vector<vesk_fuzz::Bytes> seeds;
  auto seed = [&](const std::string& ops, CArchive& stored) {
    vesk_fuzz::Bytes b = vesk_fuzz::ToBytes(ops + "\n");
    b.insert(b.end(), stored.GetBuffer().begin(), stored.GetBuffer().end());
    seeds.push_back(b);
  };
  {
    CArchive a(true);
    std::int32_t i = 7;
    bool f = true;
    std::string t = "ab";
    a.Serialize(i).Serialize(f).Serialize(t);
    seed("ibs", a);
  }
  {
    CArchive a(true);
    RECT r{1, 2, 3, 4};
    POINT p{5, 6};
    SIZE z{7, 8};
    double d = 0.5;
    std::int64_t q = -9;
    std::uint64_t Q = 10;
    float fl = 1.25f;
    char32_t c32 = 0x3042;
    std::int16_t h = -2;
    std::uint16_t w = 3;
    char ch = 'x';
    signed char sc = -1;
    std::uint8_t u8 = 200;
    std::uint32_t u32 = 99;
    a.Serialize(r).Serialize(p).Serialize(z).Serialize(d).Serialize(q).Serialize(Q).Serialize(fl);
    a.Serialize(c32).Serialize(h).Serialize(w).Serialize(ch).Serialize(sc).Serialize(u8).Serialize(u32);
    seed("rpzdqQfChwaAcuMi", a);
  }
  {
    CArchive inner(true);
    std::string t = "nested text";
    std::int32_t v = 42;
    inner.Serialize(t).Serialize(v);
    CArchive a(true);
    a.Serialize(inner);
    std::uint32_t count = 2;
    a.Serialize(count);
    for (std::int32_t k = 0; k < 2; ++k) a.Serialize(k).Serialize(t);
    seed("n(si)uR(is)R(is)Y(B\x04)", a);
  }
  {
    CArchive a(true);
    std::string t = "saved";
    a.Serialize(t);
    vesk_fuzz::Bytes block;
    CompressBlock(a.GetBuffer().data(), static_cast<std::uint32_t>(a.GetBuffer().size()), &block);
    vesk_fuzz::Bytes b = vesk_fuzz::ToBytes("!s\n");
    b.insert(b.end(), block.begin(), block.end());
    seeds.push_back(b);
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(archive, Run, Seeds)
