#include "base/string_util.h"

#include <gtest/gtest.h>

using namespace VeskGameSDK4th::Base;

namespace {

TEST(StringUtil, LeadBytesAreExactlyTheTwoRanges) {
  const struct {
    unsigned char byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x5C, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
               {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
  for (const auto& c : cases) EXPECT_EQ(IsSjisLeadByte(c.byte), c.lead) << std::hex << int(c.byte);
}

TEST(StringUtil, NumbersFromText) {
  EXPECT_EQ(StringToInt(""), 0);
  EXPECT_EQ(StringToInt("  -42xyz"), -42);
  EXPECT_EQ(StringToInt("abc"), 0);
  EXPECT_EQ(StringToFloat(""), 0.0f);
  EXPECT_EQ(StringToFloat("2.5e1"), 25.0f);
  EXPECT_EQ(StringToFloat("x1"), 0.0f);
  EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
}

TEST(StringUtil, FormatDropsOneFinalLineFeedAndStaysBounded) {
  EXPECT_EQ(FormatString("%s\\save%03d.sav\n", "dir", 7), "dir\\save007.sav");
  EXPECT_EQ(FormatString("a\n\n"), "a\n");
  EXPECT_EQ(FormatString("%s", std::string(10000, 'x').c_str()).size(), 4099u);
}

// "表" is 0x95 0x5C and "ソ" is 0x83 0x5C: their second byte is a backslash.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(StringUtil, CaseAndSeparatorsLeaveSecondBytesAlone) {
  // 0x82 0x60 is a full-width "Ａ": its second byte is not a letter to change.
  EXPECT_EQ(ToLowerSjis("AbC\x82\x60Z"), "abc\x82\x60z");
  EXPECT_EQ(ToUpperSjis("aBc\x82\x81z"), "ABC\x82\x81Z");
  EXPECT_EQ(ToSlash("a\\" + kHyo + "\\b"), "a/" + kHyo + "/b");
  EXPECT_EQ(ToBackslash("a/" + kSo + "/b"), "a\\" + kSo + "\\b");
  // A lead byte at the very end has no partner and is kept as it is.
  EXPECT_EQ(ToSlash("a\\\x95"), "a/\x95");
}

TEST(StringUtil, CollapseBackslashesKeepsOnlyTheNetworkPair) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\a\\\\b", "C:\\a\\b"},
      {"C:\\a\\\\\\b", "C:\\a\\b"},            // a run of three becomes one
      {"C:\\a\\\\\\\\\\b\\\\", "C:\\a\\b\\"},  // any run, also at the end
      {"\\\\server\\\\share", "\\\\server\\share"},
      {"\\\\\\\\server", "\\\\server"},
      {"\\", "\\"},
      {kHyo + "\\x", kHyo + "\\x"},              // the second byte is no backslash
      {"a\\" + kSo + "\\\\b", "a\\" + kSo + "\\b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CollapseBackslashes(c.in), c.out) << c.in;
}

TEST(StringUtil, RemoveCarriageReturnsRemovesEveryOne) {
  EXPECT_EQ(RemoveCarriageReturns("a\r\nb\r\r\nc\r"), "a\nb\nc");
  EXPECT_EQ(RemoveCarriageReturns("\r\r\r"), "");
  EXPECT_EQ(RemoveCarriageReturns(kHyo + "\r\n"), kHyo + "\n");
  EXPECT_EQ(RemoveCarriageReturns("x\x95"), "x\x95");
}

}  // namespace
