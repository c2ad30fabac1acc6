// The helpers' command line: tokens split at blanks, double quotes group blanks into a token
// (no escapes: the tests pass plain paths and titles).
#include "tests/helpers/helper_args.h"

namespace helper {
namespace {

// For example, `h.exe --title "a b"c ""` yields `--title`, `a bc` and an empty token: quotes are
// dropped, and may open or close mid-token.
std::vector<std::string> Tokens() {
    std::vector<std::string> tokens;
    const char* p = GetCommandLineA();
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        std::string token;
        bool quoted = false;
        // An unclosed quote takes in everything up to the terminating NUL.
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"') {
                quoted = !quoted;
            } else {
                token += *p;
            }
            ++p;
        }
        tokens.push_back(token);
    }
    if (!tokens.empty()) tokens.erase(tokens.begin()); // the program itself
    return tokens;
}

// The caller owns the returned handle; null means an empty name or a failed open.
HANDLE OpenNamedEvent(const char* option) {
    std::string name = Option(option);
    return name.empty() ? nullptr
                        : OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
}

} // namespace

std::vector<std::pair<std::string, std::string>> Options() {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> tokens = Tokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].rfind("--", 0) != 0) continue;
        std::string name = tokens[i].substr(2);
        std::string value;
        // A following token that starts with `--` is the next option, so `--ready --quit q` gives
        // `ready` an empty value.
        if (i + 1 < tokens.size() && tokens[i + 1].rfind("--", 0) != 0) value = tokens[++i];
        options.emplace_back(name, value);
    }
    return options;
}

// The first of duplicate options wins; one given without a value returns an empty string, not the
// fallback.
std::string Option(const char* name, const char* fallback) {
    for (const auto& option : Options()) {
        if (option.first == name) return option.second;
    }
    return fallback;
}

bool HasOption(const char* name) {
    for (const auto& option : Options()) {
        if (option.first == name) return true;
    }
    return false;
}

void SignalReady() {
    HANDLE ready = OpenNamedEvent("ready");
    if (ready != nullptr) {
        SetEvent(ready);
        CloseHandle(ready);
    }
}

HANDLE QuitEvent() {
    // Opened on the first call only; later calls share this handle, so callers must not close it.
    static HANDLE quit = OpenNamedEvent("quit");
    return quit;
}

int RunMessageLoop() {
    HANDLE quit = QuitEvent();
    for (;;) {
        DWORD count = quit != nullptr ? 1 : 0;
        DWORD woke = MsgWaitForMultipleObjects(count, &quit, FALSE, INFINITE, QS_ALLINPUT);
        // With no quit event, WAIT_OBJECT_0 + 0 signals messages instead, hence the test of count.
        if (count == 1 && woke == WAIT_OBJECT_0) return 0;
        MSG message;
        // Empties the queue before waiting again, because the wait ignores messages that an
        // earlier peek left there.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

} // namespace helper
