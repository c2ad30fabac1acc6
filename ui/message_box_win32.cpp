// The message services' box on Win32: MessageBoxA itself.
#include "ui/message_box.h"

int ShowMessageBox(MessageOwner owner, const char* text, const char* caption, unsigned flags) {
    return MessageBoxA(owner, text, caption, flags);
}
