// The progress dialog's procedure. Cancel is confirmed with message 1005 before the flag is
// set; once set, the button is disabled, which also stops the Close command from producing
// another Cancel. The answer to PDM_PROGRESS goes to the sender through DWLP_MSGRESULT: the
// procedure's own return value only tells the dialog manager that the message was handled.
#include "ui/progress_dialog.h"

#include "driver/setup_state.h"
#include "ui/centre_on_screen.h"
#include "ui/message_numbers.h"
#include "ui/message_text.h"
#include "ui/pump_messages.h"
#include "ui/resources/resource_ids.h"

uint32_t CopiedBytes = 0;

namespace {

constexpr UINT CancelQuestion = 1005;

INT_PTR OnInitDialog(HWND dialog) {
    SetWindowTextA(dialog, SetupTitle);
    CentreOnScreen(dialog);
    return TRUE; // the system sets the focus
}

INT_PTR OnShowWindow(HWND dialog, WPARAM shown) {
    if (shown) {
        EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
        SetDlgItemTextA(dialog, IDC_PROGRESS_FILE, "");
    }
    return FALSE;
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
    // Only a plain IDOK/IDCANCEL command (notification code 0) asks the question.
    if (wParam == IDOK || wParam == IDCANCEL) {
        if (ShowMessageId(dialog, CancelQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            CancelRequested = 1;
        }
    }
    return TRUE;
}

INT_PTR OnProgress(HWND dialog, WPARAM archiveUnits) {
    const WPARAM pos = CopiedBytes / 10240 + archiveUnits;
    SendDlgItemMessageA(dialog, IDC_PROGRESS_METER, MM_SETPOS, pos, 0);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, CancelRequested);
    return TRUE;
}

} // namespace

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_SHOWWINDOW:
        return OnShowWindow(dialog, wParam);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case PDM_SETFILE:
        SetDlgItemTextA(dialog, IDC_PROGRESS_FILE, reinterpret_cast<const char*>(lParam));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case PDM_PROGRESS:
        return OnProgress(dialog, wParam);
    default:
        return FALSE;
    }
}
