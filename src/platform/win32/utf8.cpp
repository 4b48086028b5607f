/*
 * Decodes, steps over and appends single UTF-8 characters, keeping no state between calls.
 * DecodeUtf8Char validates fully and NextUtf8Char looks only at continuation bits, so the two can
 * step differently over malformed text.
 */
#include "platform/win32/utf8.h"

namespace platform {

int DecodeUtf8Char(const char* text, std::size_t length, char32_t* codePoint) {
  if (length == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char c = s[0];
  if (c < 0x80) {
    if (codePoint != nullptr) *codePoint = c;
    return 1;
  }
  // 0x80..0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and leads
  // above 0xF4 pass U+10FFFF.
  if (c < 0xC2 || c > 0xF4) return 0;
  const std::size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (n > length) return 0;
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07. For E3 81 82, v goes 0x3, 0xC1,
  // 0x3042.
  char32_t v = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if (!IsUtf8Continuation(s[k])) return 0;
    v = (v << 6) | (s[k] & 0x3F);
  }
  // Smallest value that needs n bytes; E0 80 80 decodes to 0, below 0x800, and is refused.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  if (codePoint != nullptr) *codePoint = v;
  return static_cast<int>(n);
}

std::size_t NextUtf8Char(const std::string& text, std::size_t i) {
  if (i >= text.size()) return i;
  // Steps at least one byte, so a loop over malformed text still ends.
  ++i;
  while (i < text.size() && IsUtf8Continuation(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace platform
