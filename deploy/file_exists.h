// FileExists and the shared find record FoundFile.
//
// Every FileExists call refills FoundFile; callers read the last-write time and the low
// 32 bits of the size from it right after their own call (the setup's time stamp, the
// distribution files' sizes, the payload archive's size).
#pragma once

#include <windows.h>

extern WIN32_FIND_DATAA FoundFile;

// True when path (no wildcards) names an existing file or folder; fills FoundFile.
bool FileExists(const char* path);
