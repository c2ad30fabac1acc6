// Whole installations by setup.exe through the robot, each from a distribution laid out with
// mkdist's code: a complete run, Cancel during the copy and during the extraction, and a
// damaged payload entry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "deploy/dist_files.h"
#include "product_settings.h"
#include "tests/fixtures/zip_writer.h"
#include "tests/robot/robot.h"
#include "tests/wine/install/install_support.h"
#include "ui/resources/resource_ids.h"

using namespace install_test;

namespace {

// Runs setup.exe under the robot's control and checks the installed files, their times, the
// message boxes and the traces after it has exited. SetupRun starts the program and answers its
// boxes through a callback, and Install enters the folder and waits for the end. Breakpoints on
// _lcreat and _lread place a Cancel or a read error at an exact point of the run. They have to be
// set before Install, because the copying starts only once the folder is accepted.
constexpr DWORD Long = 60000; // generous upper bound of a wait, ms
// Installed product files must carry this time, while text files carry that of setup.exe, so the
// two sources of a timestamp can be told apart.
const FILETIME ProductTime = LocalTime(2024, 5, 6, 7, 8, 10);

// One run of setup.exe from a distribution: the folder is typed into the folder dialog and
// accepted; the cancel question is answered with cancelAnswer, every other box with OK.
class SetupRun {
  public:
    SetupRun(const Distribution& dist, int cancelAnswer = IDNO) {
        robot::StartOptions options;
        options.program = dist.dir + "setup.exe";
        const std::string question = StringText(1005);
        const std::string notInstalled = MessageText(1006);
        // The callback outlives the constructor, so it holds copies of the strings. It also holds
        // this, so the object must stay where it is; its atomic members already rule out copying
        // and moving.
        options.answer = [this, question, notInstalled,
                          cancelAnswer](const robot::MessageBoxCall& call) {
            if (call.text == question) {
                // The question is owned by the progress dialog, which makes this the place to
                // learn its window for the check at the end.
                progress_ = call.owner;
                return cancelAnswer;
            }
            // Whether the progress dialog still exists when the final message is shown.
            if (call.text == notInstalled) progressGoneAtEnd_ = !IsWindow(progress_.load());
            return IDOK;
        };
        // A fatal assertion cannot be used in a constructor, so the result is kept and checked
        // later.
        started_ = setup_.Start(options);
    }
    HWND WaitForFolderDialog() {
        // A failed start gives nullptr at once instead of waiting out the limit, so a caller's
        // null check covers both failures.
        return started_ ? robot::WaitForDialog(setup_.ProcessId(), nullptr, Long) : nullptr;
    }
    bool WaitForExit() { return setup_.WaitForExit(Long); }
    // Accepts folder in the folder dialog and waits for the setup to end.
    void Install(const std::string& folder) {
        // A fatal assertion leaves only this method; the calling test goes on and its own checks
        // fail after it.
        ASSERT_TRUE(started_) << setup_.LastError();
        HWND dialog = WaitForFolderDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(robot::SetControlText(dialog, IDC_FOLDER_EDIT, folder));
        ASSERT_TRUE(robot::ClickButton(dialog, IDOK));
        ASSERT_TRUE(setup_.WaitForExit(Long));
    }
    // At the creation of the file whose name ends with name, the user clicks Cancel.
    void CancelAtCreationOf(const std::string& name) {
        // The id and the name are captured by value because the breakpoint fires after this method
        // has returned.
        const DWORD pid = setup_.ProcessId();
        setup_.BreakOnCall("kernel32.dll", "_lcreat", 1, [pid, name](robot::BreakContext& ctx) {
            const std::string path = ctx.String(ctx.Argument(0));
            // The length is tested first, since the unsigned subtraction below would wrap for a
            // path shorter than name.
            if (path.size() < name.size() ||
                path.compare(path.size() - name.size(), name.size(), name) != 0)
                return robot::AfterBreak::Keep;
            // The command is posted, so it waits in the queue until setup runs on from the
            // breakpoint and pumps its messages. "#32770" is the window class of dialogs.
            robot::PostCommand(robot::FindWindowOf(pid, "#32770", nullptr), IDCANCEL);
            // Removing the breakpoint limits this to a single Cancel.
            return robot::AfterBreak::Remove;
        });
    }
    // The first _lread of count bytes fails (returns HFILE_ERROR) without reading.
    void FailFirstRead(DWORD count) {
        setup_.BreakOnCall("kernel32.dll", "_lread", 1, [count](robot::BreakContext& ctx) {
            // Argument 2 is the byte count. Reads of another size pass through, which lets a test
            // pick out the block reads of the copy.
            if (ctx.Argument(2) != count) return robot::AfterBreak::Keep;
            // 12 is the size of the three 4-byte arguments, which _lread as a stdcall function
            // would itself have taken off the stack. A skipped call has to do the same, or the
            // caller would go on with a shifted stack.
            ctx.SkipCall(static_cast<DWORD>(HFILE_ERROR), 12);
            return robot::AfterBreak::Remove;
        });
    }
    std::vector<robot::MessageBoxCall> Boxes() const { return setup_.MessageBoxes(); }
    std::vector<std::string> Traces() const { return setup_.Traces(); }
    bool ProgressGoneAtEnd() const { return progressGoneAtEnd_; }
    HWND Progress() const { return progress_; }
    // Only the last box is judged, by text, style and missing owner. Earlier boxes are for the
    // test to check.
    bool EndedWithNotInstalled() const {
        auto boxes = Boxes();
        return !boxes.empty() && boxes.back().text == MessageText(1006) &&
               boxes.back().flags == (MB_TASKMODAL | MB_ICONINFORMATION) &&
               boxes.back().owner == nullptr;
    }

  private:
    robot::Debuggee setup_;
    bool started_ = false;
    std::atomic<HWND> progress_{nullptr};
    std::atomic<bool> progressGoneAtEnd_{false};
};

// Checks the first count entries of DistFileList, the order in which setup copies them, so a test
// can state how far the copy got.
void ExpectTextsInstalled(const Distribution& dist, const std::string& dir, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = DistFileList[i].Name;
        EXPECT_EQ(ReadBytes(dir + name), ReadBytes(dist.dir + name)) << name;
        EXPECT_TRUE(SameTime(WriteTime(dir + name), dist.setupTime)) << name;
    }
}

TEST(SetupRun, ProposesTheAssociatedFolderInLongFormAndTracesEachStep) {
    Distribution dist = MakeDistribution({{"DATA.BIN", Noise(1000, 1)}}, {}, ProductTime);
    const std::string folder = "C:\\Program Files\\Corvex Suite";
    // The folder must exist before its short name can be asked for.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string shortFolder = ShortPath(folder);
    // This cuts off the last component: C:\PROGRA~1\CORVEX~1 would leave C:\PROGRA~1.
    const std::string shortRoot = shortFolder.substr(0, shortFolder.rfind('\\'));
    // If both forms were equal, the proposal would match without any expansion and the test would
    // show nothing.
    ASSERT_NE(shortFolder, folder);
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows NT\\CurrentVersion\\Extensions", &key),
              ERROR_SUCCESS);
    // The value is a command line, so setup has to strip the program name and the argument to find
    // the folder.
    const std::string association = shortFolder + "\\CORVEX32.EXE %1";
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    RegSetValueExA(key, "zip", 0, REG_SZ, reinterpret_cast<const BYTE*>(association.c_str()),
                   static_cast<DWORD>(association.size() + 1));

    SetupRun run(dist);
    HWND dialog = run.WaitForFolderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(robot::ControlText(dialog, IDC_FOLDER_EDIT), folder);
    // A posted click does not hold up the test while setup handles it and shows its final box.
    PostMessageA(robot::Control(dialog, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(run.WaitForExit());
    // The value is removed so that later runs do not find the association and propose this folder.
    RegDeleteValueA(key, "zip");
    RegCloseKey(key);

    // The short path is expanded one component at a time: first the root to Program Files, then
    // the last part to Corvex Suite. Other traces may come between these.
    const std::vector<std::string> expected = {
        "See if we have an existing association",
        "Found Corvex as the associated .zip program",
        "Checking for a 16 bit Corvex file in " + shortFolder,
        "No 16 bit Corvex file found",
        "Will Suggest " + shortFolder + " as the install folder now",
        "Getting longname of install folder",
        "zero out memory for storing longname",
        "zero out memory for short path",
        "path appears to start with c:\\",
        "expanding " + shortRoot,
        shortRoot + " found, expanded to Program Files",
        "get the file's longname",
        "File exists",
        "Now we need to add the last part: Corvex Suite",
        "Longname is " + folder,
        "registering control class",
    };
    ExpectTracesInOrder(run.Traces(), expected);
}

TEST(SetupRun, CancelEscapeAndCloseEndTheFolderDialogWithNotInstalled) {
    Distribution dist = MakeDistribution({{"DATA.BIN", Noise(1000, 1)}}, {}, ProductTime);
    struct Case {
        // Esc goes to the edit control, because dialog keyboard handling turns a key pressed in a
        // child into IDCANCEL. SC_CLOSE goes to the dialog itself, whose default handling of a
        // close also ends in IDCANCEL.
        const char* what;
        UINT message;
        WPARAM wParam;
        int control; // 0: the dialog itself
    } cases[] = {
        {"Cancel button", BM_CLICK, 0, IDCANCEL},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, IDC_FOLDER_EDIT},
        {"Close command", WM_SYSCOMMAND, SC_CLOSE, 0},
    };
    for (const auto& c : cases) {
        // Each case ends its setup process, so each needs a new run; the distribution is only read
        // and can be shared.
        SetupRun run(dist);
        HWND dialog = run.WaitForFolderDialog();
        ASSERT_NE(dialog, nullptr) << c.what;
        HWND target = c.control ? robot::Control(dialog, c.control) : dialog;
        ASSERT_TRUE(PostMessageA(target, c.message, c.wParam, 0)) << c.what;
        ASSERT_TRUE(run.WaitForExit()) << c.what;
        auto boxes = run.Boxes();
        // One box means that leaving the folder dialog brings no cancel question, just the final
        // message.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_TRUE(run.EndedWithNotInstalled()) << c.what;
    }
}

TEST(SetupRun, InstallsEveryFileWithItsTimeIntoTheAcceptedFolder) {
    // The demo's stand-in main program, delivered as CORVEX32.EX_ and moved into place.
    const std::string mainProgram = ReadBytes(robot::Win32BinDir() + "demo\\CORVEX32.EXE");
    // Without this check the text "<missing>" would be packed as the program and compare equal
    // after the installation.
    ASSERT_NE(mainProgram, "<missing>");
    // The contents range from long compressible text and incompressible bytes to an empty file,
    // which must still be created and stamped.
    const std::vector<ProductFile> product = {
        {"BIG.TXT", Text(200000, 7)},
        {"CORVEX32.EXE", mainProgram},
        {"CXTYPES.INI", Text(900, 8)},
        {"DATA.BIN", Noise(70000, 9)},
        {"EMPTY.DAT", ""},
    };
    Distribution dist = MakeDistribution(product, {}, ProductTime);
    // A folder whose name ends in 功 (second byte '\'): the files land inside it.
    const std::string folder = robot::NewScratchDir() + "\xA5\x5C";
    SetupRun run(dist);
    run.Install(folder);

    // A separator is added although the folder already ends in byte 0x5C, because that byte is the
    // second half of a character. Code that took it for a separator would put the files beside the
    // folder, with its name as their prefix.
    ExpectTextsInstalled(dist, folder + "\\", 7);
    for (const auto& f : product) {
        EXPECT_EQ(ReadBytes(folder + "\\" + f.name), f.bytes) << f.name;
        EXPECT_TRUE(SameTime(WriteTime(folder + "\\" + f.name), ProductTime)) << f.name;
    }
    // The delivered name must be gone once the program has been moved to its final one.
    EXPECT_FALSE(Exists(folder + "\\CORVEX32.EX_"));
    for (const auto& box : run.Boxes())
        EXPECT_NE(box.text, MessageText(1006)) << "the installation failed";
}

TEST(SetupRun, CancelDuringTheCopyStopsAfterTheFirstBlockOfTheNextFile) {
    // The test relies on CopyBufferSize being below 20000, so that a file stopped after one block
    // is shorter than its source.
    Distribution dist = MakeDistribution({{"DATA.BIN", Noise(30000, 3)}},
                                         std::vector<size_t>(7, 20000), ProductTime);
    const std::string folder = robot::NewScratchDir() + "cancelled";
    SetupRun run(dist, IDYES);
    run.CancelAtCreationOf("LICENSE.TXT");
    run.Install(folder);

    const std::string dir = folder + "\\";
    // LICENSE.TXT is the third file. The Cancel is posted at its creation, yet it is still
    // completed, so three texts are whole.
    ExpectTextsInstalled(dist, dir, 3);
    // The fourth file was started after the Cancel was confirmed: one block, the source's time.
    const std::string fourth = ReadBytes(dir + "VENDOR.TXT");
    EXPECT_EQ(fourth, ReadBytes(dist.dir + "VENDOR.TXT").substr(0, CopyBufferSize));
    EXPECT_TRUE(SameTime(WriteTime(dir + "VENDOR.TXT"), dist.setupTime));
    EXPECT_FALSE(Exists(dir + "WHATSNEW.TXT"));
    // The product files are extracted after the texts, so a cancelled copy must leave none of
    // them.
    EXPECT_FALSE(Exists(dir + "DATA.BIN"));

    auto boxes = run.Boxes();
    // The question and the final message are the only boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(run.EndedWithNotInstalled());
    EXPECT_TRUE(run.ProgressGoneAtEnd());
}

TEST(SetupRun, CancelDuringTheExtractionKeepsCompletedEntriesOnly) {
    // BBB.BIN is large and incompressible so that its extraction is still under way when the
    // Cancel takes effect. The small files before and after it show where the extraction stopped.
    Distribution dist = MakeDistribution(
        {{"AAA.TXT", Text(5000, 1)}, {"BBB.BIN", Noise(400000, 2)}, {"CCC.TXT", Text(5000, 3)}}, {},
        ProductTime);
    const std::string folder = robot::NewScratchDir() + "stopped";
    SetupRun run(dist, IDYES);
    run.CancelAtCreationOf("BBB.BIN");
    run.Install(folder);

    const std::string dir = folder + "\\";
    // All seven texts are present because the copy was finished before the extraction began.
    ExpectTextsInstalled(dist, dir, 7);
    EXPECT_EQ(ReadBytes(dir + "AAA.TXT"), Text(5000, 1));
    EXPECT_FALSE(Exists(dir + "BBB.BIN")) << "the partly written entry is deleted";
    EXPECT_FALSE(Exists(dir + "CCC.TXT"));
    auto boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "a cancel shows no engine message";
    EXPECT_TRUE(run.EndedWithNotInstalled());
    EXPECT_TRUE(run.ProgressGoneAtEnd());
}

TEST(SetupRun, AFailedReadOfATextFileIsReportedAndNothingIsWrittenForIt) {
    Distribution dist = MakeDistribution({{"DATA.BIN", Noise(30000, 6)}}, {}, ProductTime);
    const std::string folder = robot::NewScratchDir() + "unreadable";
    SetupRun run(dist);
    // The first block read of the copy fails as a damaged disk would make it fail.
    run.FailFirstRead(CopyBufferSize);
    run.Install(folder);

    auto boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The message names the source file in the distribution, not the target.
    EXPECT_EQ(boxes[0].text, MessageText(1017, dist.dir + "README.TXT"));
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(boxes[0].owner, nullptr);
    // A missing file would read as "<missing>", nine bytes long, so size 0 demands that the target
    // exists and is empty.
    EXPECT_EQ(ReadBytes(folder + "\\README.TXT").size(), 0u) << "no garbage block is written";
    // CORVEX.TXT is next in the list, so its absence shows that the copy ends at the first error.
    EXPECT_FALSE(Exists(folder + "\\CORVEX.TXT"));
    EXPECT_TRUE(run.EndedWithNotInstalled());
}

TEST(SetupRun, ADamagedEntryEndsWithTheEnginesMessageAndNotInstalled) {
    // The normal layout supplies a working setup.exe and the texts; only setup.cx is overwritten
    // below.
    Distribution dist = MakeDistribution({{"GOOD.TXT", Text(3000, 4)}}, {}, ProductTime);
    // Replace the payload: the second entry's stored data differs from its recorded CRC.
    ZipWriter writer;
    ZipEntry good;
    good.name = "GOOD.TXT";
    const std::string goodText = Text(3000, 4);
    good.data.assign(goodText.begin(), goodText.end());
    // Both entries use the product's archive password, which leaves the changed byte as the only
    // thing wrong.
    good.password = CX_ARCHIVE_PASSWORD;
    writer.Add(good);
    ZipEntry bad;
    bad.name = "BAD.TXT";
    const std::string badText = Text(4000, 5);
    bad.data.assign(badText.begin(), badText.end());
    // Method 0 stores the data uncompressed, so the changed byte reaches the CRC check. In a
    // deflated entry it could already upset the decompression and bring another message.
    bad.method = 0;
    // The copy is what gets written, while data stays intact. Changing one bit of byte 100 keeps
    // the length, so only the checksum can reveal it.
    bad.rawData = bad.data;
    (*bad.rawData)[100] ^= 0x20;
    bad.password = CX_ARCHIVE_PASSWORD;
    writer.Add(bad);
    writer.Finish();
    ASSERT_TRUE(WriteBytesToFile(dist.dir + "setup.cx", writer.Archive()));

    const std::string folder = robot::NewScratchDir() + "damaged";
    SetupRun run(dist);
    run.Install(folder);

    // The entry before the damaged one was complete and must be kept.
    EXPECT_EQ(ReadBytes(folder + "\\GOOD.TXT"), goodText);
    auto boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    const std::string crcMessage = StringText(1033);
    // The message is a format string, so only the fixed text before its first '%' is compared.
    // Without a '%', find returns npos and substr takes the whole string.
    EXPECT_EQ(boxes[0].text.substr(0, crcMessage.find('%')),
              crcMessage.substr(0, crcMessage.find('%')));
    // The inserted part is checked separately, by the name of the damaged entry.
    EXPECT_NE(boxes[0].text.find("BAD.TXT"), std::string::npos);
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_TRUE(run.EndedWithNotInstalled());
}

} // namespace
