// The platform's message box, as the message services use it.
#pragma once

#include "ui/message_text.h"

// Shows text with caption (null: the platform's default caption) and MB_ flags; returns
// the id of the button pressed. Win32: MessageBoxA. Portable builds write the text to
// standard error and answer IDOK.
int ShowMessageBox(MessageOwner owner, const char* text, const char* caption, unsigned flags);
