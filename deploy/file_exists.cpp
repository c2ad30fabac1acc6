// FileExists: one FindFirstFileA lookup into the process-wide FoundFile.
#include "deploy/file_exists.h"

WIN32_FIND_DATAA FoundFile;

bool FileExists(const char* path) {
    HANDLE search = FindFirstFileA(path, &FoundFile);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search); // only the first match is wanted
    return true;
}
