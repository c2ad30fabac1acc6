// The native recorder: replaces the portable ShowMessageBox of the message services.
#include "tests/unit/box_capture.h"

#include "ui/message_box.h"

namespace {
// ShowMessageBox appends each box to this list and returns Answer; BoxCapture resets and reads
// both. They are global to the file, so captures that overlap in time would share and clear one
// list.
std::vector<CapturedBox> Recorded;
int Answer = 1;
} // namespace

struct BoxCapture::State {};

bool CaptureSeesFlags() {
    return true;
}

BoxCapture::BoxCapture(int answer) : state_(nullptr) {
    Recorded.clear();
    Answer = answer;
}

BoxCapture::~BoxCapture() {
    Recorded.clear();
}

std::vector<CapturedBox> BoxCapture::Boxes() const {
    return Recorded;
}

int ShowMessageBox(MessageOwner owner, const char* text, const char* caption, unsigned flags) {
    CapturedBox box;
    box.Owner = owner;
    box.Text = text;
    box.HasCaption = caption != nullptr;
    // HasCaption keeps a null caption distinguishable from an empty one.
    box.Caption = caption != nullptr ? caption : "";
    box.Flags = flags;
    Recorded.push_back(box);
    return Answer;
}
