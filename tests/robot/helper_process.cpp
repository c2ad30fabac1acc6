// Helper programs of tests/helpers, started in the group's prefix. Each one gets the names of
// two events: it sets the first when it is ready (its window shown, its file open) and ends
// when the second is set, so that a test never guesses with a sleep.
#include "tests/robot/robot.h"

#include <atomic>
#include <utility>

namespace robot {
namespace {

// Runs helper programs as child processes and steers them through two named events passed on their
// command line. Start creates the events, launches the child and waits for the first; the object
// then keeps the process handles and the quit event until Stop ends the child and closes them.
// Moving hands these over and leaves the source empty, so its destructor does nothing.
std::string EventName(const char* role) {
    static std::atomic<int> counter{0};
    // In process 1234 the first Start yields CxBench-ready-1234-1 and CxBench-quit-1234-2.
    return std::string("CxBench-") + role + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
}

BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId)) PostMessageA(window, WM_CLOSE, 0, 0);
    // TRUE continues the enumeration, so further windows of the helper get WM_CLOSE too.
    return TRUE;
}

} // namespace

Helper::~Helper() {
    Stop();
}

Helper::Helper(Helper&& other) noexcept
    : info_(std::exchange(other.info_, {})), quit_(std::exchange(other.quit_, nullptr)) {}

Helper& Helper::operator=(Helper&& other) noexcept {
    if (this != &other) {
        // Ends the helper held so far; overwriting its handles would leak them and leave it
        // running.
        Stop();
        info_ = std::exchange(other.info_, {});
        quit_ = std::exchange(other.quit_, nullptr);
    }
    return *this;
}

bool Helper::Start(const char* fileName, const std::string& arguments, DWORD timeoutMs) {
    Stop();
    std::string readyName = EventName("ready");
    std::string quitName = EventName("quit");
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quitName.c_str());
    if (ready == nullptr || quit_ == nullptr) {
        if (ready != nullptr) CloseHandle(ready);
        return false;
    }
    std::string program = HelperPath(fileName);
    std::string commandLine = "\"" + program + "\" --ready " + readyName + " --quit " + quitName +
                              (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info_)) {
        CloseHandle(ready);
        CloseHandle(quit_);
        quit_ = nullptr;
        info_ = {};
        return false;
    }
    // Including the process handle ends the wait at once when the helper dies early. If both are
    // signalled, the lower index wins, so a helper that got ready and quickly ended still counts
    // as started.
    HANDLE waits[2] = {ready, info_.hProcess};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    CloseHandle(ready);
    // On false the process handles stay in the object, so ExitCode and Stop still work.
    return which == WAIT_OBJECT_0;
}

DWORD Helper::ProcessId() const {
    return info_.dwProcessId;
}

bool Helper::WaitForExit(DWORD timeoutMs) {
    return info_.hProcess != nullptr &&
           WaitForSingleObject(info_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD Helper::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (info_.hProcess != nullptr) GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

DWORD Helper::Stop(DWORD timeoutMs) {
    // Makes repeated calls harmless, such as the destructor's after an explicit Stop.
    if (info_.hProcess == nullptr) return 0;
    if (quit_ != nullptr) SetEvent(quit_);
    EnumWindows(CloseWindowsOf, static_cast<LPARAM>(info_.dwProcessId));
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(info_.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(info_.hProcess, &code);
    } else {
        TerminateProcess(info_.hProcess, 0xFFFFFFFF);
        // TerminateProcess only initiates the end, so this waits for it, at most 5 seconds.
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
    if (quit_ != nullptr) CloseHandle(quit_);
    info_ = {};
    quit_ = nullptr;
    return code;
}

} // namespace robot
