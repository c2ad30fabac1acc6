// Paths of the programs and files under test as seen inside Wine, and the per-program settings
// of the group's prefix. When the bench runs Wine as another user it stages the host folders
// under CX_STAGE_ROOT first (see tests/wine/wine-run); every host path goes through WinePath.
#include "tests/robot/robot.h"

#include <atomic>
#include <cstring>

namespace robot {
namespace {

std::string Environment(const char* name) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return "";
    return std::string(value, length);
}

std::string WithBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

} // namespace

std::string WinePath(const std::string& hostPath) {
    std::string path = hostPath;
    if (!path.empty() && path[0] == '/') path = Environment("CX_STAGE_ROOT") + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path.size() > 0 && path[0] == '\\' ? "Z:" + path : path;
}

std::string Win32BinDir() {
    return WithBackslash(WinePath(CX_WIN32_BIN));
}
std::string SetupExePath() {
    return Win32BinDir() + "setup.exe";
}
std::string StubDllPath() {
    return Win32BinDir() + "CXSHLSTB.DLL";
}
std::string SourceDir() {
    return WithBackslash(WinePath(CX_SOURCE_DIR));
}

std::string TestBinDir() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    std::string dir(path, length);
    // Our build paths are ASCII, so a plain scan for the last separator is safe here.
    size_t slash = dir.find_last_of('\\');
    return slash == std::string::npos ? "" : dir.substr(0, slash + 1);
}

std::string HelperPath(const char* fileName) {
    return TestBinDir() + fileName;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string NewScratchDir() {
    static std::atomic<int> counter{0};
    CreateDirectoryA("C:\\cxtest", nullptr); // may exist already
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string dir = "C:\\cxtest\\" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(++counter);
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir + "\\";
    }
    return "";
}

bool SetWindowsVersion(const char* exeName, const char* version) {
    std::string key = std::string("Software\\Wine\\AppDefaults\\") + exeName;
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG status;
    if (version == nullptr || *version == '\0') {
        status = RegDeleteValueA(handle, "Version");
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    } else {
        status =
            RegSetValueExA(handle, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                           static_cast<DWORD>(strlen(version) + 1));
    }
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool IsCodePage950() {
    return GetACP() == 950;
}

std::string ScreenshotDir() {
    std::string dir = Environment("CX_SCREENSHOT_DIR");
    if (!dir.empty()) return WithBackslash(WinePath(dir));
    // Otherwise inside the prefix, which goes with the group: the build tree may not be ours
    // to write when Wine runs as the bench user.
    CreateDirectoryA("C:\\cxshots", nullptr); // may exist already
    return "C:\\cxshots\\";
}

} // namespace robot
