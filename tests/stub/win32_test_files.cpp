// The shell-extension tests' Win32 helpers; see win32_test_files.h.
#include "tests/stub/win32_test_files.h"

#include <gtest/gtest.h>

#include "tests/robot/robot.h"

namespace stubtest {

// Creates and clears scratch folders, copies and reads files, probes for exclusive access and
// edits class registration for tests. MakeScratchFolder's result ends with a backslash, so
// RemoveScratchFolder can append names or a wildcard directly. WaitUntilOpensExclusively polls
// OpensExclusively, and RegisterServerPath hands a null path to DeleteTree, which recurses and
// uses KeyExists to notice when it makes no progress.
std::string MakeScratchFolder(const char* stem) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    unsigned n = GetTickCount() % 100000;
    for (int attempt = 0; attempt < 100; ++attempt, ++n) {
        std::string folder = std::string(temp) + stem + std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder + "\\";
        // A taken name just moves on to the next number; any other error would repeat for all of
        // them.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    ADD_FAILURE() << "cannot make a scratch folder in " << temp << ", error " << GetLastError();
    return std::string(temp);
}

void RemoveScratchFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            // DeleteFileA refuses read-only files, so the attributes are reset first.
            SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(search, &found));
        // An open search handle would keep the folder from being removed below.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool CopyInto(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    robot::ReadFileBytes(path, bytes);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    return robot::WriteFileBytes(path, bytes);
}

bool OpensExclusively(const std::string& path) {
    HFILE file = _lopen(path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

DWORD WaitUntilOpensExclusively(const std::string& path, DWORD limitMs) {
    DWORD start = GetTickCount();
    // Unsigned subtraction gives the elapsed time even when the tick count wraps to 0 in between.
    while (GetTickCount() - start < limitMs) {
        if (OpensExclusively(path)) return GetTickCount();
        Sleep(20);
    }
    return 0;
}

void RegisterServerPath(const char* classId, const char* path) {
    std::string key = std::string("CLSID\\") + classId;
    if (path == nullptr) return DeleteTree(HKEY_CLASSES_ROOT, key);
    RegSetValueA(HKEY_CLASSES_ROOT, (key + "\\InProcServer32").c_str(), REG_SZ, path,
                 static_cast<DWORD>(lstrlenA(path)));
}

void DeleteTree(HKEY root, const std::string& key) {
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    char name[512];
    // The index stays 0 because each deleted subkey moves the next one to the front.
    while (RegEnumKeyA(opened, 0, name, sizeof name) == ERROR_SUCCESS) {
        std::string sub = key + "\\" + name;
        DeleteTree(root, sub);
        if (KeyExists(root, sub)) break; // cannot go deeper: give up instead of looping
    }
    RegCloseKey(opened);
    // Windows NT refuses to delete a key that still has subkeys, hence the children first.
    RegDeleteKeyA(root, key.c_str());
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

} // namespace stubtest
