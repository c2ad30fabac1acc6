// The in-process message box watcher: the code under test calls MessageBoxA on its own thread
// and blocks in the box's modal loop; this thread finds the box among the process's top-level
// windows, records it and presses a button, which ends that loop.
#include "tests/robot/robot.h"
#include "tests/robot/shown_box.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace robot {

struct MessageBoxWatcher::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ShownBox> boxes;
    std::atomic<int> button{IDOK};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Watch() {
        HWND pressed = nullptr; // the box we answered, until it is gone
        while (!stop) {
            if (pressed != nullptr && !IsWindow(pressed)) pressed = nullptr;
            for (HWND window : TopLevelWindows(GetCurrentProcessId())) {
                ShownBox box;
                if (window == pressed || !IsWindowVisible(window) || !ReadShownBox(window, &box)) {
                    continue;
                }
                int id = button;
                bool present = std::any_of(box.buttons.begin(), box.buttons.end(),
                                           [id](const BoxButton& b) { return b.id == id; });
                if (!present && !box.buttons.empty()) id = box.buttons.front().id;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    boxes.push_back(box);
                }
                changed.notify_all();
                PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
                pressed = window;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

MessageBoxWatcher::MessageBoxWatcher(int button) : state_(std::make_unique<State>()) {
    state_->button = button;
    state_->thread = std::thread([this] { state_->Watch(); });
}

MessageBoxWatcher::~MessageBoxWatcher() {
    state_->stop = true;
    state_->thread.join();
}

std::vector<ShownBox> MessageBoxWatcher::Boxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes;
}

bool MessageBoxWatcher::WaitForBoxes(size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->boxes.size() >= count; });
}

void MessageBoxWatcher::SetButton(int button) {
    state_->button = button;
}

namespace {
std::atomic<int> strayBoxLimitSeconds{60};
}

void SetStrayBoxLimit(int seconds) {
    strayBoxLimitSeconds = seconds;
}
int StrayBoxLimit() {
    return strayBoxLimitSeconds;
}

} // namespace robot
