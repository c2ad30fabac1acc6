// A message box of the test program's own process that nobody answers would block its test
// until the bench's time-out ends the whole group, with no word on why. This guard, part of
// every Win32 test program, fails the running test instead: a box that stands longer than
// robot::StrayBoxLimit() (60 s, or CX_STRAY_BOX_SECONDS) is reported with its caption and text and
// then closed with its first button. Tests that answer their boxes (robot::MessageBoxWatcher) never
// meet it.
#include "tests/robot/robot.h"
#include "tests/robot/shown_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class StrayBoxGuard : public ::testing::Environment {
  public:
    void SetUp() override {
        char value[32];
        DWORD length = GetEnvironmentVariableA("CX_STRAY_BOX_SECONDS", value, sizeof value);
        if (length > 0 && length < sizeof value) robot::SetStrayBoxLimit(std::atoi(value));
        thread_ = std::thread([this] { Watch(); });
    }
    void TearDown() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

  private:
    void Watch() {
        HWND standing = nullptr; // the box being timed
        Clock::time_point since;
        while (!stop_) {
            robot::ShownBox box;
            HWND found = nullptr;
            for (HWND window : robot::TopLevelWindows(GetCurrentProcessId())) {
                if (IsWindowVisible(window) && robot::ReadShownBox(window, &box)) {
                    found = window;
                    break;
                }
            }
            int limit = robot::StrayBoxLimit();
            if (found != standing) {
                standing = found;
                since = Clock::now();
            } else if (found != nullptr && limit > 0 &&
                       Clock::now() - since > std::chrono::seconds(limit)) {
                ADD_FAILURE() << "a message box stood unanswered for " << limit << " s: caption \""
                              << box.caption << "\", text \"" << box.text
                              << "\"; closed with its first button";
                if (!box.buttons.empty()) {
                    PostMessageA(GetDlgItem(found, box.buttons.front().id), BM_CLICK, 0, 0);
                }
                since = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new StrayBoxGuard);

} // namespace
