// cxunzip: the extraction engine as a command-line tool, to test, extract or verify an archive
// exactly as the setup program reads it.
//
//   cxunzip [-t] [-d DIR] [-p] [-e] [-C] [-P PASSWORD] [-O OFFSET] ARCHIVE [NAME...]
//
// The exit status is the run's Result (0, 2 or 99); a usage error exits with 64.
#include "unzip/extract_state.h"
#include "unzip/host/engine_host_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Command-line words become an ExtractOptions, which main hands to ExtractArchive between
// WatchTerminal and EndTerminalProgress; the run's outcome comes back in the Result field of that
// same struct and becomes the exit status. Usage errors end the process before extraction starts.
// The options point into argv and into a heap-allocated name list, so the list is freed only after
// the run.
constexpr int UsageStatus = 64;

const char UsageText[] =
    "usage: cxunzip [-t] [-d DIR] [-p] [-e] [-C] [-P PASSWORD] [-O OFFSET] ARCHIVE [NAME...]\n"
    "  -t           test only: decode and check every entry, write nothing\n"
    "  -d DIR       extract into DIR (default: the current folder)\n"
    "  -p           keep the stored folder paths\n"
    "  -e           skip empty entries\n"
    "  -C           do not check CRCs\n"
    "  -P PASSWORD  use PASSWORD for encrypted entries instead of the built-in one\n"
    "  -O OFFSET    start reading at byte OFFSET\n"
    "  NAME...      extract only these entries (stored names, '/' between folders)\n";

// Does not return, so callers carry on without an else branch: after a call the option value is
// known to be set. A null problem prints the usage text alone.
[[noreturn]] void Usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "cxunzip: %s\n", problem);
    std::fputs(UsageText, stderr);
    std::exit(UsageStatus);
}

// Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "10" gives 10. On
// failure *offset is left untouched.
bool ParseOffset(const char* text, int32_t* offset) {
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    long long value = std::strtoll(text, &end, 0);
    // end == text catches a word with no digits, and *end catches trailing characters, as in
    // "12k".
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > INT32_MAX) return false;
    *offset = static_cast<int32_t>(value);
    return true;
}

// The filter list in command-line order.
NameFilterNode* MakeFilter(int count, char** names) {
    NameFilterNode* first = nullptr;
    // link points at the pointer to fill next, first the head and then each node's Next, so
    // appending needs no special case for an empty list. The zeroed memory from calloc ends the
    // list; with no names the result is null.
    NameFilterNode** link = &first;
    for (int i = 0; i < count; ++i) {
        size_t length = std::strlen(names[i]);
        auto* node = static_cast<NameFilterNode*>(std::calloc(1, sizeof(NameFilterNode) + length));
        if (node == nullptr) {
            std::fputs("cxunzip: out of memory\n", stderr);
            std::exit(2);
        }
        std::memcpy(node->Name, names[i], length + 1);
        *link = node;
        link = &node->Next;
    }
    return first;
}

void FreeFilter(NameFilterNode* node) {
    while (node != nullptr) {
        NameFilterNode* next = node->Next;
        std::free(node);
        node = next;
    }
}

// Which option takes a value; the value may follow in the same word ("-dout") or the next.
bool TakesValue(char option) {
    return option == 'd' || option == 'P' || option == 'O';
}

} // namespace

int main(int argc, char** argv) {
    ExtractOptions options = {};
    options.CheckCrc = 1;
    bool testOnly = false;
    const char* outputDir = nullptr;
    int i = 1;
    // A lone "-" is not an option and ends the loop as the archive name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        for (const char* p = argv[i] + 1; *p != '\0'; ++p) {
            char option = *p;
            const char* value = nullptr;
            if (TakesValue(option)) {
                if (p[1] != '\0') {
                    value = p + 1;
                } else if (i + 1 < argc) {
                    // The next word is taken whatever it looks like, even with a leading '-'.
                    value = argv[++i];
                } else {
                    Usage("an option needs a value");
                }
            }
            switch (option) {
            case 't':
                testOnly = true;
                break;
            case 'd':
                outputDir = value;
                break;
            case 'p':
                options.KeepPaths = 1;
                break;
            case 'e':
                options.SkipEmpty = 1;
                break;
            case 'C':
                options.CheckCrc = 0;
                break;
            case 'P':
                options.UsePassword = 1;
                options.Password = value;
                break;
            case 'O':
                if (!ParseOffset(value, &options.ArchiveOffset)) Usage("bad offset");
                break;
            default:
                Usage("unknown option");
            }
            // The rest of the word was the value, not more letters: "-tdout" sets t, then d with
            // "out".
            if (value != nullptr) break;
        }
    }
    if (i >= argc) Usage(nullptr);
    if (testOnly && outputDir != nullptr) Usage("-t and -d do not go together");
    options.ArchivePath = argv[i++];
    options.OutputDir = testOnly ? nullptr : (outputDir != nullptr ? outputDir : "");
    options.NameFilter = MakeFilter(argc - i, argv + i);

    struct stat info = {};
    uint32_t total = 0;
    // If stat fails the total stays 0 and the extraction still runs, leaving it to set the Result.
    if (::stat(options.ArchivePath, &info) == 0 && info.st_size > 0)
        total = info.st_size > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(info.st_size);
    WatchTerminal(total);
    ExtractArchive(&options);
    EndTerminalProgress(options.Result == 0);
    FreeFilter(options.NameFilter);
    return options.Result;
}
