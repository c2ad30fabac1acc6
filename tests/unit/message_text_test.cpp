// The message services at byte level: continuation chains, the 512-byte limit, the internal
// error boxes with their partial results, the three rotating result buffers, and
// ShowMessageId's formatting. Runs natively over the derived string table and on Win32 over
// LoadStringA and the real MessageBoxA.
//
// Besides setup.rc's strings the test program carries the limit strings of
// message_limits.rc.in (generated with exact lengths):
//   2001 "!" + 300 a, 2002 212 b      -> 512 bytes, accepted
//   2011 "!" + 300 a, 2012 213 b      -> 513 bytes, refused at 2012
//   2021 "!first piece", no 2022      -> continuation missing
//   2031 513 c                        -> one piece over the limit
//   2041 512 d                        -> one piece at the limit
//   2051 "!" + 512 g                  -> the mark counts: 513 bytes, refused at 2051
//   2061 quotes, backslashes, a tab and 一 written with the resource compiler's escapes
#include "driver/setup_state.h"
#include "tests/unit/box_capture.h"
#include "ui/message_text.h"
#include "ui/string_loader.h"
#include "ui/string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr unsigned IconError = 16;

std::string TableText(int id) {
    for (size_t i = 0; i < StringTableCount; ++i) {
        if (StringTable[i].Id == id) return std::string(StringTable[i].Text, StringTable[i].Length);
    }
    ADD_FAILURE() << "string " << id << " is not in the table";
    return "";
}

class MessageText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
#ifdef _WIN32
        InstanceHandle = GetModuleHandleA(nullptr);
#endif
        LoadStringText(1021, SetupTitle, sizeof SetupTitle);
    }

    // The one internal-error box a call should have shown: text, no caption, no owner.
    static void ExpectInternalError(const BoxCapture& capture, const std::string& text) {
        auto boxes = capture.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << text;
        EXPECT_EQ(boxes[0].Text, text);
        EXPECT_EQ(boxes[0].Owner, nullptr);
        if (CaptureSeesFlags()) {
            EXPECT_FALSE(boxes[0].HasCaption);
            EXPECT_EQ(boxes[0].Flags, IconError);
        } else {
            EXPECT_NE(boxes[0].Caption, SetupTitle); // the platform's default caption
        }
    }
};

TEST_F(MessageText, ChainsJoinTheirPiecesWithoutTheMarks) {
    struct {
        int first;
        int last;
        size_t bytes;
    } chains[] = {{1039, 1042, 269}, {1044, 1045, 233}, {1046, 1048, 164}};
    for (const auto& c : chains) {
        std::string expected;
        for (int id = c.first; id <= c.last; ++id) {
            std::string piece = TableText(id);
            expected += id < c.last ? piece.substr(1) : piece;
        }
        BoxCapture capture;
        std::string text = LoadMessage(c.first);
        EXPECT_EQ(text.size(), c.bytes) << c.first;
        EXPECT_EQ(text, expected) << c.first;
        EXPECT_EQ(text.find(ContinuationMark), std::string::npos) << c.first;
        EXPECT_TRUE(capture.Boxes().empty()) << c.first;
    }
}

TEST_F(MessageText, PlainTextComesBackWhole) {
    BoxCapture capture;
    EXPECT_EQ(std::string(LoadMessage(1052)), TableText(1052));
    EXPECT_EQ(std::string(LoadMessage(1055)), TableText(1055));
    EXPECT_TRUE(capture.Boxes().empty());
}

TEST_F(MessageText, LimitOf512BytesCountsEveryPieceAndTheMark) {
    struct {
        int id;
        std::string result;
        const char* error; // nullptr: no box
    } cases[] = {
        {2001, std::string(300, 'a') + std::string(212, 'b'), nullptr},
        {2011, std::string(300, 'a'), "Internal error: string resource too long: 2012"},
        {2031, "", "Internal error: string resource too long: 2031"},
        {2041, std::string(512, 'd'), nullptr},
        {2051, "", "Internal error: string resource too long: 2051"},
    };
    for (const auto& c : cases) {
        BoxCapture capture;
        std::string text = LoadMessage(c.id);
        EXPECT_EQ(text, c.result) << c.id;
        if (c.error != nullptr) {
            ExpectInternalError(capture, c.error);
        } else {
            EXPECT_TRUE(capture.Boxes().empty()) << c.id;
        }
    }
}

TEST_F(MessageText, MissingStringsGiveAnErrorBoxAndThePartialText) {
    {
        BoxCapture capture;
        EXPECT_STREQ(LoadMessage(2021), "first piece");
        ExpectInternalError(capture, "Internal error: string resource not found: 2022");
    }
    {
        BoxCapture capture;
        EXPECT_STREQ(LoadMessage(9999), "");
        ExpectInternalError(capture, "Internal error: string resource not found: 9999");
    }
}

TEST_F(MessageText, EscapesReadAsTheResourceCompilerReadsThem) {
    // A doubled quote is one quote, \\ one backslash, \t a tab; 一 is A4 40 in code page 950.
    EXPECT_STREQ(LoadMessage(2061), "say \"hi\" \\ C:\\dir\t\xA4\x40");
}

TEST_F(MessageText, ResultsRotateThroughThreeBuffers) {
    const char* first = LoadMessage(1052);
    const char* second = LoadMessage(1032);
    const char* third = LoadMessage(1035);
    // The two results after a call leave it intact.
    EXPECT_EQ(std::string(first), TableText(1052));
    EXPECT_EQ(std::string(second), TableText(1032));
    EXPECT_EQ(std::string(third), TableText(1035));
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    const char* fourth = LoadMessage(1034);
    EXPECT_EQ(fourth, first);
    EXPECT_EQ(std::string(first), TableText(1034));
    EXPECT_EQ(std::string(second), TableText(1032));
    EXPECT_EQ(std::string(third), TableText(1035));
}

TEST_F(MessageText, ShowMessageIdFormatsUnderTheSetupTitle) {
    std::string format = TableText(1013);
    size_t at = format.find("%s");
    ASSERT_NE(at, std::string::npos);
    std::string expected = format.substr(0, at) + "README.TXT" + format.substr(at + 2);

    BoxCapture capture(1);
    MessageOwner owner = nullptr;
#ifndef _WIN32
    int dummy = 0;
    owner = &dummy; // natively any value shows that the owner is handed on
#endif
    EXPECT_EQ(ShowMessageId(owner, 1013, IconError, "README.TXT"), 1);
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, expected);
    EXPECT_EQ(boxes[0].Caption, std::string(SetupTitle));
    EXPECT_EQ(std::string(SetupTitle), TableText(1021));
    EXPECT_EQ(boxes[0].Owner, owner);
    if (CaptureSeesFlags()) {
        EXPECT_EQ(boxes[0].Flags, IconError);
    }
}

TEST_F(MessageText, ShowMessageIdIgnoresUnusedArgumentsAndReturnsTheAnswer) {
    constexpr int Retry = 4;
    BoxCapture capture(Retry);
    EXPECT_EQ(ShowMessageId(nullptr, 1025, 5 | IconError, ""), Retry);
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, TableText(1025));
    if (CaptureSeesFlags()) {
        EXPECT_EQ(boxes[0].Flags, 21u);
    }
}

TEST_F(MessageText, ShowMessageIdOfAMissingIdShowsAnEmptyText) {
    BoxCapture capture;
    ShowMessageId(nullptr, 9998, 0, "unused");
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "");
}

TEST_F(MessageText, LongFolderInMessage1051IsCutToTheTextBuffer) {
    // 400 bytes of folder name, 功 among them, make the text far longer than 515 bytes.
    std::string folder = "C:\\";
    while (folder.size() < 400)
        folder += "\xA5\x5C"
                  "dir\\";
    std::string format = TableText(1051);
    size_t at = format.find("%s");
    ASSERT_NE(at, std::string::npos);
    std::string whole = format.substr(0, at) + folder + format.substr(at + 2);
    ASSERT_GT(whole.size(), 515u);

    BoxCapture capture;
    ShowMessageId(nullptr, 1051, 4 | 32, folder.c_str());
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& shown = boxes[0].Text;
    EXPECT_LE(shown.size(), 515u);
    EXPECT_GE(shown.size(), 514u); // cut at the last whole character, not earlier
    EXPECT_EQ(whole.compare(0, shown.size(), shown), 0);
}

TEST(StringTable, TextsAreTheCodePage950BytesOfSetupRc) {
    // 1021 "Corvex 安裝程式": 安 A6 77, 裝 B8 CB, 程 B5 7B, 式 A6 A1 in Big5.
    EXPECT_EQ(TableText(1021), "Corvex \xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1");
    EXPECT_EQ(TableText(1021).size(), 15u);
    // 1052 "Corvex 無法在此版本的 Windows 底下安裝": 11 characters of two bytes.
    EXPECT_EQ(TableText(1052).size(), 7u + 7u * 2 + 9u + 4u * 2);
    // Line breaks are single line feeds; tabs stay tabs.
    EXPECT_EQ(TableText(1041), "!\xB1\x7A\xB7\x51\xAD\x6E\xC4\x7E\xC4\xF2\xB6\xDC?\n\n");
    EXPECT_EQ(TableText(1040).substr(0, 4), "!\t1)");
    for (size_t i = 0; i < StringTableCount; ++i) {
        EXPECT_EQ(std::strchr(StringTable[i].Text, '\r'), nullptr) << StringTable[i].Id;
        EXPECT_EQ(std::strlen(StringTable[i].Text), StringTable[i].Length) << StringTable[i].Id;
    }
}

TEST(StringTable, EveryIdOfTheSetupIsPresent) {
    const int ids[] = {1004, 1005, 1006, 1013, 1016, 1017, 1018, 1019, 1021, 1023, 1024, 1025, 1029,
                       1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042,
                       1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055};
    for (int id : ids) {
        char text[520];
        EXPECT_GT(LoadStringText(id, text, sizeof text), 0) << id;
    }
    // Only the chain pieces start with the mark.
    for (size_t i = 0; i < StringTableCount; ++i) {
        const auto& e = StringTable[i];
        if (e.Id >= 2000) continue; // the limit strings of this test
        bool piece = (e.Id >= 1039 && e.Id <= 1041) || e.Id == 1044 || e.Id == 1046 || e.Id == 1047;
        EXPECT_EQ(e.Text[0] == ContinuationMark, piece) << e.Id;
    }
}

} // namespace
