#include "platform/win32/shift_jis.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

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

}  // namespace

std::string ShiftJisToUtf8(const std::string& sjis) { return Convert("UTF-8", "CP932", sjis, 1); }
std::string Utf8ToShiftJis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8, 1); }

}  // namespace platform
