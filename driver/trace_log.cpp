// TraceLog formatting; the text goes to the platform's debug output (trace_sink_*.cpp).
#include "driver/trace_log.h"

#include "common/bounded_text.h"

#include <cstdarg>

// Hands one finished trace text to the platform.
void SendTraceText(const char* text);

void TraceLog(const char* format, ...) {
    char text[FormatScratchSize];
    va_list args;
    va_start(args, format);
    FormatTextV(text, sizeof text, format, args); // an over-long trace is cut, never overrun
    va_end(args);
    SendTraceText(text);
}
