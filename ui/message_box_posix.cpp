// Portable builds have no message box: the text goes to standard error and the answer is
// IDOK, so a portable caller goes on as after a plain OK box.
#include "ui/message_box.h"

#include <cstdio>

int ShowMessageBox(MessageOwner, const char* text, const char* caption, unsigned) {
    if (caption != nullptr && caption[0] != '\0') std::fprintf(stderr, "%s: ", caption);
    std::fprintf(stderr, "%s\n", text);
    return 1; // IDOK
}
