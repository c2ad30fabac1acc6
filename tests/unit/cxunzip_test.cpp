// cxunzip as a user runs it: options, exit statuses (0, 2, 99 from the run; 64 for usage
// errors), messages on standard error in UTF-8, and what it writes where.
#include "tests/unit/engine_test_support.h"

#include <cstdio>
#include <sys/wait.h>

namespace {

// Runs the built cxunzip through the shell in the fixture's root folder and checks its exit
// status, its standard error and the files it leaves. Tests first write an archive there, then use
// Call, which waits for the program to end and returns an Outcome. The cancel test writes its own
// script instead, because it must signal the program while it runs.
struct Outcome {
    int status;
    std::string err; // standard error
};

class Cxunzip : public EngineTest {
  protected:
    // The arguments reach the shell unquoted, so a case quotes its own values, as in 'open
    // sesame'. Standard input is /dev/null, so a read from it meets end of file instead of waiting
    // for a user.
    Outcome Call(const std::string& arguments) {
        std::string errFile = Below("stderr.txt");
        std::string command = "cd '" + Root() + "' && '" CXUNZIP_PATH "' " + arguments + " 2>'" +
                              errFile + "' </dev/null";
        int raw = std::system(command.c_str());
        // A program ended by a signal yields -1, which matches no expected status.
        Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
        auto err = ReadBytesFromFile(errFile);
        if (err) o.err.assign(err->begin(), err->end());
        return o;
    }
};

TEST_F(Cxunzip, OptionsMapToTheRunAndItsResultIsTheExitStatus) {
    const Bytes a = Content(4000, 1), b = Content(100, 2);
    ZipWriter w;
    w.Add(Entry("docs/a.txt", a, 8));
    w.Add(Entry("b.txt", b, 0));
    w.Add(Entry("empty.txt", {}, 0));
    ZipEntry bad = Entry("bad.txt", b, 0);
    // The stored checksum no longer matches the data. Without -C this makes the run end with 2,
    // though bad.txt is still written; with -C and the right password the same archive gives 0.
    bad.crcOverride = 1;
    w.Add(bad);
    ZipEntry secret = Entry("secret.txt", a, 8);
    secret.password = "open sesame";
    w.Add(secret);
    w.Finish();
    WriteArchive(w.Archive(), "t.zip");
    MakeFolder(InOut("docs"));
    // Each row runs against the same archive. A null errHas demands an empty standard error, not
    // merely an unchecked one.
    struct {
        const char* args;
        int status;
        std::vector<std::string> present; // below out/
        std::vector<std::string> absent;
        const char* errHas; // text expected on standard error (UTF-8), or nullptr
    } cases[] = {
        {"-d out t.zip",
         2,
         {"a.txt", "b.txt", "empty.txt", "bad.txt"},
         {"secret.txt"},
         "錯誤的 CRC"},
        {"-C -d out t.zip", 2, {"bad.txt"}, {"secret.txt"}, "INCORRECT PASSWORD"},
        {"-C -P 'open sesame' -d out t.zip", 0, {"a.txt", "secret.txt"}, {}, nullptr},
        {"-C -e -P 'open sesame' -d out t.zip", 0, {"secret.txt"}, {"empty.txt"}, nullptr},
        {"-p -C -P 'open sesame' -d out t.zip", 0, {"docs/a.txt"}, {"a.txt"}, nullptr},
        {"-d out t.zip b.txt DOCS/A.TXT", 0, {"b.txt", "a.txt"}, {"empty.txt", "bad.txt"}, nullptr},
        {"-t -C -P 'open sesame' t.zip", 0, {}, {"a.txt", "b.txt"}, nullptr},
        {"-t t.zip", 2, {}, {"a.txt"}, "bad.txt"},
        {"-d out missing", 2, {}, {}, "無法開啟輸入檔案: missing.ZIP"},
        {"-O 8 -d out -C t.zip b.txt", 0, {"b.txt"}, {}, nullptr},
        {"", 64, {}, {}, "usage: cxunzip"},
        {"-x t.zip", 64, {}, {}, "usage: cxunzip"},
        {"-O nine t.zip", 64, {}, {}, "usage: cxunzip"},
        {"-d", 64, {}, {}, "usage: cxunzip"},
        {"-t -d out t.zip", 64, {}, {}, "usage: cxunzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Files left by the previous row would otherwise satisfy present or break absent.
        for (auto n : {"a.txt", "b.txt", "empty.txt", "bad.txt", "secret.txt", "docs/a.txt"})
            std::remove(InOut(n).c_str());
        Outcome o = Call(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        for (const auto& n : c.present) EXPECT_TRUE(ExistsInOut(n)) << n;
        for (const auto& n : c.absent) EXPECT_FALSE(ExistsInOut(n)) << n;
        if (c.errHas != nullptr) {
            EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
        EXPECT_EQ(o.err.find("open sesame"), std::string::npos); // the password is never shown
    }
    // The last row is a usage error, so secret.txt, removed before it ran, must not have come
    // back.
    auto extracted = ReadOut("secret.txt");
    EXPECT_FALSE(extracted.has_value());
}

TEST_F(Cxunzip, WithoutAFolderItExtractsIntoTheCurrentOne) {
    WriteArchive(StoredArchive({{"here.txt", Content(10)}}), "h.zip");
    Outcome o = Call("h.zip");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(PathExists(Below("here.txt")));
}

TEST_F(Cxunzip, CtrlCCancelsWithStatus99AndDeletesThePartialFile) {
    // The second entry is large enough that the run is still writing it when the signal,
    // sent as soon as its file appears, arrives.
    ZipWriter w;
    w.Add(Entry("first.bin", Content(1000, 1)));
    // 200u << 20 is 209,715,200 bytes.
    w.Add(Entry("huge.bin", Bytes(200u << 20, 0x5A), 0));
    w.Finish();
    WriteArchive(w.Archive(), "big.zip");
    // The program runs in the background so that $! gives its process id, and wait then yields its
    // exit status. POSIX shells without job control start background commands with SIGINT ignored,
    // so reaching status 99 also needs the program to install its own handler.
    std::string script = "cd '" + Root() +
                         "' && ('" CXUNZIP_PATH "' -d out big.zip 2>/dev/null & "
                         "pid=$!; while [ ! -e out/huge.bin ]; do sleep 0.01; done; "
                         "kill -INT $pid; wait $pid; echo $? > status.txt)";
    // This is the status of the script's final echo; the program's own status is in status.txt.
    ASSERT_EQ(std::system(script.c_str()), 0);
    auto status = ReadBytesFromFile(Below("status.txt"));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(std::string(status->begin(), status->end()), "99\n");
    // Cancelling keeps the entry that was finished and removes only the one being written.
    EXPECT_TRUE(ExistsInOut("first.bin"));
    EXPECT_FALSE(ExistsInOut("huge.bin"));
}

} // namespace
