// Byte-string helpers shared by the whole program. Text is Shift-JIS: every
// function that looks at single characters steps over the second byte of a
// two-byte character, so a second byte equal to '\' (0x5C), '/' or a letter is
// never changed or taken for a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace VeskGameSDK4th::Base {

// 0x81..0x9F and 0xE0..0xFC.
bool IsSjisLeadByte(unsigned char c);

// Empty text, or text that does not start with a number, gives 0.
int StringToInt(const std::string& text);
float StringToFloat(const std::string& text);
std::string IntToString(int value);
// printf-style, at most 4099 bytes; one line feed at the very end is dropped.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string ToLowerSjis(const std::string& text);
std::string ToUpperSjis(const std::string& text);
std::string ToBackslash(const std::string& text);
std::string ToSlash(const std::string& text);
// Every run of backslashes becomes one; a leading pair (a network name) stays.
std::string CollapseBackslashes(const std::string& text);
// Every carriage return goes.
std::string RemoveCarriageReturns(const std::string& text);
// 3 when the text begins with a UTF-8 byte-order mark (what many editors
// write first), else 0. As Shift-JIS those bytes are no character in use.
std::size_t ByteOrderMarkLength(std::string_view text);

// Of the names, the one nearest to a misspelt text, for a maker's hint: edit
// distance with a change of letter case costing 1 and any other edit 2; on a
// tie the earliest name. Empty for no names.
std::string NearestName(const std::string& text, const std::vector<std::string>& names);

}  // namespace VeskGameSDK4th::Base
