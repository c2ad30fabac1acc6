// WaitForExclusiveOpen in-process under Wine: a file held without sharing by another process
// opens once it is let go, a missing file never opens and the wait runs its whole time, and
// the thread's queue is drained while it polls.
#include "driver/exclusive_open.h"
#include "tests/robot/robot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string NewFile(const char* name) {
    std::string path = robot::NewScratchDir() + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    // Closed at once: the test's own handle would otherwise stand in the way of the exclusive open
    // it is about to try.
    CloseHandle(file);
    return path;
}

struct Timed {
    bool opened;
    DWORD ms;
};

// Times the wait alone, without making the file or starting a helper. The unsigned difference is
// right even if the tick count wraps in between.
Timed TimedWait(const std::string& path, uint32_t timeout) {
    DWORD start = GetTickCount();
    bool opened = WaitForExclusiveOpen(path.c_str(), timeout);
    return {opened, GetTickCount() - start};
}

TEST(WaitForExclusiveOpen, FreeFileOpensAtOnceAndAZeroTimeoutNeverTries) {
    std::string path = NewFile("free.dll");
    Timed free = TimedWait(path, 2000);
    EXPECT_TRUE(free.opened);
    EXPECT_LT(free.ms, 1000u);
    // The same file has just been opened, so a false here comes from the zero timeout and not from
    // the file.
    EXPECT_FALSE(TimedWait(path, 0).opened);
}

TEST(WaitForExclusiveOpen, HeldFileOpensOnceTheOtherProcessLetsGo) {
    std::string path = NewFile("held.dll");
    robot::Helper holder;
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file " + path + " --ms 1500"));
    Timed held = TimedWait(path, 8000);
    EXPECT_TRUE(held.opened);
    EXPECT_GE(held.ms, 1000u); // the helper was ready before the wait began
    EXPECT_LT(held.ms, 8000u);
}

TEST(WaitForExclusiveOpen, FileHeldPastTheTimeOutOrMissingWaitsTheWholeTime) {
    std::string held = NewFile("kept.dll");
    robot::Helper holder;
    // Without --ms the helper holds the file until it is stopped, so holder has to live through
    // the loop.
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file " + held));
    const std::string missing = robot::NewScratchDir() + "missing.dll";
    for (const std::string& path : {held, missing}) {
        Timed t = TimedWait(path, 700);
        EXPECT_FALSE(t.opened) << path;
        EXPECT_GE(t.ms, 700u) << path;
        EXPECT_LT(t.ms, 5000u) << path;
    }
}

// Global because a window procedure gets no pointer to the test's locals; the test sets it to 0
// before it posts.
int Delivered = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++Delivered;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(WaitForExclusiveOpen, QueuedMessagesAreDispatchedWhileItWaits) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = CountingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "CxWaitCounter";
    RegisterClassA(&cls);
    HWND window = CreateWindowA("CxWaitCounter", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                cls.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    Delivered = 0;
    // Posted messages stay in this thread's queue until something fetches them. The test has no
    // message loop of its own, so a count of 2 must come from the wait, which runs its 300 ms
    // because the file is missing.
    PostMessageA(window, WM_APP, 0, 0);
    PostMessageA(window, WM_APP, 0, 0);
    EXPECT_FALSE(WaitForExclusiveOpen((robot::NewScratchDir() + "none.dll").c_str(), 300));
    EXPECT_EQ(Delivered, 2);
    DestroyWindow(window);
}

} // namespace
