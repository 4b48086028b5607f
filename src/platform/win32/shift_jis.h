// Shift-JIS (code page 932), the engine's text encoding: the one home of the
// lead-byte test, ASCII case folding and the conversions to and from UTF-8
// (iconv "CP932") used where text leaves the engine (window titles, message
// boxes, names on disk, glyphs). Nothing outside src/platform includes iconv.
#pragma once

#include <string>

namespace platform {

// First byte of a two-byte character: 0x81..0x9F and 0xE0..0xFC.
constexpr bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// ASCII letters changed case; the second byte of a two-byte character (which
// may look like a letter) is left alone.
std::string ShiftJisToLowerAscii(std::string text);
std::string ShiftJisToUpperAscii(std::string text);

// Bytes that do not convert become '?'; conversion never fails.
std::string ShiftJisToUtf8(const std::string& sjis);
std::string Utf8ToShiftJis(const std::string& utf8);

// Exact conversions: false (and *out untouched) when any byte does not
// convert. Pure ASCII is copied without calling iconv.
bool ShiftJisToUtf8Exact(const std::string& sjis, std::string* utf8);
bool Utf8ToShiftJisExact(const std::string& utf8, std::string* sjis);

// Decodes the character at text (length bytes available) into a Unicode code
// point (0 when it does not convert); returns the bytes it takes (1 or 2).
int DecodeShiftJisChar(const char* text, int length, char32_t* codePoint);

}  // namespace platform
