// The folder selection and the progress phase of the main flow.
//
// The payload is extracted with CRC checking on: a damaged entry ends the run with the
// engine's message instead of installing a silently damaged file.
#include "driver/progress_phase.h"

#include <cstring>

#include "common/bounded_text.h"
#include "deploy/dist_files.h"
#include "driver/folder_dialog.h"
#include "driver/folder_proposal.h"
#include "driver/setup_state.h"
#include "driver/trace_log.h"
#include "ui/message_numbers.h"
#include "ui/message_text.h"
#include "ui/meter.h"
#include "ui/progress_dialog.h"
#include "ui/resources/resource_ids.h"
#include "unzip/extract_state.h"

namespace {

constexpr unsigned NotInstalled = 1006;

void SetMeter(UINT message, unsigned value) {
    SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, message, value, 0);
}

} // namespace

bool ChooseInstallFolder() {
    ProposeInstallFolder();
    TraceLog("registering control class");
    RegisterMeterClass(InstanceHandle);
    TraceLog("Displaying Welcome Dialog");
    const INT_PTR result = FolderDialog();
    if (result == FolderDialogCancelled) {
        ShowMessageId(nullptr, NotInstalled, MB_TASKMODAL | MB_ICONINFORMATION);
        return false;
    }
    return result == 1; // 0: the user switched the shell extension off; nothing more to say
}

bool RunProgressPhase() {
    ProgressDialog = CreateDialogParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                        ProgressDlgProc, 0);
    ShowWindow(ProgressDialog, SW_SHOW);
    ActiveCursor = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR replaced = SetCursor(ActiveCursor);
    UpdateWindow(ProgressDialog);

    const unsigned units = ProgressTotalKB / 10;
    SetMeter(MM_SETPOS, 0);
    SetMeter(MM_SETRANGE, units);
    bool ok = RunDistFilePass(ProgressDialog, DistPassMode::Copy);
    if (ok) ok = ExtractPayload(ProgressDialog);

    ActiveCursor = replaced;
    SetCursor(ActiveCursor);
    SetMeter(MM_SETPOS, units);
    return ok;
}

bool EndProgressPhase(bool ok) {
    ShowWindow(ProgressDialog, SW_HIDE);
    DestroyWindow(ProgressDialog);
    ProgressDialog = nullptr;
    if (!ok) ShowMessageId(nullptr, NotInstalled, MB_TASKMODAL | MB_ICONINFORMATION);
    return ok;
}

bool ExtractPayload(HWND progressDialog) {
    ExtractOptions options;
    memset(&options, 0, sizeof options);
    char archive[PathCapacity];
    FormatText(archive, sizeof archive, "%ssetup.cx", SourceDir);
    options.CheckCrc = 1;
    options.ArchivePath = archive;
    options.OutputDir = InstallPath;
    options.ProgressWindow = progressDialog;
    return ExtractArchive(&options) != 0 && options.Result == 0;
}
