// The Win32 recorder: the boxes really show; the robot's watcher reads and presses them.
#include "tests/unit/box_capture.h"

#include "tests/robot/robot.h"

struct BoxCapture::State {
    explicit State(int answer) : watcher(answer) {}
    robot::MessageBoxWatcher watcher;
};

bool CaptureSeesFlags() {
    return false;
}

BoxCapture::BoxCapture(int answer) : state_(new State(answer)) {}

BoxCapture::~BoxCapture() {
    delete state_;
}

std::vector<CapturedBox> BoxCapture::Boxes() const {
    std::vector<CapturedBox> boxes;
    for (const auto& shown : state_->watcher.Boxes()) {
        CapturedBox box;
        box.Owner = shown.owner;
        box.Text = shown.text;
        box.Caption = shown.caption;
        boxes.push_back(box);
    }
    return boxes;
}
