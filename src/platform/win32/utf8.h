// UTF-8, the encoding of text outside the engine (names on disk, the log,
// window and dialog text): walking it a character at a time. Its
// conversions to and from Shift-JIS are in shift_jis.h.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A byte that continues a multi-byte character (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The well-formed character at text (length bytes available): returns its
// bytes (1 to 4) and stores its code point when codePoint is given; returns 0
// when none starts there (a continuation byte, a lead byte cut short, an
// overlong form, a surrogate, a value past U+10FFFF).
int DecodeUtf8Char(const char* text, std::size_t length, char32_t* codePoint);

// The index after the character that starts at text[i], not checked: its
// first byte and the continuation bytes that follow it.
std::size_t NextUtf8Char(const std::string& text, std::size_t i);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void AppendUtf8(std::string* out, char32_t codePoint);

}  // namespace platform
