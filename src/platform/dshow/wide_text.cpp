/*
 * Converts strings between UTF-8 and UTF-16 one code point at a time, carrying on past malformed
 * input instead of failing.
 */
#include "platform/dshow/dshow.h"

#include "platform/win32/utf8.h"

namespace platform::dshow {

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    char32_t cp = 0xFFFD;
    const int len = DecodeUtf8Char(utf8.data() + i, n - i, &cp);
    // A length of zero or less still advances one byte, so the loop always ends.
    i += len > 0 ? static_cast<std::size_t>(len) : 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its low ten bits 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner is not a character, so the replacement character goes out.
      cp = 0xFFFD;
    }
    AppendUtf8(&out, cp);
  }
  return out;
}

}  // namespace platform::dshow
