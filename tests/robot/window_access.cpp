// Windows of other processes: found by process id, read and driven with window messages.
//
// Messages that need an answer go through SendMessageTimeoutA, so a program that stops
// answering fails the call instead of hanging the test; button presses are posted, because the
// program may run a whole modal step (a message box, a long copy) inside its handler.
#include "tests/robot/robot.h"
#include "tests/robot/shown_box.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace robot {
namespace {

constexpr DWORD kPollMs = 20;

struct EnumTarget {
    DWORD processId;
    std::vector<HWND>* found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lParam) {
    auto* target = reinterpret_cast<EnumTarget*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == target->processId) target->found->push_back(window);
    return TRUE;
}

bool SameText(const std::string& a, const char* b) {
    return lstrcmpiA(a.c_str(), b) == 0;
}

// The title as the system keeps it: for a window of another process GetWindowTextA sends no
// message, so a search never waits on a program that stops answering.
std::string StoredTitle(HWND window) {
    char title[1024];
    int length = GetWindowTextA(window, title, sizeof title);
    return length > 0 ? std::string(title, length) : std::string();
}

bool Matches(HWND window, const char* className, const char* title) {
    if (className != nullptr && !SameText(ClassName(window), className)) return false;
    if (title != nullptr && StoredTitle(window) != title) return false;
    return true;
}

template <typename Probe>
auto PollUntil(DWORD timeoutMs, Probe probe) -> decltype(probe()) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto result = probe();
        if (result || std::chrono::steady_clock::now() >= deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

BOOL CALLBACK CollectChild(HWND window, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TopLevelWindows(DWORD processId) {
    std::vector<HWND> found;
    EnumTarget target{processId, &found};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&target));
    return found;
}

HWND FindWindowOf(DWORD processId, const char* className, const char* title) {
    for (HWND window : TopLevelWindows(processId)) {
        if (Matches(window, className, title)) return window;
    }
    return nullptr;
}

HWND WaitForWindow(DWORD processId, const char* className, const char* title, DWORD timeoutMs) {
    return PollUntil(timeoutMs, [&]() -> HWND {
        for (HWND window : TopLevelWindows(processId)) {
            if (IsWindowVisible(window) && Matches(window, className, title)) return window;
        }
        return nullptr;
    });
}

HWND WaitForDialog(DWORD processId, const char* title, DWORD timeoutMs) {
    return WaitForWindow(processId, "#32770", title, timeoutMs);
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    return PollUntil(timeoutMs, [&] { return !IsWindow(window); });
}

std::string ClassName(HWND window) {
    char name[256];
    int length = GetClassNameA(window, name, sizeof name);
    return length > 0 ? std::string(name, length) : std::string();
}

bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result,
                     DWORD timeoutMs) {
    DWORD_PTR answer = 0;
    bool ok =
        SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer) != 0;
    if (result != nullptr) *result = answer;
    return ok;
}

std::string WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length)) return "";
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                         &copied)) {
        return "";
    }
    text.resize(copied <= length ? copied : length);
    return text;
}

HWND Control(HWND dialog, int controlId) {
    return GetDlgItem(dialog, controlId);
}

std::string ControlText(HWND dialog, int controlId) {
    HWND control = Control(dialog, controlId);
    return control != nullptr ? WindowText(control) : std::string();
}

bool SetControlText(HWND dialog, int controlId, const std::string& text) {
    HWND control = Control(dialog, controlId);
    DWORD_PTR result = 0;
    return control != nullptr &&
           SendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                           &result) &&
           result != 0;
}

bool IsEnabled(HWND window) {
    return window != nullptr && IsWindowEnabled(window);
}
bool IsVisible(HWND window) {
    return window != nullptr && IsWindowVisible(window);
}
bool IsControlEnabled(HWND dialog, int controlId) {
    return IsEnabled(Control(dialog, controlId));
}
bool IsControlVisible(HWND dialog, int controlId) {
    return IsVisible(Control(dialog, controlId));
}
HWND Owner(HWND window) {
    return GetWindow(window, GW_OWNER);
}

bool TypeText(HWND edit, const std::string& text) {
    // At the end of what is there, as a user who clicks after the text; posted like the
    // characters, so it is handled before them.
    if (!PostMessageA(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF)) return false;
    for (unsigned char c : text) {
        if (!PostMessageA(edit, WM_CHAR, c, 1)) return false;
    }
    return true;
}

bool ClickButton(HWND dialog, int controlId) {
    HWND button = Control(dialog, controlId);
    return button != nullptr && PostMessageA(button, BM_CLICK, 0, 0);
}

bool PostCommand(HWND dialog, int controlId) {
    HWND control = Control(dialog, controlId);
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control));
}

// The MB_ type whose buttons the box shows (MB_HELP adds a Help button to any of them).
static UINT TypeFlags(const std::vector<BoxButton>& buttons) {
    static const struct {
        UINT type;
        std::vector<int> ids; // sorted
    } types[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDCANCEL, IDYES, IDNO}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDCANCEL, IDRETRY}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    std::vector<int> ids;
    UINT help = 0;
    for (const BoxButton& button : buttons) {
        if (button.id == IDHELP) {
            help = MB_HELP;
        } else {
            ids.push_back(button.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    for (const auto& t : types) {
        if (t.ids == ids) return t.type | help;
    }
    return help;
}

// MB_DEFBUTTONn: the place of the default push button, counted left to right as the user sees.
static UINT DefaultButtonFlag(const std::vector<HWND>& buttons) {
    std::vector<std::pair<LONG, bool>> row; // left edge, is the default
    for (HWND button : buttons) {
        RECT place;
        GetWindowRect(button, &place);
        bool isDefault = (GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        row.emplace_back(place.left, isDefault);
    }
    std::sort(row.begin(), row.end());
    for (size_t i = 0; i < row.size() && i < 4; ++i) {
        if (row[i].second) return static_cast<UINT>(i) * MB_DEFBUTTON2;
    }
    return MB_DEFBUTTON1;
}

// Adds the MB_ICON bits; false when the icon is shown but is not one of the system icons as this
// process knows them (another process's handle).
static bool IconFlags(HWND icon, UINT* flags) {
    if (icon == nullptr || !IsWindowVisible(icon)) return true; // no icon: no bits
    DWORD_PTR handle = 0;
    if (!SendWithTimeout(icon, STM_GETICON, 0, 0, &handle)) return false;
    if (handle == 0) return true; // the static is there without an icon
    static const struct {
        LPCSTR id;
        UINT flag;
    } icons[] = {
        {IDI_HAND, MB_ICONHAND},
        {IDI_QUESTION, MB_ICONQUESTION},
        {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
        {IDI_ASTERISK, MB_ICONASTERISK},
    };
    for (const auto& i : icons) {
        if (reinterpret_cast<DWORD_PTR>(LoadIconA(nullptr, i.id)) == handle) {
            *flags |= i.flag;
            return true;
        }
    }
    return false;
}

// A message box shows its text in static 65535 and its icon in static 1088 (hidden when it has
// none), and has buttons whose ids are the answers. A dialog of our own with a label of id -1
// also has a 65535, but no 1088.
bool ReadShownBox(HWND window, ShownBox* box) {
    if (!SameText(ClassName(window), "#32770") || GetDlgItem(window, 0xFFFF) == nullptr ||
        GetDlgItem(window, 1088) == nullptr) {
        return false;
    }
    box->window = window;
    box->caption = WindowText(window);
    box->text = ControlText(window, 0xFFFF);
    box->owner = Owner(window);
    box->buttons.clear();
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::vector<HWND> buttons;
    for (HWND child : children) {
        if (SameText(ClassName(child), "Button")) {
            box->buttons.push_back({GetDlgCtrlID(child), WindowText(child)});
            buttons.push_back(child);
        }
    }
    box->flags = TypeFlags(box->buttons) | DefaultButtonFlag(buttons);
    box->iconKnown = IconFlags(GetDlgItem(window, 1088), &box->flags);
    return true;
}

ShownBox WaitForShownBox(DWORD processId, DWORD timeoutMs) {
    ShownBox box;
    PollUntil(timeoutMs, [&] {
        for (HWND window : TopLevelWindows(processId)) {
            if (IsWindowVisible(window) && ReadShownBox(window, &box)) return true;
        }
        return false;
    });
    return box;
}

} // namespace robot
