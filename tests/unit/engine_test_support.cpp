// Shared pieces of the engine tests; see engine_test_support.h.
#include "tests/unit/engine_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Gives each engine test its own folder, runs the engine in it and reads back what was written.
// SetUp builds the folder and TearDown removes it; in between a test usually calls WriteArchive,
// OptionsFor or WritingRun, then Run, and compares the output through ReadOut and ExistsInOut. The
// free functions supply expected texts, archives and file times for those comparisons. The Windows
// and posix variants keep the same signatures, so the tests need not tell them apart.
int TestCounter = 0;

int ProcessId() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

// Paths are handled as ANSI bytes, as the engine sees them; std::filesystem is only used on
// names without double-byte characters or through the byte form on posix.
#ifdef _WIN32
void RemoveTree(const std::string& path) {
    std::string pattern = path + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following these two would recurse into the same folder for ever or climb out to the
            // parent. In a do-while loop, continue still evaluates the condition, so the search
            // moves on.
            if (name == "." || name == "..") continue;
            std::string full = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileA refuses read-only files, and a test may leave one behind.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // Works only on an empty folder, so it has to follow the loop.
    RemoveDirectoryA(path.c_str());
}
const char Sep = '\\';
#else
void RemoveTree(const std::string& path) {
    // Selects the overload that reports errors here instead of throwing.
    std::error_code ignored;
    fs::remove_all(fs::path(path), ignored);
}
const char Sep = '/';
#endif

} // namespace

#ifdef _WIN32
bool MakeFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr);
}
bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#else
bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}
bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}
#endif

void EngineTest::SetUp() {
    std::string base = fs::temp_directory_path().string();
    if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    // Process 1234 gives "cxengine-1234-1" plus Gong for its first test. The process id separates
    // test programs running side by side, the counter separates the tests within one.
    root_ = base + Sep + "cxengine-" + std::to_string(ProcessId()) + "-" +
            std::to_string(++TestCounter) + Gong;
    // Process ids are reused, so a folder left by an interrupted run may bear this name, and
    // MakeFolder fails on an existing folder.
    RemoveTree(root_);
    ASSERT_TRUE(MakeFolder(root_)) << root_;
    out_ = root_ + Sep + "out";
    ASSERT_TRUE(MakeFolder(out_)) << out_;
    ResetActivePassword();
}

void EngineTest::TearDown() {
    ResetActivePassword();
    RemoveTree(root_);
}

std::string EngineTest::Below(const std::string& name) const {
    return root_ + Sep + name;
}
std::string EngineTest::InOut(const std::string& name) const {
    return out_ + Sep + name;
}

std::string EngineTest::WriteArchive(const Bytes& bytes, const std::string& name) {
    std::string path = Below(name);
    if (bytes.empty()) {
        // An empty archive is made here: the writer's file helper wants at least one byte.
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f != nullptr && std::fclose(f) == 0) << path;
        return path;
    }
    EXPECT_TRUE(WriteBytesToFile(path, bytes)) << path;
    return path;
}

ExtractOptions EngineTest::OptionsFor(const std::string& archivePath, const char* outputDir) {
    // The options hold bare pointers. A second call reassigns this member, so options from an
    // earlier call must not be used after it; outputDir must be kept alive by the caller.
    archivePath_ = archivePath;
    ExtractOptions options = {};
    options.ArchivePath = archivePath_.c_str();
    options.OutputDir = outputDir;
    return options;
}

int EngineTest::Run(TestHost& host, ExtractOptions& options) {
    // The destructor puts the former host back after the result is computed, also when an
    // exception leaves the engine.
    ScopedTestHost scope(host);
    return ExtractArchive(&options);
}

std::optional<Bytes> EngineTest::ReadOut(const std::string& name) const {
    return ReadBytesFromFile(InOut(name));
}

bool EngineTest::ExistsInOut(const std::string& name) const {
    return PathExists(InOut(name));
}

std::string Backslashed(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // The bytes A5 5C 2F become A5 5C 5C: A5 is a lead byte, so 5C is skipped unseen, and only
        // the 2F is replaced. A lead byte at the very end just finishes the loop.
        if (c >= 0x81 && c <= 0xFE)
            ++i; // the trail byte of a double-byte character stays
        else if (c == '/')
            text[i] = '\\';
    }
    return text;
}

std::string ExpectedMessage(int id, ...) {
    char text[4096];
    va_list args;
    va_start(args, id);
    // The text comes straight from PlatformHost, so loadedIds of a test host is not touched. The
    // arguments must fit the conversions in the loaded text, strings as const char*; a result over
    // 4095 bytes is cut.
    std::vsnprintf(text, sizeof text, PlatformHost.LoadText(id), args);
    va_end(args);
    return text;
}

Bytes StoredArchive(const std::vector<std::pair<std::string, Bytes>>& entries) {
    ZipWriter writer;
    for (const auto& [name, data] : entries) writer.AddStored(name, data);
    writer.Finish();
    return writer.Archive();
}

#ifdef _WIN32
std::optional<DosStamp> FileDosStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    // The file time is in UTC and has to become local before packing. Times outside the MS-DOS
    // range, such as those before 1980, fail to convert and give nullopt.
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return std::nullopt;
    return DosStamp{date, time};
}

std::optional<long long> FileWriteSeconds(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // A FILETIME counts 100-nanosecond steps from 1601. Dividing by 10000000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970, so 116444736000000000 yields 0.
    return static_cast<long long>(t.QuadPart / 10000000ULL) - 11644473600LL;
}
#else
std::optional<DosStamp> FileDosStamp(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::tm local;
    if (localtime_r(&info.st_mtime, &local) == nullptr) return std::nullopt;
    // Years count from 1980 in bits 9 and up, the month from 1 in bits 5 to 8, the day in the low
    // five. As tm_year counts from 1900 and tm_mon from 0, the first day of 1980 gives 0x21.
    auto date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
    // Seconds are kept in steps of two: 13:45:31 packs as 13, 45 and 15, which is 0x6DAF, the same
    // as for 13:45:30.
    auto time =
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return DosStamp{date, time};
}

std::optional<long long> FileWriteSeconds(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<long long>(info.st_mtime);
}
#endif

long long NowSeconds() {
    return static_cast<long long>(std::time(nullptr));
}
