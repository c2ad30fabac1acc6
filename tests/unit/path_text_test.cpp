// Separator scans over code page 950 text: trail bytes 0x5C and 0x2F are never separators.
#include "common/path_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 功 is A5 5C and 許 is B3 5C in code page 950; 一 is A4 40.
const std::string Gong = "\xA5\x5C";
const std::string Xu = "\xB3\x5C";

// In "C:\", Gong, "\x" the bytes 0x5C stand at offsets 2, 4 and 5. Offset 4 is the second half of
// Gong, so the answer is 5; without the tail "\x" it is 2.
TEST(PathText, LastSeparatorStepsOverDoubleByteTrailBytes) {
    struct Case {
        std::string text;
        long lastBackslash; // offset, or -1
    } cases[] = {
        {"C:\\dir\\file", 6}, {"C:\\" + Gong, 2}, {"C:\\" + Gong + "\\x", 5},
        {Xu + Gong, -1},      {"", -1},           {"\\", 0},
        {"a" + Gong, -1},
    };
    for (const auto& c : cases) {
        const char* sep = FindLastSeparator(c.text.c_str(), Separators::Backslash);
        long at = sep ? static_cast<long>(sep - c.text.c_str()) : -1;
        EXPECT_EQ(at, c.lastBackslash) << "text of " << c.text.size() << " bytes";
    }
}

// The byte 0x2F stands at offsets 1 and 3, and the one at 3 belongs to the character begun by
// 0xA4.
TEST(PathText, SlashTrailBytesAreNotSeparatorsEither) {
    std::string text = "a/\xA4\x2F"; // second character is a double-byte one ending in 0x2F
    const char* sep = FindLastSeparator(text.c_str(), Separators::BackslashOrSlash);
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep - text.c_str(), 1);
}

TEST(PathText, EndsWithSeparatorIgnoresTrailByte) {
    EXPECT_FALSE(EndsWithSeparator(("C:\\Apps\\" + Gong).c_str(), Separators::Backslash));
    EXPECT_TRUE(EndsWithSeparator(("C:\\" + Gong + "\\").c_str(), Separators::Backslash));
    EXPECT_FALSE(EndsWithSeparator("", Separators::Backslash));
    EXPECT_TRUE(EndsWithSeparator("D:/", Separators::BackslashOrSlash));
    EXPECT_FALSE(EndsWithSeparator("D:/", Separators::Backslash));
}

// The return value is the length that remains: drive, colon, backslash, two bytes of Gong and a
// backslash make 6. With no separator the whole text goes and the result is 0.
TEST(PathText, CutAfterLastSeparatorKeepsFolderOfAFolderEndingInGong) {
    char path[260];
    std::strcpy(path, ("C:\\" + Gong + "\\setup.exe").c_str());
    EXPECT_EQ(CutAfterLastSeparator(path, Separators::Backslash), 6u);
    EXPECT_EQ(std::string(path), "C:\\" + Gong + "\\");

    std::strcpy(path, ("x" + Gong).c_str());
    EXPECT_EQ(CutAfterLastSeparator(path, Separators::Backslash), 0u);
    EXPECT_STREQ(path, "");
}

// The first call grows the text from 5 to 6 bytes; the second finds the separator in place,
// changes nothing and still reports success.
TEST(PathText, AppendBackslashAddsOneAfterGongAndRespectsCapacity) {
    char path[8];
    std::strcpy(path, ("C:\\" + Gong).c_str()); // 5 bytes
    EXPECT_TRUE(AppendBackslashIfMissing(path, sizeof path, Separators::Backslash));
    EXPECT_EQ(std::string(path), "C:\\" + Gong + "\\");
    EXPECT_TRUE(AppendBackslashIfMissing(path, sizeof path, Separators::Backslash));
    EXPECT_EQ(std::strlen(path), 6u);

    // Five characters and the terminator fill the array, so a backslash would need a seventh byte.
    // The call must fail and leave the text as it was.
    char full[6] = "abcde";
    EXPECT_FALSE(AppendBackslashIfMissing(full, sizeof full, Separators::Backslash));
    EXPECT_STREQ(full, "abcde");
}

// The replacement works in place and keeps the length, so swapping back must restore the original
// bytes, trail bytes included.
TEST(PathText, ReplaceSeparatorLeavesTrailBytesAlone) {
    std::string text = "docs\\" + Gong + "\\" + Xu;
    std::string expect = "docs/" + Gong + "/" + Xu;
    std::string buffer = text;
    ReplaceSeparator(buffer.data(), '\\', '/');
    EXPECT_EQ(buffer, expect);
    ReplaceSeparator(buffer.data(), '/', '\\');
    EXPECT_EQ(buffer, text);
}

// The lead byte is at offset 2 and the terminator at 3. Stepping two bytes as for a whole
// character would skip the terminator, so the lone lead byte counts as one character and the next
// position is 3.
TEST(PathText, LeadByteAtTheEndDoesNotRunPastTheTerminator) {
    std::string text = "ab\xA5"; // cut in the middle of a character
    EXPECT_EQ(LastChar(text.c_str()), text.c_str() + 2);
    EXPECT_EQ(NextChar(text.c_str() + 2), text.c_str() + 3);
    EXPECT_EQ(AfterLastSeparator(text.c_str(), Separators::Backslash), text.c_str());
}

} // namespace
