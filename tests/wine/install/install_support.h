// What the install tests share: small file helpers on Win32 paths, message texts from
// setup.exe's own string table (linked into each test program), and distributions laid out
// with mkdist's code inside the group's prefix.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace install_test {

bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path); // "<missing>" when it cannot be read
bool SetWriteTime(const std::string& path, FILETIME time);
FILETIME WriteTime(const std::string& path); // zero when the file does not exist
bool SameTime(FILETIME a, FILETIME b);
bool Exists(const std::string& path);
std::string ShortPath(const std::string& path);
// Text-like bytes of the given size, different for each seed.
std::string Text(size_t size, unsigned seed);
// Random bytes (incompressible), different for each seed.
std::string Noise(size_t size, unsigned seed);

// String id as LoadStringA delivers it, and formatted with one text argument as ShowMessageId
// formats it.
std::string StringText(int id);
std::string MessageText(int id, const std::string& argument = "");

struct ProductFile {
    std::string name;  // file name in the product folder
    std::string bytes; // content
};

struct Distribution {
    std::string dir;        // the distribution folder, ending with '\'
    std::string productDir; // the product folder it was made from, ending with '\'
    std::string textsDir;   // the text files it was made from, ending with '\'
    FILETIME setupTime{};   // the last-write time of its setup.exe
};

// Lays out a distribution from setup.exe, the given product files (each stamped with
// productTime) and the seven listed text files of the given sizes (deflated unless store).
// Fails the current test when it cannot.
Distribution MakeDistribution(const std::vector<ProductFile>& product,
                              const std::vector<size_t>& textSizes, FILETIME productTime,
                              bool store = false);

// Expects the traces to hold every expected text, in that order (others may come between).
void ExpectTracesInOrder(const std::vector<std::string>& traces,
                         const std::vector<std::string>& expected);

// A FILETIME for a local date and time (even seconds survive the DOS time of a ZIP entry).
FILETIME LocalTime(int year, int month, int day, int hour, int minute, int second);

} // namespace install_test
