/*
 * Converts text between CP932 and UTF-8, changes ASCII case inside CP932 text, and decodes single
 * characters from a table. Convert puts '?' where a sequence cannot be converted, while the Exact
 * functions use a per-thread ExactConverter and fail on the first bad sequence. DecodeShiftJisChar
 * reads Table, which is filled through iconv on first use and constant afterwards, so threads
 * share it without a lock.
 */
#include "platform/win32/shift_jis.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A trail byte can have the value of an ASCII letter, so a lead byte takes its trail past the
// change. In 0x83 0x41 the second byte equals 'A'; lowering it to 0x61 would make another
// character.
template <typename F>
std::string ChangeAsciiCase(std::string text, F change) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsShiftJisLead(static_cast<unsigned char>(text[i])))
      ++i;
    else
      text[i] = change(text[i]);
  }
  return text;
}

// When iconv cannot open the pair of encodings, the input comes back unchanged. On a bad sequence
// iconv stops with src at its start, so the text before it is already in out and the loop resumes
// behind the '?'.
std::string Convert(const char* to, const char* from, const std::string& in, std::size_t bad_step) {
  if (in.empty()) return std::string();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // resize may move the buffer, so the write position is kept as an offset and dst is rebuilt
      // from it.
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // Invalid or cut-off sequence: mark it and step over it.
    if (dst_left == 0) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    --dst_left;
    std::size_t step = bad_step < src_left ? bad_step : src_left;
    if (errno == EILSEQ && from[0] == 'C' && static_cast<unsigned char>(*src) < 0x80) step = 1;
    src += step;
    src_left -= step;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

// One converter per thread and direction: iconv handles are not shareable,
// and opening one per call is slow on the file layer's paths.
class ExactConverter {
 public:
  ExactConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~ExactConverter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  ExactConverter(const ExactConverter&) = delete;
  ExactConverter& operator=(const ExactConverter&) = delete;

  bool Convert(const std::string& in, std::string* out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    // Returns the reused handle to its initial state, whatever an earlier failed call left in it.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string result(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = result.data();
    std::size_t dstLeft = result.size();
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    result.resize(result.size() - dstLeft);
    *out = std::move(result);
    return true;
  }

 private:
  iconv_t cd_;
};

// Every single byte and every lead/trail pair decoded once, so that drawing
// text never calls iconv.
struct DecodeTable {
  char32_t single[256] = {};
  // [lead 0..255][trail 0..255]; only lead bytes are filled.
  std::vector<char32_t> pairs = std::vector<char32_t>(256 * 256, 0);
};

// n is 1 or 2, the size of in. The result counts only when all input is consumed and exactly one
// four-byte code point is written; anything else gives 0, the table's mark for no character.
char32_t ConvertOne(iconv_t cd, const char* bytes, std::size_t n) {
  char in[2];
  std::memcpy(in, bytes, n);
  char* in_ptr = in;
  std::size_t in_left = n;
  char32_t out = 0;
  char* out_ptr = reinterpret_cast<char*>(&out);
  std::size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
      out_left != 0)
    return 0;
  return out;
}

const DecodeTable& Table() {
  // Built once, under the language's guard for static initialisation, and never freed, so it stays
  // usable while static destructors run.
  static const DecodeTable* table = [] {
    auto* t = new DecodeTable;
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      for (int c = 0x20; c < 0x7F; ++c) t->single[c] = static_cast<char32_t>(c);
      return t;
    }
    for (int c = 1; c < 256; ++c) {
      if (IsShiftJisLead(static_cast<unsigned char>(c))) continue;
      const char b = static_cast<char>(c);
      t->single[c] = ConvertOne(cd, &b, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsShiftJisLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        // Lead 0x83 with trail 0x41 lands at 131 * 256 + 65 = 33601.
        t->pairs[lead * 256 + trail] = ConvertOne(cd, b, 2);
      }
    }
    iconv_close(cd);
    return t;
  }();
  return *table;
}

}  // namespace

std::string ShiftJisToLowerAscii(std::string text) {
  return ChangeAsciiCase(std::move(text), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

std::string ShiftJisToUpperAscii(std::string text) {
  return ChangeAsciiCase(std::move(text), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

std::string ShiftJisToUtf8(const std::string& sjis) { return Convert("UTF-8", "CP932", sjis, 1); }
std::string Utf8ToShiftJis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8, 1); }

bool ShiftJisToUtf8Exact(const std::string& sjis, std::string* utf8) {
  // ASCII bytes mean the same in both encodings, so such text needs no iconv handle and succeeds
  // even when none could be opened.
  if (IsAscii(sjis)) {
    *utf8 = sjis;
    return true;
  }
  thread_local ExactConverter conv("UTF-8", "CP932");
  return conv.Convert(sjis, utf8);
}

bool Utf8ToShiftJisExact(const std::string& utf8, std::string* sjis) {
  if (IsAscii(utf8)) {
    *sjis = utf8;
    return true;
  }
  thread_local ExactConverter conv("CP932", "UTF-8");
  return conv.Convert(utf8, sjis);
}

// length must be at least 1, as text[0] is read unchecked. Returns the bytes to advance: 2 for a
// lead with a byte after it, even if the pair has no character (code point 0), and 1 otherwise,
// including a lead cut off at the end, which also gives 0.
int DecodeShiftJisChar(const char* text, int length, char32_t* codePoint) {
  const DecodeTable& t = Table();
  const auto c = static_cast<unsigned char>(text[0]);
  if (IsShiftJisLead(c) && length >= 2) {
    *codePoint = t.pairs[c * 256 + static_cast<unsigned char>(text[1])];
    return 2;
  }
  *codePoint = IsShiftJisLead(c) ? 0 : t.single[c];
  if (c == 0) *codePoint = 0;
  return 1;
}

}  // namespace platform
