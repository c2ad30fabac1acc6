// The middle of the run: from the folder proposal through the folder dialog to the progress
// phase, in which the distribution text files are copied and the payload archive is extracted
// under the progress dialog.
#pragma once

#ifdef _WIN32
#include <windows.h>

// Proposal, meter class and folder dialog. True when the folder was accepted and prepared;
// false when the run ends here (after message 1006 when the dialog was cancelled or failed).
bool ChooseInstallFolder();

// Opens the progress dialog (ProgressDialog), copies the listed files and extracts the payload
// with the wait cursor, and sets the meter full. True when everything was installed; the
// dialog is left on the screen for the hand-off.
bool RunProgressPhase();

// Hides and destroys the progress dialog; when ok is false, shows message 1006 after it is
// gone. Returns ok.
bool EndProgressPhase(bool ok);

// Extracts SourceDir's setup.cx into InstallPath, reporting to the progress dialog. True only
// when the engine ran and every entry was extracted with its CRC right.
bool ExtractPayload(HWND progressDialog);
#endif
