// Resource and control ids of setup.exe, shared by setup.rc and the code.
#pragma once

// Dialog templates.
#define IDD_FOLDER 100
#define IDD_PROGRESS 300

// Folder dialog controls.
#define IDC_FOLDER_EDIT 101
#define IDC_FOLDER_INTRO 106
#define IDC_FOLDER_HINT 107

// Progress dialog controls.
#define IDC_PROGRESS_METER 100
#define IDC_PROGRESS_HEADING 103
#define IDC_PROGRESS_FILE 104

// Program icon group.
#define IDI_SETUP 10
