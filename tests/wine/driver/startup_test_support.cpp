// Shared pieces of the driver's window tests.
#include "tests/wine/driver/startup_test_support.h"

#include "ui/string_table.h"

#include <gtest/gtest.h>

namespace startup {

// Looks the id up in StringTable and copies by the stored Length. An unknown id records a failure
// without ending the test and yields an empty string.
std::string SetupString(int id) {
    for (size_t i = 0; i < StringTableCount; ++i) {
        if (StringTable[i].Id == id) return std::string(StringTable[i].Text, StringTable[i].Length);
    }
    ADD_FAILURE() << "no string " << id;
    return "";
}

std::string JoinedMessage(int id) {
    std::string text;
    // A leading '!' means the text goes on in the next id, and the first unmarked piece ends it.
    // An empty piece, which an unknown id also gives, ends it too.
    for (std::string piece = SetupString(id); !piece.empty(); piece = SetupString(++id)) {
        if (piece[0] != '!') return text + piece;
        text += piece.substr(1);
    }
    return text;
}

std::string SetupTitleText() {
    return SetupString(1021);
}

std::string CopySetupInto(const std::string& folder) {
    // Create every level (an existing one is fine), stepping over double-byte characters,
    // whose second byte may be 0x5C.
    std::string partial;
    for (size_t i = 0; i < folder.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folder[i]);
        if (IsDBCSLeadByte(c) && i + 1 < folder.size()) {
            partial += folder[i];
            partial += folder[++i];
            continue;
        }
        // partial does not hold this backslash yet: for C:\a\b the size test skips the bare C: at
        // the first one, and C:\a is created at the second.
        if (c == '\\' && partial.size() > 2) CreateDirectoryA(partial.c_str(), nullptr);
        partial += folder[i];
    }
    CreateDirectoryA(partial.c_str(), nullptr);
    std::string copy = folder + "\\setup.exe";
    EXPECT_TRUE(CopyFileA(robot::SetupExePath().c_str(), copy.c_str(), FALSE)) << copy;
    return copy;
}

} // namespace startup
