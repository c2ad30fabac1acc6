// Message boxes shown by the code under test, as the message-services tests see them.
// Natively the portable ShowMessageBox is replaced by a recorder; on Win32 the real
// MessageBoxA shows the box and a watcher thread of the robot records and answers it.
#pragma once

#include "ui/message_text.h"

#include <string>
#include <vector>

struct CapturedBox {
    MessageOwner Owner = nullptr;
    std::string Text;
    std::string Caption;    // "" when none was given (natively) or the platform's default
    bool HasCaption = true; // false when the code passed no caption (known natively only)
    unsigned Flags = 0;     // as passed (known natively only)
};

// Whether the flags and the absence of a caption can be seen in this build.
bool CaptureSeesFlags();

// Records every box shown while it lives and answers it with the given button.
class BoxCapture {
  public:
    explicit BoxCapture(int answer = 1);
    ~BoxCapture();
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;
    std::vector<CapturedBox> Boxes() const;

  private:
    struct State;
    State* state_;
};
