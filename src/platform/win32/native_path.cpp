#include "platform/win32/native_path.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = result.data();
  std::size_t dst_left = result.size();
  bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  result.resize(result.size() - dst_left);
  *out = std::move(result);
  return true;
}

}  // namespace

bool EnginePathToNative(const std::string& engine, std::string* native) {
  std::string s = engine;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLead(c))
      ++i;
    else if (c == '\\')
      s[i] = '/';
  }
  if (IsAscii(s)) {
    *native = std::move(s);
    return true;
  }
  return Convert("UTF-8", "CP932", s, native);
}

bool NativePathToEngine(const std::string& native, std::string* engine) {
  std::string s;
  if (IsAscii(native))
    s = native;
  else if (!Convert("CP932", "UTF-8", native, &s))
    return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLead(c))
      ++i;
    else if (c == '/')
      s[i] = '\\';
  }
  *engine = std::move(s);
  return true;
}

}  // namespace platform
