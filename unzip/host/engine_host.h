// The extraction engine's platform layer. unzip/ and inflate/ include no platform header: every
// file, memory, text, window and message service they need is one entry of EngineHost. The
// Win32 host (engine_host_win32.cpp) uses the classic handle calls, global memory and
// SendMessageA; the posix host (engine_host_posix.cpp) serves cxunzip and the native tests.
//
// The engine reaches the platform only through the Host pointer, so a test can put a host in
// front of the platform's own one (to record message boxes and progress messages, or to fail the
// n-th allocation or write) without touching the engine.
#pragma once

#include <cstdint>

using HostFile = intptr_t;          // an open file, or HostNoFile
constexpr HostFile HostNoFile = -1; // HFILE_ERROR on Win32, -1 for a descriptor
using HostWindow = void*;           // HWND on Win32; any cookie for the posix host

// A block of memory from the host. Handle is what the host frees (an HGLOBAL on Win32);
// Data is where the block can be used while it is held (locked).
struct HostMemory {
    void* Handle; // nullptr when no block is held
    void* Data;   // usable address, nullptr when no block is held
};

struct EngineHost {
    // Opens a file for reading, denying others write access. HostNoFile on failure.
    HostFile (*OpenArchiveFile)(const char* path);
    // Reads up to count bytes; returns the bytes read (fewer at the end), -1 on error.
    int32_t (*ReadBytes)(HostFile file, void* buffer, uint32_t count);
    // Moves the file position (origin 0 start, 1 current); returns the new position, -1 on
    // failure (for example a move before the start of the file).
    int32_t (*SeekFile)(HostFile file, int32_t distance, int origin);
    void (*CloseFile)(HostFile file);

    // Creates path as a new empty file (or truncates an existing one) for writing.
    HostFile (*CreateOutput)(const char* path);
    // Writes count bytes; returns the bytes written, -1 on error.
    int32_t (*WriteBytes)(HostFile file, const void* data, uint32_t count);
    // Sets the last-write time from an MS-DOS date and time read as local time. Returns false,
    // leaving the file's time alone, when the date or time does not convert.
    bool (*SetDosTime)(HostFile file, uint16_t dosDate, uint16_t dosTime);
    bool (*DeleteOutput)(const char* path);

    // A zero-filled block of size bytes, held until FreeBlock; false when none can be had.
    bool (*AllocateBlock)(uint32_t size, HostMemory* block);
    // Releases a block (nothing happens for an empty one) and empties the record.
    void (*FreeBlock)(HostMemory* block);

    // OEM <-> ANSI conversion of a NUL-terminated text in place (the same length in bytes).
    void (*OemToAnsiText)(char* text);
    void (*AnsiToOemText)(char* text);

    // An error box with text, owned by owner, without caption, icon "error", one OK button.
    void (*ShowErrorBox)(HostWindow owner, const char* text);
    // PDM_SETFILE with the name to show; PDM_PROGRESS with the archive progress in units of
    // 10240 bytes, returning the reply (non-zero: the user cancelled).
    void (*SendSetFile)(HostWindow window, const char* name);
    intptr_t (*SendProgress)(HostWindow window, uint16_t units);
    // Drains the thread's message queue; returns non-zero when the user has cancelled.
    int (*DrainMessages)();

    // The text of a string resource (ANSI, code page 950 bytes), never nullptr.
    const char* (*LoadText)(int id);

    // True when two names are equal without regard to case, as the system compares them
    // (lstrcmpiA on Win32).
    bool (*SameTextIgnoringCase)(const char* a, const char* b);
};

// The platform's own host.
extern const EngineHost PlatformHost;

// The host the engine calls; PlatformHost unless a test puts another in front of it.
extern const EngineHost* Host;
