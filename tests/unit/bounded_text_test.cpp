// Bounded copies and formatting: always terminated, cut at whole characters.
#include "common/bounded_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks that CopyText, AppendText and FormatText stay within the given size, terminator included,
// and return false when text was cut.
TEST(BoundedText, CopyCutsAtCapacityAndReportsIt) {
    char buffer[6];
    EXPECT_TRUE(CopyText(buffer, sizeof buffer, "abcde"));
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_FALSE(CopyText(buffer, sizeof buffer, "abcdef"));
    EXPECT_STREQ(buffer, "abcde");
}

TEST(BoundedText, CutNeverSplitsADoubleByteCharacter) {
    char buffer[5];
    // "ab" then 功 (A5 5C) then 許 (B3 5C): 6 bytes, 4 fit, the last character would be split.
    EXPECT_FALSE(CopyText(buffer, sizeof buffer, "ab\xA5\x5C\xB3\x5C"));
    EXPECT_STREQ(buffer, "ab\xA5\x5C");
    // Four bytes fit, but the fourth would be the lone lead byte A5, so the cut falls back to
    // three.
    EXPECT_FALSE(CopyText(buffer, sizeof buffer, "abc\xA5\x5C"));
    EXPECT_STREQ(buffer, "abc");
}

TEST(BoundedText, AppendKeepsExistingTextAndTerminates) {
    char buffer[8] = "C:\\";
    EXPECT_TRUE(AppendText(buffer, sizeof buffer, "abc"));
    EXPECT_STREQ(buffer, "C:\\abc");
    // Seven characters fit beside the terminator and six are in use, so just the x is added.
    EXPECT_FALSE(AppendText(buffer, sizeof buffer, "xyz"));
    EXPECT_STREQ(buffer, "C:\\abcx");
}

TEST(BoundedText, FormatIsBoundedToTheDestination) {
    char small[10];
    // The full text "abcdefgh-42" has 11 characters; 9 fit.
    EXPECT_FALSE(FormatText(small, sizeof small, "%s-%d", "abcdefgh", 42));
    EXPECT_STREQ(small, "abcdefgh-");
    char big[64];
    EXPECT_TRUE(FormatText(big, sizeof big, "%08lx|%s", 0xCBF43926ul, "ok"));
    EXPECT_STREQ(big, "cbf43926|ok");
}

TEST(BoundedText, FormatOfMoreThanTheFormatterWritesIsCutAndReportedAsCut) {
    std::string longText(2000, 'x');
    static char out[2048];
    // 2000 characters would fit in 2048 bytes, so this cut comes from FormatLimit and not from the
    // destination.
    EXPECT_FALSE(FormatText(out, sizeof out, "%s", longText.c_str()));
    EXPECT_EQ(std::strlen(out), FormatLimit);
    std::string fits(FormatLimit - 1, 'y');
    EXPECT_TRUE(FormatText(out, sizeof out, "%s", fits.c_str()));
    EXPECT_EQ(std::strlen(out), FormatLimit - 1);
}

} // namespace
