// Definitions of the process-wide state declared in setup_state.h; all start out zero.
#include "driver/setup_state.h"

char SetupTitle[SetupTitleCapacity];
char OriginPath[PathCapacity];
char SourceDir[PathCapacity];
char InstallPath[PathCapacity];
char InstallDir[PathCapacity];
uint32_t ProgressTotalKB;

#ifdef _WIN32
HINSTANCE InstanceHandle;
HCURSOR ActiveCursor;
FILETIME SetupFileTime;
HWND ProgressDialog;
#endif
