// The meter control and the progress dialog as real windows in this test process: what the
// meter paints, read back from the screen, and how the dialog answers Cancel and the progress
// messages.
#include <gtest/gtest.h>

#include <string>

#include "driver/setup_state.h"
#include "tests/robot/robot.h"
#include "ui/message_numbers.h"
#include "ui/meter.h"
#include "ui/progress_dialog.h"
#include "ui/pump_messages.h"
#include "ui/resources/resource_ids.h"

namespace {

// Compares a meter's painting pixel by pixel with an independently drawn picture, and checks how a
// progress dialog answers messages, all inside this process. MeterWindow sends a range and a
// position, pumps messages and reads the client area back; ExpectedMeter draws what should be
// there and CountDifferences compares the two. The fixtures register the meter's window class
// first, since no meter can be created without it. The dialog tests share global state with the
// dialog procedure, such as the title, the copied byte count and the cancel flag.
constexpr int MeterWidth = 200;
constexpr int MeterHeight = 24;

class MeterWindow {
  public:
    MeterWindow() {
        // The pixels are read back from the screen, so the window is topmost to stay uncovered. A
        // bare popup has no border, which makes the client area exactly MeterWidth by MeterHeight.
        window_ =
            CreateWindowExA(WS_EX_TOPMOST, "Meter", "", WS_POPUP | WS_VISIBLE, 40, 40, MeterWidth,
                            MeterHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        UpdateWindow(window_);
    }
    ~MeterWindow() { DestroyWindow(window_); }
    // A copy would destroy the same window a second time.
    MeterWindow(const MeterWindow&) = delete;
    MeterWindow& operator=(const MeterWindow&) = delete;
    HWND Get() const { return window_; }
    void Set(WPARAM range, WPARAM pos) const {
        // Both messages are sent, so the meter has handled them when Set returns; the repaint may
        // still be pending until Capture pumps messages.
        SendMessageA(window_, MM_SETRANGE, range, 0);
        SendMessageA(window_, MM_SETPOS, pos, 0);
    }
    robot::Pixels Capture() const {
        PumpMessages();
        return robot::CaptureClient(window_);
    }

  private:
    HWND window_;
};

uint32_t Rgb(COLORREF c) {
    // A COLORREF keeps red in its lowest byte, while the pixels keep it in bits 16 to 23: RGB(1,
    // 2, 3) is 0x030201 as a COLORREF and becomes 0x010203.
    return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// An independent picture of the expected meter: each side filled with its colour and the
// percentage text drawn centred over it in the other colour, with plain TextOut in a memory
// device context that has the same default font as the meter's paint context.
robot::Pixels ExpectedMeter(const char* text, int split) {
    const COLORREF left = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF right = GetSysColor(COLOR_HIGHLIGHTTEXT);
    robot::Pixels out;
    out.width = MeterWidth;
    out.height = MeterHeight;
    out.rgb.resize(MeterWidth * MeterHeight);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = MeterWidth;
    // The negative height puts row 0 at the top of the bitmap, so row * MeterWidth + col addresses
    // the same pixel here and in the result.
    info.bmiHeader.biHeight = -MeterHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The bitmap owns the memory behind bits, which is valid only until DeleteObject. At 32 bits
    // per pixel the rows have no padding.
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SIZE x;
    GetTextExtentPoint32A(dc, "X", 1, &x);
    // Each pass draws the full bar and the full text in one colour pair and keeps only its own
    // side. A character crossing the split therefore changes colour in the middle, which one
    // drawing in a single text colour could not show.
    for (int side = 0; side < 2; ++side) {
        const COLORREF back = side == 0 ? left : right;
        RECT all = {0, 0, MeterWidth, MeterHeight};
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, side == 0 ? right : left);
        SetTextAlign(dc, TA_CENTER | TA_TOP);
        // The height of "X" centres the text vertically: a height of 16 would start it at row (24
        // - 16) / 2 = 4.
        TextOutA(dc, MeterWidth / 2, (MeterHeight - x.cy) / 2, text, lstrlenA(text));
        // GDI may batch drawing calls, so they must be flushed before the bits are read directly.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        // The first pass copies columns 0 to split - 1, the second split to 199. With split 0 the
        // first copies nothing, with split 200 the second. The mask drops the unused top byte.
        for (int row = 0; row < MeterHeight; ++row)
            for (int col = side == 0 ? 0 : split; col < (side == 0 ? split : MeterWidth); ++col)
                out.rgb[row * MeterWidth + col] = p[row * MeterWidth + col] & 0xFFFFFF;
    }
    // A bitmap must not be deleted while it is selected into a device context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return out;
}

int CountDifferences(const robot::Pixels& a, const robot::Pixels& b) {
    // Pictures of different size give -1, which cannot pass for the 0 of a match.
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) n += (a.rgb[i] & 0xFFFFFF) != (b.rgb[i] & 0xFFFFFF);
    return n;
}

class MeterTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { RegisterMeterClass(GetModuleHandleA(nullptr)); }
};

TEST_F(MeterTest, PaintsThePercentageCentredOnTheTwoColouredBar) {
    // Percentages and splits round down: 1 of 3 gives 33% and column 200 / 3 = 66. Range 0 must
    // not be divided by. A position above the range shows its true percentage, while the bar stops
    // at the full width. Range 70000 keeps its low 16 bits, 70000 - 65536 = 4464, and 1116 is a
    // quarter of that.
    struct Case {
        const char* what;
        WPARAM range, pos;
        const char* text;
        int split;
    } cases[] = {
        {"range 200, position 50", 200, 50, "25%", MeterWidth / 4},
        {"range 3, position 1", 3, 1, "33%", MeterWidth / 3},
        {"range 0 paints empty", 0, 30, "0%", 0},
        {"position above the range", 10, 15, "150%", MeterWidth},
        {"range 70000 is range 4464", 70000, 1116, "25%", MeterWidth / 4},
    };
    MeterWindow meter;
    ASSERT_NE(meter.Get(), nullptr);
    for (const auto& c : cases) {
        // One window serves all cases, so each picture must also fully replace the previous one.
        meter.Set(c.range, c.pos);
        robot::Pixels shown = meter.Capture();
        ASSERT_EQ(shown.width, MeterWidth) << c.what;
        EXPECT_EQ(CountDifferences(shown, ExpectedMeter(c.text, c.split)), 0) << c.what;
        // The colours on both sides of the split, on the top row, clear of the text.
        if (c.split > 0) {
            // For 33% this looks at column 65, and the check below at column 66, which pins the
            // edge to one pixel.
            EXPECT_EQ(shown.At(c.split - 1, 0), Rgb(GetSysColor(COLOR_HIGHLIGHT))) << c.what;
        }
        if (c.split < MeterWidth) {
            EXPECT_EQ(shown.At(c.split, 0), Rgb(GetSysColor(COLOR_HIGHLIGHTTEXT))) << c.what;
        }
    }
}

TEST_F(MeterTest, KeepsRangeAndPositionAsUnsigned16BitValues) {
    MeterWindow meter;
    // 65537 keeps 1 as its low 16 bits. Below, 65536 becomes 0 and 0x12345 becomes 0x2345.
    meter.Set(70000, 65537);
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETRANGE, 0, 0), 4464);
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETPOS, 0, 0), 1);
    meter.Set(65536, 0x12345);
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETRANGE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETPOS, 0, 0), 0x2345);
    EXPECT_EQ(SendMessageA(meter.Get(), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(MeterTest, ANewMeterShowsFiftyPercent) {
    MeterWindow meter;
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETRANGE, 0, 0), 100);
    EXPECT_EQ(SendMessageA(meter.Get(), MM_GETPOS, 0, 0), 50);
    EXPECT_EQ(CountDifferences(meter.Capture(), ExpectedMeter("50%", MeterWidth / 2)), 0);
}

// The progress dialog from setup.exe's own template, as the progress phase opens it.
class ProgressDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        InstanceHandle = GetModuleHandleA(nullptr);
        // The title and the meter's class have to be in place before the dialog is created: the
        // caption is expected to show the title, and the template's controls need their classes.
        lstrcpyA(SetupTitle, "Corvex test");
        RegisterMeterClass(InstanceHandle);
        dialog_ = CreateDialogParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                     ProgressDlgProc, 0);
        ASSERT_NE(dialog_, nullptr);
        // Text set after creation shows that the dialog empties the line on its way to the screen,
        // not merely that it starts empty.
        SetDlgItemTextA(dialog_, IDC_PROGRESS_FILE, "left over");
        ShowWindow(dialog_, SW_SHOW);
        PumpMessages();
    }
    void TearDown() override { DestroyWindow(dialog_); }
    LRESULT Progress(WPARAM units) { return SendMessageA(dialog_, PDM_PROGRESS, units, 0); }
    LRESULT MeterPos() { return SendDlgItemMessageA(dialog_, IDC_PROGRESS_METER, MM_GETPOS, 0, 0); }
    // Clicks Cancel as the user would and lets the dialog handle it.
    void ClickCancel() {
        // Posting lets the command arrive through PumpMessages as real input would. The high word
        // of wParam is 0, the code of a button click.
        PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
        PumpMessages();
    }
    HWND dialog_ = nullptr;
};

TEST_F(ProgressDialogTest, OpensCaptionedWithAnEmptyFileLineAndAnswersTheFileName) {
    EXPECT_EQ(robot::WindowText(dialog_), "Corvex test");
    EXPECT_EQ(robot::ControlText(dialog_, IDC_PROGRESS_FILE), "");
    EXPECT_TRUE(robot::IsControlEnabled(dialog_, IDCANCEL));
    EXPECT_EQ(SendMessageA(dialog_, PDM_SETFILE, 0, reinterpret_cast<LPARAM>("CORVEX32.EX_")),
              TRUE);
    EXPECT_EQ(robot::ControlText(dialog_, IDC_PROGRESS_FILE), "CORVEX32.EX_");
}

TEST_F(ProgressDialogTest, ProgressAddsTheCopiedBytesInWholeUnits) {
    // The expected position is units plus CopiedBytes / 10240, rounded down: 30720 gives 3 + 7 =
    // 10, 10239 gives 0 + 3, and 25000 gives 2. The fall from 10 to 0 shows that the position is
    // set anew and not accumulated.
    struct Case {
        uint32_t copied;
        WPARAM units;
        LRESULT pos;
    } cases[] = {{30720, 7, 10}, {0, 0, 0}, {10239, 3, 3}, {25000, 0, 2}};
    for (const auto& c : cases) {
        // The dialog reads the global when the message arrives, so it is set first.
        CopiedBytes = c.copied;
        EXPECT_EQ(Progress(c.units), 0) << c.copied;
        EXPECT_EQ(MeterPos(), c.pos) << c.copied;
    }
    CopiedBytes = 0;
}

// Declining and then confirming in one test: the flag is never reset in a process.
TEST_F(ProgressDialogTest, CancelIsAskedAndOnlyAYesStopsTheInstallation) {
    ASSERT_EQ(CancelRequested, 0);
    {
        // The watcher must exist before the click, because the question is modal and waits for an
        // answer. The block ends its life before another watcher answers with Yes.
        robot::MessageBoxWatcher watcher(IDNO);
        ClickCancel();
        ASSERT_TRUE(watcher.WaitForBoxes(1, 5000));
        auto boxes = watcher.Boxes();
        EXPECT_EQ(boxes[0].owner, dialog_);
        EXPECT_EQ(boxes[0].caption, "Corvex test");
        char question[600];
        LoadStringA(InstanceHandle, 1005, question, sizeof question);
        EXPECT_EQ(boxes[0].text, question);
    }
    EXPECT_EQ(CancelRequested, 0);
    EXPECT_TRUE(robot::IsControlEnabled(dialog_, IDCANCEL));
    EXPECT_EQ(Progress(0), 0);

    {
        // A command with a notification code is not a click: no question.
        robot::MessageBoxWatcher watcher(IDYES);
        PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, 1), 0);
        PumpMessages();
        // That no box appears can only be shown by waiting; this spends up to 300 ms on it.
        EXPECT_FALSE(watcher.WaitForBoxes(1, 300));
        EXPECT_EQ(CancelRequested, 0);

        ClickCancel();
        ASSERT_TRUE(watcher.WaitForBoxes(1, 5000));
    }
    EXPECT_EQ(CancelRequested, 1);
    EXPECT_FALSE(robot::IsControlEnabled(dialog_, IDCANCEL));
    // After a Yes both the progress reply and PumpMessages return 1, so a copying loop can learn
    // of the cancel from either.
    EXPECT_EQ(Progress(0), 1);
    EXPECT_EQ(PumpMessages(), 1);
}

} // namespace
