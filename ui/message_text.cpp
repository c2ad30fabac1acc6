// LoadMessage and ShowMessageId over the platform's string loader and message box.
#include "ui/message_text.h"

#include "common/bounded_text.h"
#include "driver/setup_state.h"
#include "ui/message_box.h"
#include "ui/string_loader.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr unsigned IconError = 16;       // MB_ICONERROR
constexpr size_t LoadBufferSize = 520;   // one string resource or an internal-error text
constexpr int PieceLoadCapacity = 514;   // so a piece has at most 513 bytes
constexpr int FormatLoadCapacity = 512;  // ShowMessageId's format: at most 511 bytes
constexpr size_t FormatBufferSize = 516; // ShowMessageId's format and text buffers

char MessageBuffers[3][MessageBufferSize];
int NextMessageBuffer = 0; // which buffer the next LoadMessage call fills

// Shows an internal error of the message services: no owner, the default caption.
void ReportInternalError(char* loadBuffer, const char* format, int id) {
    FormatText(loadBuffer, LoadBufferSize, format, id);
    ShowMessageBox(nullptr, loadBuffer, nullptr, IconError);
}

} // namespace

const char* LoadMessage(int id) {
    char* result = MessageBuffers[NextMessageBuffer];
    NextMessageBuffer = (NextMessageBuffer + 1) % 3;
    result[0] = '\0';

    char piece[LoadBufferSize];
    size_t used = 0;
    size_t length = static_cast<size_t>(LoadStringText(id, piece, PieceLoadCapacity));
    for (;;) {
        if (length == 0) {
            ReportInternalError(piece, "Internal error: string resource not found: %d", id);
            return result;
        }
        // The limit counts a piece's leading mark too, so a refused piece is never appended.
        if (used + length > MessageTextLimit) {
            ReportInternalError(piece, "Internal error: string resource too long: %d", id);
            return result;
        }
        if (piece[0] != ContinuationMark) {
            std::memcpy(result + used, piece, length + 1);
            return result;
        }
        std::memcpy(result + used, piece + 1, length); // the mark dropped, NUL included
        used += length - 1;
        ++id;
        length = static_cast<size_t>(LoadStringText(id, piece, PieceLoadCapacity));
    }
}

int ShowMessageId(MessageOwner owner, int id, unsigned flags, ...) {
    char format[FormatBufferSize];
    format[0] = '\0';
    if (LoadStringText(id, format, FormatLoadCapacity) == 0) format[0] = '\0';

    // Formatting goes through a scratch buffer and is then cut to the text buffer, so a
    // long argument (message 1051 with a long folder) cannot overrun it.
    char text[FormatBufferSize];
    va_list args;
    va_start(args, flags);
    FormatTextV(text, sizeof text, format, args);
    va_end(args);
    return ShowMessageBox(owner, text, SetupTitle, flags);
}
