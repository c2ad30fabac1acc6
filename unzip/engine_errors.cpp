// The engine's error model: every failure shows one message box and then leaves through
// AbortExtraction, a C++ exception caught only in ExtractArchive, which records the outcome and
// runs the single cleanup. The exception never crosses a window procedure: it is thrown only
// after a SendMessage has returned, never from inside one.
#include "unzip/extract_state.h"

#include "common/bounded_text.h"

#include <cstdarg>

void AbortExtraction(int32_t code) {
    throw ExtractionAborted{code};
}

void ShowEngineError(const char* text) {
    Host->ShowErrorBox(State.Options != nullptr ? State.Options->ProgressWindow : nullptr, text);
}

void FailWithMessage(int id, ...) {
    va_list args;
    va_start(args, id);
    // A long path in the arguments is cut at a character boundary to fit MessageText.
    FormatTextV(State.MessageText, MessageCapacity, Host->LoadText(id), args);
    va_end(args);
    ShowEngineError(State.MessageText);
    AbortExtraction(ResultError);
}

void ReadFailed() {
    // The path as the caller gave it, without a ".ZIP" that the run may have added.
    const char* path = State.Options->ArchivePath != nullptr ? State.Options->ArchivePath : "";
    FailWithMessage(MsgReadFailed, path);
}
