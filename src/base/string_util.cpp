/*
 * Converts, formats, rewrites and compares byte strings without keeping any state between calls.
 * The functions that change separators or drop bytes walk the text from its start, because only
 * such a walk can tell a second byte from a character of its own. The letter-case functions leave
 * that walk to the platform layer. NearestName compares plain bytes and ranks its candidates with
 * a weighted edit distance.
 */
#include "base/string_util.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base {
namespace {

// Calls f(index) for every single-byte character; lead bytes skip their partner.
template <typename F>
void ForEachSingleByte(const std::string& text, F f) {
  // A lead byte at the very end moves i past the size, which simply ends the loop.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(text[i])))
      ++i;
    else
      f(i);
  }
}

std::string ReplaceSingleByte(std::string text, char from, char to) {
  ForEachSingleByte(text, [&](std::size_t i) {
    if (text[i] == from) text[i] = to;
  });
  return text;
}

}  // namespace

bool IsSjisLeadByte(unsigned char c) { return platform::IsShiftJisLead(c); }

// Text after the number is ignored: "12abc" gives 12.
int StringToInt(const std::string& text) {
  int value = 0;
  if (text.empty() || std::sscanf(text.c_str(), "%d", &value) != 1) return 0;
  return value;
}

float StringToFloat(const std::string& text) {
  float value = 0.0f;
  if (text.empty() || std::sscanf(text.c_str(), "%f", &value) != 1) return 0.0f;
  return value;
}

std::string IntToString(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

std::string FormatString(const char* format, ...) {
  char buf[4100];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // Longer output is cut to the buffer, not refused; only a formatting error gives an empty
  // string. Just one line feed goes: "a\n\n" becomes "a\n".
  std::string text(buf);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string ToLowerSjis(const std::string& text) { return platform::ShiftJisToLowerAscii(text); }

std::string ToUpperSjis(const std::string& text) { return platform::ShiftJisToUpperAscii(text); }

std::string ToBackslash(const std::string& text) { return ReplaceSingleByte(text, '/', '\\'); }

std::string ToSlash(const std::string& text) { return ReplaceSingleByte(text, '\\', '/'); }

std::string CollapseBackslashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool previous_backslash = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSjisLeadByte(static_cast<unsigned char>(c))) {
      out += c;
      if (i + 1 < text.size()) out += text[++i];
      // The second byte may itself be 0x5C. Clearing the flag keeps a real separator that follows
      // such a character.
      previous_backslash = false;
      continue;
    }
    // The first two bytes may both be backslashes: "\\server\share".
    if (c == '\\' && previous_backslash && out.size() >= 2) continue;
    out += c;
    previous_backslash = c == '\\';
  }
  return out;
}

std::string RemoveCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSjisLeadByte(static_cast<unsigned char>(c))) {
      out += c;
      if (i + 1 < text.size()) out += text[++i];
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// substr shortens its count to what is there, so a text under three bytes just compares unequal.
std::size_t ByteOrderMarkLength(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

namespace {

// Edit distance with two rows: row[j] is the cost of turning the first i - 1 bytes of a into the
// first j bytes of b, and next is the same for i bytes. "Foo" to "foo" costs 1, "colr" to "color"
// costs 2.
int NameDistance(const std::string& a, const std::string& b) {
  std::vector<int> row(b.size() + 1), next(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j) * 2;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    next[0] = static_cast<int>(i) * 2;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const unsigned char x = static_cast<unsigned char>(a[i - 1]), y = static_cast<unsigned char>(b[j - 1]);
      const int change = x == y ? 0 : std::tolower(x) == std::tolower(y) ? 1 : 2;
      next[j] = std::min({row[j - 1] + change, row[j] + 2, next[j - 1] + 2});
    }
    std::swap(row, next);
  }
  // The swap has put the last finished row here; for an empty a it is still the starting row.
  return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& text, const std::vector<std::string>& names) {
  // The names are short: a longer text is compared by its first 64 bytes, so
  // that a text of any length costs the same.
  const std::string head = text.substr(0, 64);
  std::string best;
  int bestDistance = 0;
  for (const std::string& name : names) {
    const int d = NameDistance(head, name);
    // The strict comparison lets the earlier name win a tie.
    if (best.empty() || d < bestDistance) best = name, bestDistance = d;
  }
  return best;
}

}  // namespace VeskGameSDK4th::Base
