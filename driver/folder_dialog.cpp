// The install folder dialog. OK runs AcceptInstallFolder inside the dialog's own loop; its
// waits (the 250 ms help-file probe, the stub step's waits) drain the message queue while the
// buttons still work, so a second OK or a Cancel pressed then is ignored: an acceptance never
// starts inside another, and a Cancel cannot end the dialog under a running acceptance.
#include "driver/folder_dialog.h"

#include <direct.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "deploy/dist_files.h"
#include "deploy/file_exists.h"
#include "driver/exclusive_open.h"
#include "driver/folder_proposal.h"
#include "driver/setup_state.h"
#include "driver/trace_log.h"
#include "ui/centre_on_screen.h"
#include "ui/message_text.h"
#include "ui/resources/resource_ids.h"
#if CX_HAS_STUB_STEP
#include "deploy/stub_deploy.h"
#endif

namespace {

constexpr UINT EditLimit = 259;
constexpr DWORD HelpFileWaitMs = 250;

bool AcceptanceRunning = false; // set while AcceptInstallFolder runs (see above)

bool IsFormAccepted(const char* text) {
    if ((text[0] == '\\' && text[1] == '\\') || (text[0] == '/' && text[1] == '/')) return true;
    return text[0] != '\0' && text[1] == ':';
}

// X: and X:\ become X:\; any other text loses one trailing backslash (a slash stays).
void Normalise(char* text, size_t capacity) {
    const size_t length = strlen(text);
    if (length >= 2 && text[1] == ':' && (length == 2 || (length == 3 && text[2] == '\\'))) {
        CopyText(text + 2, capacity - 2, "\\");
        return;
    }
    if (EndsWithSeparator(text, Separators::Backslash)) text[length - 1] = '\0';
}

void Refuse(HWND dialog, int id, unsigned flags, const char* argument = "") {
    ShowMessageId(dialog, id, flags, argument);
}

// Step 7: the old 16-bit program. False when the user keeps it (the dialog stays open).
bool RemoveOldVersionOnRequest(HWND dialog) {
    if (ShowMessageId(dialog, 1049, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES) return false;
    if (ShowMessageId(dialog, 1051, MB_YESNO | MB_ICONQUESTION, InstallPath) != IDYES) return false;
    char oldProgram[PathCapacity + 16];
    FormatText(oldProgram, sizeof oldProgram, "%scorvex.exe", InstallDir);
    DeleteFileA(oldProgram); // the outcome does not matter: the folder is taken either way
    return true;
}

// Steps 9 and 10: the payload archive must be there; its size completes the total.
bool AddPayloadSize() {
    char archive[PathCapacity];
    FormatText(archive, sizeof archive, "%ssetup.cx", SourceDir);
    if (!FileExists(archive)) {
        MessageBoxA(nullptr, "setup.cx is missing", nullptr, MB_OK);
        return false;
    }
    ProgressTotalKB = (ProgressTotalKB + FoundFile.nFileSizeLow) >> 10;
    return true;
}

// Step 11: the folder becomes the current directory, created first when needed (one level).
bool EnterInstallFolder() {
    if (_chdir(InstallPath) == 0) return true;
    return _mkdir(InstallPath) == 0 && _chdir(InstallPath) == 0;
}

void DisableControls(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDC_FOLDER_EDIT), FALSE);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
}

void RunAcceptance(HWND dialog) {
    char text[PathCapacity] = {};
    GetDlgItemTextA(dialog, IDC_FOLDER_EDIT, text, sizeof text);
    if (!IsFormAccepted(text)) return Refuse(dialog, 1024, MB_ICONERROR);
    Normalise(text, sizeof text);
    CopyText(InstallPath, PathCapacity, text);
    CopyText(InstallDir, PathCapacity, InstallPath);
    // A folder of 259 characters leaves no room for its backslash, nor for any file in it:
    // it cannot be installed into, so it is refused as a folder that cannot be created.
    if (!AppendBackslash(InstallDir, PathCapacity))
        return Refuse(dialog, 1004, MB_ICONINFORMATION, InstallPath);

    if (lstrcmpiA(InstallDir, SourceDir) == 0) return Refuse(dialog, 1016, MB_ICONERROR);
    if (IsFolderReadOnly(InstallDir)) return Refuse(dialog, 1050, MB_ICONERROR);
    if (FolderHasOldVersion(InstallDir) && !RemoveOldVersionOnRequest(dialog)) return;

    ProgressTotalKB = 0;
    if (!RunDistFilePass(dialog, DistPassMode::Sizing)) return;
    if (!AddPayloadSize()) return;
    if (!EnterInstallFolder()) return Refuse(dialog, 1004, MB_ICONINFORMATION, InstallPath);

    DisableControls(dialog);
#if CX_HAS_STUB_STEP
    DeployStubDll(dialog);
#else
    EndDialog(dialog, 1);
#endif
}

INT_PTR OnInitDialog(HWND dialog) {
    SetWindowTextA(dialog, SetupTitle);
    CentreOnScreen(dialog);
    SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, ProposedFolder);
    SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, EM_LIMITTEXT, EditLimit, 0);
    return TRUE; // the system sets the focus
}

void OnEditNotification(HWND dialog, HWND edit) {
    const bool hasText = SendMessageA(edit, EM_LINELENGTH, 0, 0) != 0;
    EnableWindow(GetDlgItem(dialog, IDOK), hasText);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDOK:
        if (!AcceptanceRunning) AcceptInstallFolder(dialog);
        return TRUE;
    case IDCANCEL:
        if (!AcceptanceRunning) EndDialog(dialog, FolderDialogCancelled);
        return TRUE;
    case IDC_FOLDER_EDIT:
        OnEditNotification(dialog, reinterpret_cast<HWND>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK FolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam, lParam);
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR FolderDialog() {
    return DialogBoxParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_FOLDER), nullptr, FolderDlgProc, 0);
}

void AcceptInstallFolder(HWND dialog) {
    AcceptanceRunning = true;
    RunAcceptance(dialog);
    AcceptanceRunning = false;
}

bool IsFolderReadOnly(const char* folder) {
    TraceLog("In folder read only");
    char path[PathCapacity + 16];
    FormatText(path, sizeof path, "%scorvex.hlp", folder);
    TraceLog("Check if the dest folder contains corvex.hlp");
    if (!FileExists(path)) {
        TraceLog("Failed to find the file");
        return false;
    }
    TraceLog("File exists");
    TraceLog("Check if corvex.hlp is read only");
    return !WaitForExclusiveOpen(path, HelpFileWaitMs);
}

bool AppendBackslash(char* text, size_t capacity) {
    return AppendBackslashIfMissing(text, capacity, Separators::BackslashOrSlash);
}
