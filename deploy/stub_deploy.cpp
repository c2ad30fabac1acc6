// The stub DLL step: resource, version check, the wait for the shell-extension DLLs with the
// folder dialog showing it, the user's choice when they stay busy, and the writing.
#include "deploy/stub_deploy.h"

#include "common/bounded_text.h"
#include "deploy/file_exists.h"
#include "driver/handoff.h"
#include "driver/setup_state.h"
#include "driver/tick_deadline.h"
#include "driver/trace_log.h"
#include "ui/message_text.h"
#include "ui/string_loader.h"

// Runs the stub step as one pass: DeployStubDll has RunStubStep load the carried image, compare
// versions, wait for busy DLLs and write, then closes the dialog with the outcome. StubImage,
// StubSize and StubCurrent carry state between these functions, so LoadStubResource must come
// before CheckStubVersion and WriteStubDll, and CheckStubVersion before PlaceStub. An empty path
// buffer means that no access to that file is needed.
const unsigned char* StubImage;
uint32_t StubSize;
int StubCurrent;

namespace {

constexpr int MsgWaitingForShellExt = 1029;
constexpr int MsgCannotCloseShellExt = 1039;
constexpr int MsgShellExtSwitchedOff = 1046;
constexpr int MsgCannotAccessStub = 1053;
constexpr int MsgCannotCreateStub = 1054;
// These become the dialog's end code. 1006 equals FolderDialogCancelled, so a failed or declined
// step ends the dialog with the same code as Cancel.
constexpr INT_PTR EndInstalled = 1;
constexpr INT_PTR EndNotInstalled = 1006;
constexpr INT_PTR EndSwitchedOff = 0;

const char StubFileName[] = "CXSHLSTB.DLL";
const char WorkerFileName[] = "cxshlex1.dll";

void ShowStepMessage(HWND dialog, int id, UINT flags) {
    MessageBoxA(dialog, LoadMessage(id), SetupTitle, flags);
}

// The install folder's path for name, or "" when it would not fit (nothing can be there).
void InstallFolderPath(char* path, const char* name) {
    if (!FormatText(path, PathCapacity, "%s%s", InstallDir, name)) path[0] = '\0';
}

void ShowWaitStarted(HWND dialog) {
    char text[255];
    LoadStringText(MsgWaitingForShellExt, text, sizeof text);
    SetDlgItemTextA(dialog, StubWaitTextControl, text);
    // AddWaitStar appends to whatever the control shows, so it must start empty.
    SetDlgItemTextA(dialog, StubWaitStarsControl, "");
}

void AddWaitStar(HWND dialog) {
    char stars[256];
    GetDlgItemTextA(dialog, StubWaitStarsControl, stars, sizeof stars);
    AppendText(stars, sizeof stars, "*");
    SetDlgItemTextA(dialog, StubWaitStarsControl, stars);
}

// True when the DLLs became free within the quiet attempt, the shown ones or the final one.
bool WaitWhileShowing(HWND dialog, const char* stubPath, const char* workerPath) {
    // A short hold passes here without the user seeing any waiting text.
    if (WaitForDllAccess(FirstDllWait, stubPath, workerPath)) return true;
    ShowWaitStarted(dialog);
    for (int attempt = 0; attempt < DllAttempts; ++attempt) {
        // Success only leaves the loop; the call after it gives the verdict. If the DLLs stay busy
        // throughout, the limits add up to 500 + 15 * 1000 + 1000 = 16500 ms, with 15 stars shown.
        if (WaitForDllAccess(DllAttemptWait, stubPath, workerPath)) break;
        AddWaitStar(dialog);
    }
    return WaitForDllAccess(DllAttemptWait, stubPath, workerPath);
}

void WriteDisableSetting() {
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, ShellExtSettingKey, &key) != ERROR_SUCCESS) return;
    static const char off[] = "0"; // the character 0 and its NUL
    RegSetValueExA(key, ShellExtSettingValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(off),
                   sizeof off);
    RegCloseKey(key);
}

// Reached only when the wait has failed. Neither answer writes the stub: Yes ends with 0, anything
// else with 1006 and the registry untouched.
INT_PTR AskToSwitchOff(HWND dialog) {
    int answer = MessageBoxA(dialog, LoadMessage(MsgCannotCloseShellExt), SetupTitle,
                             MB_YESNO | MB_ICONERROR);
    if (answer != IDYES) return EndNotInstalled;
    RemoveShellExtKeys();
    WriteDisableSetting(); // a failure is passed over: the product keeps its own default
    ShowStepMessage(dialog, MsgShellExtSwitchedOff, MB_ICONINFORMATION);
    return EndSwitchedOff;
}

INT_PTR PlaceStub(HWND dialog) {
    // A current stub skips only the writing; a busy worker DLL has still been waited for by then.
    if (StubCurrent) {
        TraceLog("NOT extracting stub DLL.");
        return EndInstalled;
    }
    if (WriteStubDll()) return EndInstalled;
    ShowStepMessage(dialog, MsgCannotCreateStub, MB_TASKMODAL | MB_ICONERROR);
    return EndNotInstalled;
}

INT_PTR RunStubStep(HWND dialog) {
    if (!LoadStubResource()) {
        TraceLog("Access to CXSHLEXT.DLL in resources failed.");
        ShowStepMessage(dialog, MsgCannotAccessStub, MB_TASKMODAL | MB_ICONERROR);
        return EndNotInstalled;
    }
    char stubPath[PathCapacity];
    InstallFolderPath(stubPath, StubFileName);
    if (stubPath[0] != '\0' && FileExists(stubPath)) {
        TraceLog("Stub DLL exists - checking versions.");
        // May empty stubPath, which takes the stub out of the wait below although the file exists.
        CheckStubVersion(stubPath);
    } else {
        TraceLog("Stub DLL does not already exist.");
        stubPath[0] = '\0';
    }
    char workerPath[PathCapacity];
    InstallFolderPath(workerPath, WorkerFileName);
    if (workerPath[0] != '\0' && FileExists(workerPath)) {
        TraceLog("Worker DLL already exists.");
    } else {
        TraceLog("Worker DLL does not already exist.");
        // A missing file must not reach the wait with its path: _lopen would fail on each try and
        // the wait would run to its end.
        workerPath[0] = '\0';
    }

    if (stubPath[0] == '\0' && workerPath[0] == '\0') {
        TraceLog("No exclusive access check required for shell extension DLLs.");
        return PlaceStub(dialog);
    }
    if (stubPath[0] != '\0') TraceLog("Must wait for exclusive access to stub DLL.");
    if (workerPath[0] != '\0') TraceLog("Must wait for exclusive access to worker DLL.");
    if (!WaitWhileShowing(dialog, stubPath, workerPath)) return AskToSwitchOff(dialog);
    return PlaceStub(dialog);
}

} // namespace

void DeployStubDll(HWND dialog) {
    // The step runs before EndDialog is called, so the dialog is still there to show the wait and
    // own the message boxes.
    EndDialog(dialog, RunStubStep(dialog));
}

bool LoadStubResource() {
    HRSRC found = FindResourceA(InstanceHandle, "CX_SHL", "CXSHLEXT");
    if (found == nullptr) {
        TraceLog("Failed to find resource for stub DLL.");
        return false;
    }
    StubSize = SizeofResource(InstanceHandle, found);
    HGLOBAL loaded = LoadResource(InstanceHandle, found);
    if (loaded == nullptr) {
        TraceLog("Failed to load resource for stub DLL.");
        return false;
    }
    // Resource memory belongs to the module and stays valid while it is loaded, so the pointer can
    // be kept and nothing is freed.
    StubImage = static_cast<const unsigned char*>(LockResource(loaded));
    return true;
}

void CheckStubVersion(char* stubPath) {
    FileVersion installed;
    if (!GetFileVersion(stubPath, &installed)) {
        TraceLog("GetVersion failed for existing stub DLL.");
        return;
    }
    FixedFileInfo info;
    // Image blocks with a version part above MaxVersionPart are passed over. If none qualifies,
    // StubCurrent is left alone and the path kept, so the stub is treated as one to replace.
    if (StubImage == nullptr || !FindFixedFileInfo(StubImage, StubSize, MaxVersionPart, &info)) {
        TraceLog("GetVersion failed for new stub DLL in resource.");
        return;
    }
    FileVersion carried = {info.FileVersionMs, info.FileVersionLs};
    TraceLog("Existing stub version = %d.%d.%d.%d", VersionPart(installed, 0),
             VersionPart(installed, 1), VersionPart(installed, 2), VersionPart(installed, 3));
    TraceLog("New stub version = %d.%d.%d.%d", VersionPart(carried, 0), VersionPart(carried, 1),
             VersionPart(carried, 2), VersionPart(carried, 3));
    if (SameVersion(installed, carried)) {
        stubPath[0] = '\0';
        StubCurrent = 1;
    }
}

bool GetFileVersion(const char* path, FileVersion* version) {
    *version = {0, 0};
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return false;
    // With GMEM_FIXED the returned handle is the memory's address, so it is passed on without
    // GlobalLock.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    if (block == nullptr) return false;
    bool found = false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path, 0, size, block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &length) &&
        fixed != nullptr && length >= sizeof *fixed) {
        *version = {fixed->dwFileVersionMS, fixed->dwFileVersionLS};
        found = true;
    }
    // fixed points into this block, so the version words are copied out before it is freed.
    GlobalFree(block);
    return found;
}

bool WaitForDllAccess(DWORD timeout, const char* stubPath, const char* workerPath) {
    const uint32_t deadline = DeadlineAfter(GetTickCount(), timeout);
    if (DeadlineReached(GetTickCount(), deadline)) return false;
    do {
        // Drained before each try so that the dialog keeps repainting during a wait that never
        // sleeps.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (CanOpenExclusively(stubPath) && CanOpenExclusively(workerPath)) return true;
    } while (!DeadlineReached(GetTickCount(), deadline));
    return false;
}

bool CanOpenExclusively(const char* path) {
    if (path == nullptr || path[0] == '\0') return true;
    HFILE file = _lopen(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

bool WriteStubDll() {
    char path[PathCapacity];
    // Built afresh because the caller's copy may have been emptied as a marker.
    InstallFolderPath(path, StubFileName);
    TraceLog("Extracting stub DLL to %s", path);
    // _lcreat truncates an existing file, so an older, longer stub leaves no tail behind.
    HFILE file = path[0] != '\0' ? _lcreat(path, 0) : HFILE_ERROR;
    if (file == HFILE_ERROR) {
        TraceLog("Failed to create file for stub DLL.");
        return false;
    }
    UINT written = _lwrite(file, reinterpret_cast<LPCCH>(StubImage), StubSize);
    // One test covers both a short write and HFILE_ERROR.
    if (written != StubSize) {
        _lclose(file);
        TraceLog("Failed to write to file for stub DLL.");
        return false; // the partial file stays, as any failed copy does
    }
    // The handle from _lcreat is a file handle on Win32.
    SetFileTime(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file)), &SetupFileTime,
                &SetupFileTime, &SetupFileTime);
    // SetFileTime needs the open handle, and follows the write because writing would change the
    // last-write time again.
    _lclose(file);
    return true;
}
