// Helpers of the install tests; see install_support.h.
#include "tests/wine/install/install_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "deploy/dist_files.h"
#include "tests/robot/robot.h"
#include "tools/mkdist_layout.h"

namespace install_test {

// Gives the install tests byte-exact file access, timestamps and repeatable file content, and
// builds whole distributions from them. MakeDistribution ties the helpers together: it writes the
// product and text inputs below a new scratch folder, stamps the product files and passes the
// folders to the layout code. Text and Noise depend on size and seed alone, so a test can generate
// expected bytes again instead of keeping them. The small helpers report failure through their
// return value, while MakeDistribution records a test failure and still returns its result.
bool WriteBytes(const std::string& path, const std::string& bytes) {
    return robot::WriteFileBytes(path, bytes);
}

std::string ReadBytes(const std::string& path) {
    // An existing empty file gives "", so it stays distinct from one that cannot be read.
    std::string bytes;
    return robot::ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

bool SetWriteTime(const std::string& path, FILETIME time) {
    // Share mode 0 makes this fail while another handle to the file is open, and OPEN_EXISTING
    // never creates the file.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return ok;
}

FILETIME WriteTime(const std::string& path) {
    // The time comes from the directory entry, so the file itself is not opened.
    WIN32_FIND_DATAA found = {};
    HANDLE h = FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return FILETIME{};
    FindClose(h);
    return found.ftLastWriteTime;
}

bool SameTime(FILETIME a, FILETIME b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool Exists(const std::string& path) {
    // A folder counts as existing too.
    return GetFileAttributesA(path.c_str()) != 0xFFFFFFFF;
}

std::string ShortPath(const std::string& path) {
    char out[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), out, sizeof out);
    return out;
}

std::string Text(size_t size, unsigned seed) {
    static const char* const words[] = {"archive ", "folder ",  "setup ",  "corvex ", "file ",
                                        "extract ", "install ", "window ", "\r\n"};
    std::string out;
    // The arithmetic wraps at 32 bits, so a seed gives the same text on each run; the + 1 starts
    // seed 0 at state 1.
    unsigned state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // The low bits of this generator repeat quickly, so the index comes from the high ones.
        // Seed 0 steps to 1103527590, whose upper half is 16838, and 16838 % 9 = 8 picks the line
        // break.
        out += words[(state >> 16) % 9];
    }
    // The last word usually overshoots the size and is cut.
    out.resize(size);
    return out;
}

std::string Noise(size_t size, unsigned seed) {
    std::string out(size, '\0');
    // A zero state would stay zero and yield only zero bytes; the XOR keeps small seeds, 0
    // included, away from it.
    unsigned state = seed ^ 0x9E3779B9u;
    for (auto& c : out) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

std::string StringText(int id) {
    char text[1100] = {};
    LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

std::string MessageText(int id, const std::string& argument) {
    // wsprintfA writes at most 1024 characters, terminator included, so this buffer holds its
    // longest result.
    char text[1100];
    wsprintfA(text, StringText(id).c_str(), argument.c_str());
    return text;
}

void ExpectTracesInOrder(const std::vector<std::string>& traces,
                         const std::vector<std::string>& expected) {
    auto at = traces.begin();
    for (const auto& e : expected) {
        at = std::find(at, traces.end(), e);
        ASSERT_NE(at, traces.end()) << "missing or out of order: " << e;
        // Stepping past the match makes a repeated text need a second trace: A, B, A satisfies the
        // expectation A, A but not B, B.
        ++at;
    }
}

FILETIME LocalTime(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

Distribution MakeDistribution(const std::vector<ProductFile>& product,
                              const std::vector<size_t>& textSizes, FILETIME productTime,
                              bool store) {
    Distribution d;
    const std::string base = robot::NewScratchDir();
    d.dir = base + "dist\\";
    d.productDir = base + "product\\";
    d.textsDir = base + "texts\\";
    // Only the two input folders are created here; the output folder is left to the layout call.
    CreateDirectoryA(d.productDir.c_str(), nullptr);
    CreateDirectoryA(d.textsDir.c_str(), nullptr);
    for (const auto& f : product) {
        EXPECT_TRUE(WriteBytes(d.productDir + f.name, f.bytes)) << f.name;
        // The stamp has to follow the write, which sets the time itself.
        EXPECT_TRUE(SetWriteTime(d.productDir + f.name, productTime)) << f.name;
    }
    for (size_t i = 0; DistFileList[i].Name; ++i) {
        // Files beyond the end of textSizes get 1500 bytes, so an empty list means 1500 for each.
        // The index is the seed, which makes their contents differ.
        const size_t size = i < textSizes.size() ? textSizes[i] : 1500;
        EXPECT_TRUE(
            WriteBytes(d.textsDir + DistFileList[i].Name, Text(size, static_cast<unsigned>(i))));
    }
    DistributionRequest request;
    request.SetupExe = robot::SetupExePath();
    request.ProductDir = d.productDir;
    request.TextsDir = d.textsDir;
    request.OutDir = d.dir;
    request.Store = store;
    std::string error;
    EXPECT_TRUE(::MakeDistribution(request, error)) << error;
    d.setupTime = WriteTime(d.dir + "setup.exe");
    return d;
}

} // namespace install_test
