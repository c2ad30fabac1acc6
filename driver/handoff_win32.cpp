// The hand-off to the main program: FinaliseMainProgram, the stale-key clean-up and the start.
#include "driver/handoff.h"

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "driver/setup_state.h"
#include "ui/message_text.h"

#include <direct.h>

namespace {

constexpr int MsgCannotOpenForWriting = 1018; // "無法開啟 %s 寫入"
constexpr size_t ProgramPathCapacity = PathCapacity + sizeof MainExeName;

const char* const ShellExtClassIds[] = {
    "{3b8f6d24-a41c-11d1-9e55-7f21c0a9d4e3}", "{3b8f6d25-a41c-11d1-9e55-7f21c0a9d4e3}",
    "{3b8f6d26-a41c-11d1-9e55-7f21c0a9d4e3}", "{3b8f6d27-a41c-11d1-9e55-7f21c0a9d4e3}",
    "{3b8f6d20-a41c-11d1-9e55-7f21c0a9d4e3}", "{3b8f6d21-a41c-11d1-9e55-7f21c0a9d4e3}",
    "{3b8f6d22-a41c-11d1-9e55-7f21c0a9d4e3}", "{3b8f6d23-a41c-11d1-9e55-7f21c0a9d4e3}",
};

const char* const ShellExtHandlerKeys[] = {
    "Corvex\\shellex\\DropHandler",
    "Directory\\shellex\\DragDropHandlers\\Corvex",
    "Drive\\shellex\\DragDropHandlers\\Corvex",
    "Folder\\shellex\\DragDropHandlers\\Corvex",
    "*\\shellex\\ContextMenuHandlers\\Corvex",
    "Folder\\shellex\\ContextMenuHandlers\\Corvex",
    "Directory\\shellex\\ContextMenuHandlers\\Corvex",
    ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}", // the info-tip handler entry
};

// origin without its double quotes, cut to fit like the text it came from.
void CopyWithoutQuotes(char* dest, size_t capacity, const char* origin) {
    size_t used = 0;
    for (const char* p = origin; *p != '\0';) {
        const char* next = NextChar(p);
        size_t width = static_cast<size_t>(next - p);
        if (*p != '"') {
            if (used + width >= capacity) break;
            for (size_t i = 0; i < width; ++i) dest[used++] = p[i];
        }
        p = next;
    }
    dest[used] = '\0';
}

bool Started(const char* command) {
    return WinExec(command, SW_SHOW) >= 32;
}

} // namespace

bool FinaliseMainProgram(HWND owner, const char* folder, const char* name) {
    // Large enough for any folder of PathCapacity with the name: the platform, not a cut,
    // decides whether such a path can be used.
    char programPath[ProgramPathCapacity];
    char deliveredPath[ProgramPathCapacity];
    FormatText(programPath, sizeof programPath, "%s%s", folder, name);
    CopyText(deliveredPath, sizeof deliveredPath, programPath);
    if (char* last = const_cast<char*>(LastChar(deliveredPath))) {
        last[0] = '_';
        last[1] = '\0';
    }

    DeleteFileA(programPath); // may be missing or in use; the move tells
    if (MoveFileA(deliveredPath, programPath)) return true;
    ShowMessageId(owner, MsgCannotOpenForWriting, MB_ICONERROR, programPath);
    DeleteFileA(deliveredPath);
    return false;
}

long DeleteKeyTree(HKEY root, const char* path) {
    HKEY key;
    LONG result = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS) return result;
    char name[KeyNameCapacity];
    char subPath[KeyNameCapacity];
    for (;;) {
        // Always subkey 0: the one handled last time is gone.
        if (RegEnumKeyA(key, 0, name, sizeof name) != ERROR_SUCCESS) {
            result = RegDeleteKeyA(root, path); // the key is still open here, as designed
            break;
        }
        if (!FormatText(subPath, sizeof subPath, "%s\\%s", path, name)) {
            result = ERROR_FILENAME_EXCED_RANGE; // a cut path would name another key
            break;
        }
        result = DeleteKeyTree(root, subPath);
        if (result != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return result;
}

bool RemoveShellExtKeys() {
    char key[KeyNameCapacity];
    for (const char* classId : ShellExtClassIds) {
        FormatText(key, sizeof key, "CLSID\\%s", classId);
        DeleteKeyTree(HKEY_CLASSES_ROOT, key); // a missing key is no error here
    }
    for (const char* handler : ShellExtHandlerKeys) DeleteKeyTree(HKEY_CLASSES_ROOT, handler);
    return true;
}

bool FormatLaunchCommand(char* command, size_t capacity, const char* program, const char* origin) {
    char cleanOrigin[PathCapacity];
    CopyWithoutQuotes(cleanOrigin, sizeof cleanOrigin, origin);
    return FormatText(command, capacity, "%s /install%c /f:\"%s\"", program, InstallKindCode,
                      cleanOrigin);
}

void LaunchMainProgram() {
    char program[ProgramPathCapacity + 2];
    char command[LaunchCommandCapacity];
    FormatText(program, sizeof program, "\"%s%s\"", InstallDir, MainExeName);
    FormatLaunchCommand(command, sizeof command, program, OriginPath);
    _chdir(InstallPath); // not tested: the full path does not need it, the fallback may
    RemoveShellExtKeys();
    if (Started(command)) return;

    // The system's own search: the setup's folder, the current folder, the system folders and
    // the search path.
    FormatLaunchCommand(command, sizeof command, MainExeName, OriginPath);
    if (Started(command)) return;

    char text[ProgramPathCapacity + 16];
    FormatText(text, sizeof text, "Error running %s%s", InstallDir, MainExeName);
    MessageBoxA(nullptr, text, nullptr, MB_OK);
}
