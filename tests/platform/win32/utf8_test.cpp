/*
 * Checks decoding, appending and stepping over UTF-8 characters, with refusals reported as length
 * 0.
 */
#include "platform/win32/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesWellFormedCharactersAndRefusesTheRest) {
  // The refused rows sit just outside the valid ranges: "\xE0\x9F\xBF" would encode U+07FF, which
  // fits in two bytes, and "\xF4\x90\x80\x80" would be U+110000.
  const struct {
    const char* what;
    std::string bytes;
    int length;  // 0: refused
    char32_t codePoint;
  } cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9x", 2, U'\u00E9'},
      {"three bytes", "\xE3\x81\x82", 3, U'\u3042'},
      {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"highest", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"continuation first", "\x80", 0, 0},
      {"overlong two", "\xC1\xBF", 0, 0},
      {"overlong three", "\xE0\x9F\xBF", 0, 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE3\x81", 0, 0},
      {"continuation missing", "\xE3\x41\x82", 0, 0},
  };
  for (const auto& c : cases) {
    // A marker value: a refused sequence must leave the output untouched.
    char32_t cp = 0xBAD;
    EXPECT_EQ(platform::DecodeUtf8Char(c.bytes.data(), c.bytes.size(), &cp), c.length) << c.what;
    EXPECT_EQ(cp, c.length > 0 ? c.codePoint : char32_t{0xBAD}) << c.what;
  }
  EXPECT_EQ(platform::DecodeUtf8Char("", 0, nullptr), 0);
}

TEST(Utf8, AppendsWhatDecodesBackAndStepsOverWholeCharacters) {
  std::string text;
  for (char32_t cp : {U'a', U'\u00E9', U'\u3042', U'\U0001F600'}) {
    // The new character starts here, so what follows this offset is exactly what was appended.
    const std::size_t at = text.size();
    platform::AppendUtf8(&text, cp);
    char32_t back = 0;
    EXPECT_EQ(platform::DecodeUtf8Char(text.data() + at, text.size() - at, &back),
              static_cast<int>(text.size() - at));
    EXPECT_EQ(back, cp);
  }
  EXPECT_EQ(text, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
  std::size_t i = 0;
  // Characters of 1, 2, 3 and 4 bytes end at 1, 3, 6 and 10; stepping from the end stays at 10.
  for (std::size_t next : {1u, 3u, 6u, 10u, 10u}) EXPECT_EQ(i = platform::NextUtf8Char(text, i), next);
}

}  // namespace
