// The command tail and OriginPath as the driver reads them from the process command line,
// and the tick-count deadlines of the driver's waits.
#include "driver/command_tail.h"
#include "driver/tick_deadline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Passes whole command lines to CommandTail and the tail it returns on to ReadOriginPath,
// comparing both results with the expected text. Two further tests call ReadOriginPath directly
// for the cut at a double-byte character and for leading spaces. The deadline test is independent
// of these: it feeds DeadlineAfter's result to DeadlineReached, with ticks on both sides of the
// 32-bit wrap.
struct CommandLineCase {
    const char* name;
    std::string commandLine;
    std::string tail;   // what CommandTail gives
    std::string origin; // what ReadOriginPath gives for that tail
};

TEST(CommandTail, TailAndOriginPathFromTheCommandLine) {
    // Longer than the 259 characters that fit in a 260-byte buffer with its terminator.
    const std::string longPath(300, 'x');
    // The second byte of 功 is 5C, the same value as a backslash, so the program name holds a byte
    // that looks like a path separator.
    const std::string big5Name = "C:\\\xA5\x5C\xAF\xE0\\setup.exe"; // C:\功能\setup.exe
    const CommandLineCase cases[] = {
        {"quoted program path with a space",
         "\"C:\\Program Files\\Corvex Setup\\setup.exe\" -argv0 C:\\Downloads\\package.exe",
         "-argv0 C:\\Downloads\\package.exe", "C:\\Downloads\\package.exe"},
        {"switch in capitals, three spaces, rest taken whole",
         "setup.exe -ARGV0   D:\\pkg.exe extra", "-ARGV0   D:\\pkg.exe extra", "D:\\pkg.exe extra"},
        {"switch alone", "setup.exe -argv0", "-argv0", ""},
        {"switch alone with trailing spaces", "setup.exe -argv0   ", "-argv0   ", ""},
        {"switch not at the start of the tail", "setup.exe /x -argv0 D:\\p.exe",
         "/x -argv0 D:\\p.exe", ""},
        {"switch directly followed by the path", "setup.exe -argv0D:\\x.exe", "-argv0D:\\x.exe",
         "D:\\x.exe"},
        {"quotes in the rest are kept", "setup.exe -argv0 \"D:\\my pkg.exe\" /q",
         "-argv0 \"D:\\my pkg.exe\" /q", "\"D:\\my pkg.exe\" /q"},
        {"over-long path cut to 259 bytes", "setup.exe -argv0 " + longPath, "-argv0 " + longPath,
         std::string(259, 'x')},
        {"Big5 bytes in an unquoted program name", big5Name + " -argv0 E:\\a.exe",
         "-argv0 E:\\a.exe", "E:\\a.exe"},
        {"tab and control bytes after the program name", "setup.exe\t\x01\x1F -argv0 E:\\b",
         "-argv0 E:\\b", "E:\\b"},
        {"quoted program name without a closing quote", "\"C:\\setup.exe -argv0 E:\\c", "", ""},
        {"quoted program name and nothing else", "\"C:\\My Setup\\setup.exe\"", "", ""},
        {"quoted program name directly followed by the tail", "\"C:\\s.exe\"-argv0 E:\\d",
         "-argv0 E:\\d", "E:\\d"},
        {"empty command line", "", "", ""},
        {"a word that only begins like the switch", "setup.exe -argv E:\\e", "-argv E:\\e", ""},
    };
    for (const auto& c : cases) {
        const char* tail = CommandTail(c.commandLine.c_str());
        EXPECT_EQ(tail, c.tail) << c.name;
        char origin[260];
        // The fill makes stale content visible: cases that expect an empty origin pass only if
        // ReadOriginPath writes a terminator even when it finds nothing.
        std::memset(origin, '?', sizeof origin);
        bool found = ReadOriginPath(tail, origin, sizeof origin);
        EXPECT_EQ(origin, c.origin) << c.name;
        // A switch with no path after it counts as not found, just like a missing switch.
        EXPECT_EQ(found, !c.origin.empty()) << c.name;
    }
}

TEST(CommandTail, OriginPathCutNeverSplitsADoubleByteCharacter) {
    // 258 bytes and then 功 (A5 5C): the whole character does not fit in 259 bytes.
    std::string tail = "-argv0 " + std::string(258, 'y') + "\xA5\x5C" + "z";
    char origin[260];
    // A cut path still counts as found. The z after the dropped character must not move up into
    // the free byte either.
    ASSERT_TRUE(ReadOriginPath(tail.c_str(), origin, sizeof origin));
    EXPECT_EQ(std::string(origin), std::string(258, 'y'));
}

TEST(CommandTail, LeadingSpacesOfTheTailAreSkipped) {
    char origin[260];
    // The tail is given directly, since CommandTail already drops the spaces between program name
    // and tail.
    ASSERT_TRUE(ReadOriginPath("   -Argv0 F:\\pkg.exe", origin, sizeof origin));
    EXPECT_STREQ(origin, "F:\\pkg.exe");
}

struct DeadlineCase {
    const char* name;
    uint32_t start;
    uint32_t timeout;
    uint32_t now;
    bool reached;
};

TEST(TickDeadline, DeadlinesHoldAcrossTheTickCountWrap) {
    // The sum of start and time-out is taken modulo 2^32: 0xFFFFF000 + 0x2000 gives the deadline
    // 0x1000. A plain comparison would call 0xFFFFFFFF past it, although 0x1001 ticks remain.
    // Likewise 0xFFFFFFFF + 2000 gives 1999, so 1998 is one tick early.
    const DeadlineCase cases[] = {
        {"before the deadline", 1000, 2000, 2999, false},
        {"at the deadline", 1000, 2000, 3000, true},
        {"past the deadline", 1000, 2000, 3001, true},
        {"zero time-out", 5000, 0, 5000, true},
        {"deadline wrapped, now not yet wrapped", 0xFFFFF000u, 0x2000, 0xFFFFFFFFu, false},
        {"deadline wrapped, now wrapped too but short of it", 0xFFFFF000u, 0x2000, 0x0FFF, false},
        {"deadline wrapped and reached", 0xFFFFF000u, 0x2000, 0x1000, true},
        {"deadline wrapped and passed", 0xFFFFF000u, 0x2000, 0x1001, true},
        {"start just before the wrap, 2000 ms", 0xFFFFFFFFu, 2000, 1998, false},
        {"start just before the wrap, 2000 ms, reached", 0xFFFFFFFFu, 2000, 1999, true},
    };
    for (const auto& c : cases) {
        uint32_t deadline = DeadlineAfter(c.start, c.timeout);
        EXPECT_EQ(DeadlineReached(c.now, deadline), c.reached) << c.name;
    }
}

} // namespace
