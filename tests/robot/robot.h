// The robot: drives the setup program (or any Win32 program) from a GoogleTest program that runs
// under Wine, in the same prefix and on the same display.
//
// The robot owns no window: a process that owns a window and blocks in a debug loop would itself
// count as an unresponsive top-level window. It starts the program as a debuggee and runs the
// debug loop on a thread of its own. On that thread it collects every OutputDebugStringA text
// (the setup's trace), stops every MessageBoxA call to record its arguments exactly and, as
// scripted, answers it without showing the box or lets the box really show, and stops at chosen
// functions of the program's DLLs (e.g. kernel32 `_lcreat`) to run a test callback at that exact
// moment. From the test's own thread it finds the program's windows by process id, reads and sets
// control texts, presses buttons with window messages (never X keystrokes), reads pixels and
// writes screenshots. All waits are bounded.
//
// Also here: the paths of the programs under test inside Wine, the helper programs, the Windows
// version Wine reports per program, and a watcher for in-process tests that show message boxes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace robot {

// ---------------------------------------------------------------------------------------------
// Paths. Test programs see the host's files through Wine's drive Z:. When the bench runs Wine as
// an unprivileged user, the build folders are staged (copied) first; these calls account for it.
// ---------------------------------------------------------------------------------------------

// The Wine path ("Z:\...") of a host (Unix) path, through the staging folder when there is one.
std::string WinePath(const std::string& hostPath);
// The folder of the shipped binaries (CX_WIN32_BIN, default build/win32/bin), ending with '\'.
std::string Win32BinDir();
// Win32BinDir() + "setup.exe" and + "CXSHLSTB.DLL".
std::string SetupExePath();
std::string StubDllPath();
// The folder of the running test program, ending with '\' (the helpers are built beside it).
std::string TestBinDir();
// The full path of a helper program or module of tests/helpers, e.g.
// HelperPath("helper_window.exe").
std::string HelperPath(const char* fileName);
// The project's source folder (for committed fixtures), ending with '\'.
std::string SourceDir();
// A new empty folder under the prefix's C:\ (e.g. "C:\cxtest\3\"), unique per call, ending with
// '\'.
std::string NewScratchDir();
// True when the file or folder exists.
bool PathExists(const std::string& path);
// The whole content of a file into bytes (opened with read and write sharing); false when it
// cannot be opened.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Creates or truncates the file and writes bytes; true when every byte was written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// ---------------------------------------------------------------------------------------------
// Prefix settings.
// ---------------------------------------------------------------------------------------------

// The Windows version Wine reports to programs named exeName (e.g. "setup.exe"): "win95",
// "win98", "winme", "nt40", "nt351", "win31", "winxp", ...; nullptr or "" removes the setting.
// Takes effect for processes started afterwards.
bool SetWindowsVersion(const char* exeName, const char* version);

// The code page of the bench (GetACP()); every Win32 test program checks it before its tests
// run (a global GoogleTest environment linked into each program), tests may assert it again.
bool IsCodePage950();

// ---------------------------------------------------------------------------------------------
// The debuggee.
// ---------------------------------------------------------------------------------------------

// One MessageBoxA call as the program made it.
struct MessageBoxCall {
    HWND owner = nullptr;    // hWnd argument as passed
    std::string text;        // lpText bytes (code page 950), "" when lpText was null
    bool hasText = false;    // lpText was not null
    std::string caption;     // lpCaption bytes, "" when lpCaption was null
    bool hasCaption = false; // lpCaption was not null
    UINT flags = 0;          // uType exactly
    bool shown = false;      // the box really showed (AnswerPolicy returned kShowBox)
    int result = 0;          // the id returned to the program (for a shown box: once it ended)
    bool finished = false;   // the call has returned to the program
    DWORD threadId = 0;      // thread of the debuggee that made the call
};

// What to answer a MessageBoxA call with: a button id (IDOK, IDCANCEL, IDRETRY, IDYES, ...),
// or kShowBox to let the box really show (a test or a screenshot then deals with the window).
constexpr int kShowBox = -1;
using AnswerPolicy = std::function<int(const MessageBoxCall&)>;

class Debuggee;

// The debuggee's state at a breakpoint: its thread is stopped (with all its other threads)
// until the callback returns. Do not SendMessage to the debuggee's windows from a callback (it
// cannot answer while it is stopped): PostMessage is fine, and so is work on files.
struct BreakContext {
    Debuggee* debuggee = nullptr;
    const char* module = nullptr;   // e.g. "KERNEL32.dll" as given to BreakOnCall
    const char* function = nullptr; // e.g. "_lcreat"
    int hit = 0;                    // 1 for the first call since the breakpoint was set
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    CONTEXT* context = nullptr; // at the function's first instruction (ESP -> return address)

    // The 32-bit argument at index i (0 = first), read from the stack.
    DWORD Argument(int i) const;
    // A NUL-terminated ANSI string in the debuggee (at most 4096 bytes), "" for a null pointer.
    std::string String(DWORD address) const;
    // Makes the call return at once with eax, popping argumentBytes (stdcall; 0 for cdecl).
    // The function's body then does not run (fault injection, e.g. a failing _lcreat).
    void SkipCall(DWORD eax, DWORD argumentBytes);
    bool skipped = false; // SkipCall was used: the robot resumes at the return address
};

// What a breakpoint callback wants: keep the breakpoint for later hits or remove it.
enum class AfterBreak { Keep, Remove };
using BreakCallback = std::function<AfterBreak(BreakContext&)>;

struct StartOptions {
    std::string program;     // Windows path of the .exe (e.g. SetupExePath())
    std::string commandLine; // full command line; empty: the program path in quotes
    std::string currentDir;  // empty: the program's own folder
    // MessageBoxA answers: used for every call; when unset, ScriptAnswers() then
    // DefaultAnswer apply.
    AnswerPolicy answer;
    // When no policy and no scripted answer is left; may be kShowBox. Start(options) replaces
    // what SetDefaultAnswer set before it.
    int defaultAnswer = IDOK;
    bool showWindow = true; // STARTF_USESHOWWINDOW with SW_SHOWNORMAL
};

// A program started under the robot's debug loop. Destroying it (or a test failure that
// leaves the scope) kills the process if it still runs and ends the loop.
class Debuggee {
  public:
    Debuggee();
    ~Debuggee();
    Debuggee(const Debuggee&) = delete;
    Debuggee& operator=(const Debuggee&) = delete;

    // Starts the program and returns once its process exists (at its creation event, before
    // any of its own code has run). False (and LastError() says why) when it failed.
    bool Start(const StartOptions& options);
    // Convenience: program with the given arguments appended after its quoted path.
    bool Start(const std::string& program, const std::string& arguments = "",
               const std::string& currentDir = "");
    std::string LastError() const;

    DWORD ProcessId() const;
    HANDLE ProcessHandle() const;

    // Scripted MessageBoxA answers, used in order before defaultAnswer (e.g. {IDRETRY,
    // IDCANCEL}). May be called before Start or while the program runs.
    void ScriptAnswers(std::initializer_list<int> ids);
    void SetDefaultAnswer(int id);

    // Stops at the first instruction of module!function in the debuggee (resolved from the
    // robot's own copy of the module, so forwarded exports land where the code really is) on
    // its hit-th call and every call after it, running callback each time until it returns
    // Remove. May be called before Start (set when the module loads) or while it runs.
    void BreakOnCall(const char* module, const char* function, int hit, BreakCallback callback);
    // The number of calls of module!function seen so far (counting from BreakOnCall).
    int CallCount(const char* module, const char* function) const;
    // Waits until module!function has been called at least count times (its breakpoint must be
    // set); false on time-out or when the program ended first.
    bool WaitForCalls(const char* module, const char* function, int count, DWORD timeoutMs);

    // Everything the program wrote with OutputDebugStringA, in order, one string per call,
    // with the text exactly as sent (a trailing newline is kept if the program sent one).
    std::vector<std::string> Traces() const;
    // True when a trace containing needle has arrived (waits up to timeoutMs).
    bool WaitForTrace(const std::string& needle, DWORD timeoutMs);
    bool HasTrace(const std::string& needle) const;

    // Every MessageBoxA call so far, in order.
    std::vector<MessageBoxCall> MessageBoxes() const;
    // Waits until at least count MessageBoxA calls have been made; false on time-out.
    bool WaitForMessageBoxes(size_t count, DWORD timeoutMs);

    // Waits for the program's end; false on time-out. Then ExitCode() is valid.
    bool WaitForExit(DWORD timeoutMs);
    bool HasExited() const;
    DWORD ExitCode() const;
    // Ends the program (TerminateProcess) and the debug loop.
    void Kill();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// Windows of other processes (called from the test's thread, never from a break callback).
// Every message to another process is sent with a time-out of kSendTimeoutMs.
// ---------------------------------------------------------------------------------------------

constexpr DWORD kSendTimeoutMs = 5000;

// Top-level windows of the process (in Z order, as EnumWindows lists them), visible or not.
std::vector<HWND> TopLevelWindows(DWORD processId);
// The first top-level window of the process whose class (case-insensitive) and title match;
// nullptr for either means "any". Returns nullptr when there is none.
HWND FindWindowOf(DWORD processId, const char* className, const char* title);
// Waits (polling every 20 ms) until such a window exists and is visible; nullptr on time-out.
HWND WaitForWindow(DWORD processId, const char* className, const char* title, DWORD timeoutMs);
// A dialog (class "#32770") of the process, e.g. WaitForDialog(pid, nullptr, 10000).
HWND WaitForDialog(DWORD processId, const char* title, DWORD timeoutMs);
// Waits until the window no longer exists; false on time-out.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

std::string ClassName(HWND window);
std::string WindowText(HWND window); // WM_GETTEXT, code page 950 bytes
std::string ControlText(HWND dialog, int controlId);
bool SetControlText(HWND dialog, int controlId, const std::string& text); // WM_SETTEXT
HWND Control(HWND dialog, int controlId);
bool IsEnabled(HWND window);
bool IsVisible(HWND window);
bool IsControlEnabled(HWND dialog, int controlId);
bool IsControlVisible(HWND dialog, int controlId);
HWND Owner(HWND window); // GW_OWNER
// Types text at the end of an edit control's text as posted WM_CHAR messages (ASCII; each byte
// a character); the caret is put at the end first.
bool TypeText(HWND edit, const std::string& text);

// Presses a button: posts BM_CLICK to the control (returns at once; the program handles it in
// its own time). Use WaitFor... afterwards.
bool ClickButton(HWND dialog, int controlId);
// Posts WM_COMMAND (BN_CLICKED from the control) to the dialog: works for disabled buttons too.
bool PostCommand(HWND dialog, int controlId);
// Sends a message with a time-out; false when the window does not answer within timeoutMs.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result,
                     DWORD timeoutMs = kSendTimeoutMs);

// A shown message box (class "#32770") of the process: its text (static 65535) and caption.
struct BoxButton {
    int id = 0;       // control id, which is what the box returns when it is pressed
    std::string text; // e.g. "重試(&R)" in code page 950
};
struct ShownBox {
    HWND window = nullptr;
    std::string caption;
    std::string text; // static 65535, line feeds intact
    HWND owner = nullptr;
    std::vector<BoxButton> buttons; // in child order
    // The MessageBoxA flags read back from the window: the MB_ type from the set of buttons,
    // MB_HELP, MB_DEFBUTTONn from the default button's place (left to right), and the MB_ICON
    // bits from the icon, which can be told only in the box's own process (another process's
    // icon handle does not compare): iconKnown says whether they could.
    UINT flags = 0;
    bool iconKnown = false;
};
// Waits for a shown message box of the process; window is nullptr on time-out.
ShownBox WaitForShownBox(DWORD processId, DWORD timeoutMs);

// ---------------------------------------------------------------------------------------------
// Pixels and screenshots (read from the screen, so the window must be visible and on top).
// ---------------------------------------------------------------------------------------------

// The colour of the pixel at client coordinates (x, y) of window; CLR_INVALID on failure.
COLORREF ClientPixel(HWND window, int x, int y);
// The client area as rows of 0x00RRGGBB pixels (top row first); empty on failure.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // width * height
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
Pixels CaptureClient(HWND window);
// Writes a PNG of the window (with its frame; nullptr: the whole screen) to path. When the
// environment names CX_SCREENSHOT_DIR and path is a bare file name, the file goes there.
bool Screenshot(HWND window, const std::string& path);
// The folder screenshots go to (CX_SCREENSHOT_DIR, or C:\cxshots\ in the prefix), ending '\'.
std::string ScreenshotDir();

// ---------------------------------------------------------------------------------------------
// Helper programs of tests/helpers, started in the group's prefix (not debugged).
// ---------------------------------------------------------------------------------------------

class Helper {
  public:
    Helper() = default;
    ~Helper(); // Stop()
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    Helper(Helper&& other) noexcept;
    Helper& operator=(Helper&& other) noexcept;

    // Starts HelperPath(fileName) with the arguments and waits (up to timeoutMs) until it
    // says it is ready. The robot adds "--ready NAME --quit NAME" for its events.
    bool Start(const char* fileName, const std::string& arguments, DWORD timeoutMs = 10000);
    DWORD ProcessId() const;
    // Asks the helper to end (its quit event, and WM_CLOSE to its windows), waits up to
    // timeoutMs, then terminates it. Returns its exit code (or 0xFFFFFFFF if terminated).
    DWORD Stop(DWORD timeoutMs = 3000);
    bool WaitForExit(DWORD timeoutMs);
    DWORD ExitCode() const; // STILL_ACTIVE while it runs

  private:
    PROCESS_INFORMATION info_ = {};
    HANDLE quit_ = nullptr;
};

// A window of the given class and title (e.g. "CorvexWClass"), stays until closed or stopped.
// Arguments: --class NAME --title TEXT
// helper_hung_window.exe: the same, but once ready its thread sleeps (--sleep-ms, default
// 60000) without answering messages. helper_file_manager.exe --dll PATH [--keep]: a window of
// class "WFS_Frame" that holds the DLL loaded until it gets message 1543 (then frees it; with
// --keep it never does). helper_hold_file.exe --file PATH [--ms N]: holds the file open without
// sharing for N ms (default: until stopped). helper_module.dll: an empty DLL to be held.

// ---------------------------------------------------------------------------------------------
// In-process message boxes (unit tests whose code under test calls MessageBoxA itself).
// ---------------------------------------------------------------------------------------------

// While it lives, a thread finds every message box (class "#32770") of this process, records
// its owner, caption and text, and presses the given button (default: IDOK, else the first
// button it finds) with BM_CLICK.
class MessageBoxWatcher {
  public:
    explicit MessageBoxWatcher(int button = IDOK);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The boxes seen so far, in order.
    std::vector<ShownBox> Boxes() const;
    // Waits until at least count boxes were seen.
    bool WaitForBoxes(size_t count, DWORD timeoutMs);
    void SetButton(int button);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every Win32 test program carries a guard that fails the running test when a message box of
// its own process stands unanswered longer than this (and then closes it with its first
// button), instead of hanging until the bench's time-out. Default 60 s, or the environment's
// CX_STRAY_BOX_SECONDS; 0 turns the guard off.
void SetStrayBoxLimit(int seconds);
int StrayBoxLimit();

} // namespace robot
