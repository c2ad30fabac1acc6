// The engine with the real Win32 host under Wine: its error box as MessageBoxA shows it (owner,
// text, one OK button), and the progress messages as a real progress window receives them,
// including a cancel through the reply to PDM_PROGRESS and through CancelRequested.
#include "tests/robot/robot.h"
#include "tests/unit/engine_test_support.h"
#include "ui/message_numbers.h"
#include "ui/pump_messages.h"

#include <windows.h>

namespace {

// Runs the engine against a real window and real files, and checks the messages the window gets,
// the error box and the files left behind. ProgressProc notes names and figures in the ProgressLog
// that Log points at, and can answer one figure with a cancel. It uses Log unchecked for those two
// messages, so SetUp sets Log before a run starts and TearDown clears it only after the window is
// gone. The read-only test goes through a TestHost instead, which records the box without showing
// it.
struct ProgressLog {
    std::vector<std::string> names;
    std::vector<unsigned> figures;
    int cancelAtFigure = -1; // answer "cancelled" to this PDM_PROGRESS (0-based); -1 never
    bool viaCancelRequested = false;
    std::string archive;          // tried for writing at the first figure, when set
    bool archiveWritable = false; // that open succeeded
};

ProgressLog* Log = nullptr;

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PDM_SETFILE) {
        // Copied into a string at once, so the log does not depend on how long the sender keeps
        // its buffer.
        Log->names.push_back(reinterpret_cast<const char*>(lParam));
        return TRUE;
    }
    if (message == PDM_PROGRESS) {
        Log->figures.push_back(static_cast<unsigned>(wParam));
        if (!Log->archive.empty() && Log->figures.size() == 1) {
            // Sharing both reading and writing means this open does not itself object to a handle
            // the engine holds; a refusal then comes from the sharing that handle allows.
            HANDLE h =
                CreateFileA(Log->archive.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            Log->archiveWritable = h != INVALID_HANDLE_VALUE;
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        // The figure just stored has index size minus one, so cancelAtFigure 3 matches the fourth.
        // An index is never -1, so that value never cancels.
        bool cancel = static_cast<int>(Log->figures.size()) - 1 == Log->cancelAtFigure;
        if (cancel && Log->viaCancelRequested) {
            // The reply stays 0 here, so only the flag can stop the run.
            CancelRequested = 1;
            return 0;
        }
        return cancel ? 1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class Win32Host : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WNDCLASSA cls = {};
        cls.lpfnWndProc = ProgressProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "CxEngineTestProgress";
        // The class outlives the test, so in later tests of the same process this call fails and
        // the class already registered is used. The window check below is the one that matters.
        RegisterClassA(&cls);
        window_ = CreateWindowA("CxEngineTestProgress", "progress", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        Log = &log_;
    }
    void TearDown() override {
        DestroyWindow(window_);
        Log = nullptr;
        // The flag is global, so one set by a cancelling case would otherwise reach the next test.
        CancelRequested = 0;
        EngineTest::TearDown();
    }
    HWND window_ = nullptr;
    ProgressLog log_;
};

TEST_F(Win32Host, ErrorBoxIsOwnedByTheProgressWindowWithItsTextAndOneOkButton) {
    ZipWriter w;
    w.Add(Entry("x.bin", Content(50), 6));
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    options.ProgressWindow = window_;
    // Has to exist before the run: MessageBoxA does not return until its box is answered, so a
    // watcher made after ExtractArchive would never be reached.
    robot::MessageBoxWatcher watcher;
    ExtractArchive(&options); // the platform host itself: the box is real
    EXPECT_EQ(options.Result, ResultError);
    ASSERT_TRUE(watcher.WaitForBoxes(1, 5000));
    auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, window_);
    EXPECT_EQ(boxes[0].text, ExpectedMessage(MsgUnknownMethod));
    ASSERT_EQ(boxes[0].buttons.size(), 1u);
    EXPECT_EQ(boxes[0].buttons[0].id, IDOK);
}

TEST_F(Win32Host, ProgressWindowGetsNamesAndFiguresAndCanCancel) {
    ZipWriter w;
    w.Add(Entry("one.bin", Content(25000, 1)));
    w.Add(Entry("dir/two.bin", Content(60000, 2), 8));
    w.Finish();
    std::string path = WriteArchive(w.Archive());
    struct {
        const char* what;
        int cancelAt;
        bool viaCancelRequested;
        int32_t result;
    } cases[] = {{"complete", -1, false, 0},
                 {"reply cancels", 3, false, ResultCancelled},
                 {"CancelRequested cancels", 3, true, ResultCancelled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous case would make the checks at the end of the loop meaningless.
        std::remove(InOut("one.bin").c_str());
        std::remove(InOut("two.bin").c_str());
        log_ = ProgressLog{};
        log_.cancelAtFigure = c.cancelAt;
        log_.viaCancelRequested = c.viaCancelRequested;
        CancelRequested = 0;
        ExtractOptions options = WritingRun(path);
        options.ProgressWindow = window_;
        // The return value is 1 for a cancelled run as well; only Result tells the outcomes apart.
        EXPECT_EQ(ExtractArchive(&options), 1);
        EXPECT_EQ(options.Result, c.result);
        // The earliest cancel answers the fourth figure, so the first three must agree in every
        // case.
        ASSERT_GE(log_.figures.size(), 3u);
        EXPECT_EQ(log_.figures[0], 0u);
        EXPECT_EQ(log_.figures[1], 2u);
        EXPECT_EQ(log_.figures[2], 2u);
        ASSERT_EQ(log_.names.size(), 2u);
        // The entry is dir/two.bin, but both the name sent and the output file go without the
        // folder.
        EXPECT_EQ(log_.names[1], "two.bin");
        EXPECT_EQ(ReadOut("one.bin"), Content(25000, 1));
        // The cancel falls after both names were sent and one.bin was complete, so that file stays
        // whole while no part of two.bin may remain.
        EXPECT_EQ(ExistsInOut("two.bin"), c.result == 0);
    }
}

TEST_F(Win32Host, ArchiveIsHeldAgainstWritersWhileTheRunReadsIt) {
    std::string path = WriteArchive(StoredArchive({{"a.bin", Content(100, 1)}}));
    log_.archive = path;
    ExtractOptions options = WritingRun(path);
    options.ProgressWindow = window_;
    ExtractArchive(&options);
    EXPECT_EQ(options.Result, 0);
    // Without a figure ProgressProc never tries the archive and archiveWritable keeps its initial
    // false, so the next check would pass without proving anything.
    ASSERT_FALSE(log_.figures.empty());
    EXPECT_FALSE(log_.archiveWritable);
    // Once the run is over the archive is free again.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Share mode 0 tolerates no other open handle that reads or writes the file, so success shows
    // that the engine closed its own.
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

TEST_F(Win32Host, ReadOnlyFileInTheWayIsNotOverwritten) {
    const Bytes before = Content(40, 9);
    ASSERT_TRUE(WriteBytesToFile(InOut("ro.bin"), before));
    // Makes opening the file for writing fail. RemoveTree clears the attribute again when the
    // test's folder is removed.
    ASSERT_TRUE(SetFileAttributesA(InOut("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    ExtractOptions options = WritingRun(WriteArchive(StoredArchive({{"ro.bin", Content(500)}})));
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, ResultError);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              ExpectedMessage(MsgCannotCreate, Backslashed(InOut("ro.bin")).c_str()));
    // The old content has 40 bytes and the entry 500, so both truncation and overwriting would
    // show.
    EXPECT_EQ(ReadOut("ro.bin"), before);
}

} // namespace
