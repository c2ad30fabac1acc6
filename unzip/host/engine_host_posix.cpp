// The engine's platform layer on Linux, for cxunzip and the native tests. Paths that the engine
// creates or deletes use '\' between folders; they are written with '/' here. OEM and ANSI are
// the same character set. Messages go to standard error, converted from code page 950 to UTF-8.
// On a terminal, progress is a bar on standard error, and Ctrl-C becomes a cancel that the
// engine sees at its next progress point.
#include "unzip/host/engine_host.h"
#include "unzip/host/engine_host_posix.h"

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "ui/message_text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PathCapacity = 4096;

volatile std::sig_atomic_t Interrupted = 0;

// '\' becomes '/', stepping over double-byte characters whose second byte is 0x5C.
bool PosixPath(const char* path, char* out) {
    if (!CopyText(out, PathCapacity, path)) return false;
    ReplaceSeparator(out, '\\', '/');
    return true;
}

HostFile OpenArchiveFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? HostNoFile : fd;
}

int32_t ReadBytes(HostFile file, void* buffer, uint32_t count) {
    auto* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(static_cast<int>(file), bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t SeekFile(HostFile file, int32_t distance, int origin) {
    off_t at = ::lseek(static_cast<int>(file), distance, origin == 0 ? SEEK_SET : SEEK_CUR);
    // Positions past 2 GB do not fit the engine's signed 32-bit answer.
    if (at < 0 || at > INT32_MAX) return -1;
    return static_cast<int32_t>(at);
}

void CloseFile(HostFile file) {
    ::close(static_cast<int>(file));
}

HostFile CreateOutput(const char* path) {
    char local[PathCapacity];
    if (!PosixPath(path, local)) return HostNoFile;
    int fd = ::open(local, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? HostNoFile : fd;
}

int32_t WriteBytes(HostFile file, const void* data, uint32_t count) {
    const auto* bytes = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(static_cast<int>(file), bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

// The MS-DOS fields as local time; false for values that are no date or time (day 0, month 13,
// hour 24, 30 February ...), which a normalising mktime would otherwise quietly accept.
bool SetDosTime(HostFile file, uint16_t dosDate, uint16_t dosTime) {
    std::tm local = {};
    local.tm_year = 80 + (dosDate >> 9);
    local.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
    local.tm_mday = dosDate & 0x1F;
    local.tm_hour = dosTime >> 11;
    local.tm_min = (dosTime >> 5) & 0x3F;
    local.tm_sec = (dosTime & 0x1F) * 2;
    local.tm_isdst = -1;
    std::tm asked = local;
    if (asked.tm_mon < 0 || asked.tm_mon > 11 || asked.tm_mday < 1 || asked.tm_hour > 23 ||
        asked.tm_min > 59 || asked.tm_sec > 58)
        return false;
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1) || local.tm_mday != asked.tm_mday ||
        local.tm_mon != asked.tm_mon)
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // last access unchanged
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return ::futimens(static_cast<int>(file), times) == 0;
}

bool DeleteOutput(const char* path) {
    char local[PathCapacity];
    return PosixPath(path, local) && ::unlink(local) == 0;
}

bool AllocateBlock(uint32_t size, HostMemory* block) {
    void* data = std::calloc(size != 0 ? size : 1, 1);
    block->Handle = data;
    block->Data = data;
    return data != nullptr;
}

void FreeBlock(HostMemory* block) {
    std::free(block->Handle);
    block->Handle = nullptr;
    block->Data = nullptr;
}

void SameCharacterSet(char*) {}

// Code page 950 to UTF-8 for the terminal; bytes that do not convert are shown as '?'.
void WriteUtf8Line(const char* text) {
    char utf8[4 * FormatScratchSize];
    size_t outLeft = sizeof utf8 - 1;
    char* out = utf8;
    iconv_t cd = iconv_open("UTF-8", "CP950");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;
        *out++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    *out = '\0';
    std::fprintf(stderr, "%s\n", utf8);
}

bool ProgressShown = false;

void EndProgressLine() {
    if (ProgressShown) std::fputc('\n', stderr);
    ProgressShown = false;
}

void ShowErrorBox(HostWindow, const char* text) {
    EndProgressLine();
    WriteUtf8Line(text);
}

// The posix "progress window" is the terminal, once cxunzip has asked for the bar.
bool BarWanted = false;
uint32_t BarTotal = 0; // archive bytes, the bar's 100 %
char ShownName[264];
uint32_t LastUnits = 0; // the last figure drawn

void DrawBar(uint32_t units) {
    constexpr int Width = 30;
    uint64_t done = static_cast<uint64_t>(units) * 10240u;
    int percent = BarTotal == 0 ? 100 : static_cast<int>(done * 100 / BarTotal);
    if (percent > 100) percent = 100;
    char bar[Width + 1];
    int filled = percent * Width / 100;
    for (int i = 0; i < Width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[Width] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%  %-40.40s", bar, percent, ShownName);
    ProgressShown = true;
}

void SendSetFile(HostWindow, const char* name) {
    CopyText(ShownName, sizeof ShownName, name);
    if (BarWanted) DrawBar(LastUnits);
}

intptr_t SendProgress(HostWindow, uint16_t units) {
    LastUnits = units;
    if (BarWanted) DrawBar(units);
    return Interrupted;
}

int DrainMessages() {
    if (Interrupted) EndProgressLine();
    return Interrupted;
}

// ASCII letters compare without case; double-byte characters must match byte for byte.
bool SameTextIgnoringCase(const char* a, const char* b) {
    for (;;) {
        auto ca = static_cast<unsigned char>(*a);
        auto cb = static_cast<unsigned char>(*b);
        if (ca == '\0' || cb == '\0') return ca == cb;
        if (IsLeadByte(ca)) {
            if (ca != cb || a[1] != b[1]) return false;
            if (a[1] == '\0') return true;
            a += 2;
            b += 2;
            continue;
        }
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        ++a;
        ++b;
    }
}

const char* LoadText(int id) {
    return LoadMessage(id);
}

} // namespace

const EngineHost PlatformHost = {
    OpenArchiveFile, ReadBytes,        SeekFile,
    CloseFile,       CreateOutput,     WriteBytes,
    SetDosTime,      DeleteOutput,     AllocateBlock,
    FreeBlock,       SameCharacterSet, SameCharacterSet,
    ShowErrorBox,    SendSetFile,      SendProgress,
    DrainMessages,   LoadText,         SameTextIgnoringCase,
};

const EngineHost* Host = &PlatformHost;

namespace {
void OnInterrupt(int) {
    Interrupted = 1;
}
} // namespace

void WatchTerminal(uint32_t totalBytes) {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    BarTotal = totalBytes;
    BarWanted = isatty(STDERR_FILENO) != 0;
}

void EndTerminalProgress(bool complete) {
    if (complete && ProgressShown) {
        ShownName[0] = '\0';
        DrawBar(static_cast<uint32_t>((uint64_t{BarTotal} + 10239) / 10240));
    }
    EndProgressLine();
}
