// What the engine tests share: a fresh folder per test (its name ends in 功, A5 5C, so that
// every path the engine builds carries a trail byte 0x5C), archives written there by the
// fixture writer, options for a run, and a run through the test host.
#pragma once

#include "tests/fixtures/zip_writer.h"
#include "tests/unit/engine_test_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// 功 in code page 950: its second byte is the backslash.
inline const std::string Gong = "\xA5\x5C";

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Folder of this test (no trailing separator) and its "out" folder, created empty.
    const std::string& Root() const { return root_; }
    const std::string& Out() const { return out_; }
    // A path below the test's folder: Below("a.zip").
    std::string Below(const std::string& name) const;
    std::string InOut(const std::string& name) const;

    // Writes the archive into the test's folder and returns its path.
    std::string WriteArchive(const Bytes& bytes, const std::string& name = "a.zip");
    // Options of a writing run into Out() (or a test-only run when outputDir is nullptr).
    ExtractOptions OptionsFor(const std::string& archivePath, const char* outputDir);
    ExtractOptions WritingRun(const std::string& archivePath) {
        return OptionsFor(archivePath, out_.c_str());
    }

    // Runs the engine with the test host in front of the platform; returns ExtractArchive's
    // result.
    int Run(TestHost& host, ExtractOptions& options);

    std::optional<Bytes> ReadOut(const std::string& name) const;
    bool ExistsInOut(const std::string& name) const;

  private:
    std::string root_;
    std::string out_;
    std::string archivePath_; // keeps OptionsFor's ArchivePath alive
};

// Folder creation and existence checks on ANSI paths (bytes as the engine uses them).
bool MakeFolder(const std::string& path);
bool PathExists(const std::string& path);

// text with every '/' turned into '\\', as the engine writes output paths.
std::string Backslashed(std::string text);

// The text of message id formatted with its arguments as the engine must show it.
std::string ExpectedMessage(int id, ...);

// Seeded content for entries.
inline Bytes Content(size_t size, uint32_t seed = 1) {
    return TextLikeBytes(size, seed);
}

// An entry of the fixture writer with the given method (0 stored, 8 deflated, or any other).
inline ZipEntry Entry(const std::string& name, const Bytes& data, uint16_t method = 0) {
    ZipEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

// An archive of stored entries (name, content) with its central directory and end record.
Bytes StoredArchive(const std::vector<std::pair<std::string, Bytes>>& entries);

// The last-write time of a file as an MS-DOS date and time in local time; nullopt when the
// file cannot be read.
struct DosStamp {
    uint16_t date;
    uint16_t time;
};
std::optional<DosStamp> FileDosStamp(const std::string& path);
// Seconds since 1970 of the file's last write (for "written now" checks).
std::optional<long long> FileWriteSeconds(const std::string& path);
long long NowSeconds();
