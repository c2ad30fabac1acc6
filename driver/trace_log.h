// TraceLog: the developer's trace hook. Each call formats an English printf-style text
// (bounded, wvsprintfA rules on Win32) and hands it to the debugger with OutputDebugStringA.
// The program never shows or stores these texts. Never pass the archive password.
#pragma once

void TraceLog(const char* format, ...);
