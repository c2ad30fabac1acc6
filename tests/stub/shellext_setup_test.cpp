// The stub DLL step and the hand-off as the user meets them: setup.exe installs a distribution
// made with mkdist's code under the robot, with earlier shell-extension DLLs in the folder,
// held by other programs or not, and the main program started at the end.
#include "deploy/stub_deploy.h"
#include "driver/setup_state.h"
#include "product_settings.h"
#include "tests/robot/robot.h"
#include "tests/stub/win32_test_files.h"
#include "tests/wine/install/install_support.h"
#include "ui/message_text.h"
#include "ui/resources/resource_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

using namespace install_test;

namespace {

constexpr DWORD Long = 60000; // generous upper bound of a wait, ms
const FILETIME ProductTime = LocalTime(2024, 5, 6, 7, 8, 10);
// Far from ProductTime, so a file that still carries this time after a run was not written again.
const FILETIME OldTime = LocalTime(2001, 2, 3, 4, 5, 6);
// Holds a space and is passed unquoted as the last thing on setup.exe's command line. The first
// test expects it back whole, inside quotes, in the /f: argument.
const char Origin[] = "C:\\Downloads\\corvex pkg.exe";

std::string StubImageBytes() {
    return ReadBytes(robot::StubDllPath());
}

// The stub image with another file version (MS and LS words) in its fixed version block.
std::string StubWithVersion(uint32_t ms, uint32_t ls) {
    // Works on a copy of the real image, so everything but the eight version bytes stays as built.
    std::string image = StubImageBytes();
    // These four bytes are 0xFEEF04BD in little-endian order, the signature that opens a
    // VS_FIXEDFILEINFO. The file version words follow at offsets 8 (MS) and 12 (LS).
    size_t at = image.find("\xBD\x04\xEF\xFE");
    // Without the signature the image goes back unpatched, still carrying its own version.
    if (at == std::string::npos) return image;
    for (int i = 0; i < 4; ++i) {
        // Low byte first: ms 0x00040000 becomes 00 00 04 00, and with ls 0x00000009 setup.exe
        // traces the result as 4.0.0.9.
        image[at + 8 + i] = static_cast<char>(ms >> (8 * i));
        image[at + 12 + i] = static_cast<char>(ls >> (8 * i));
    }
    return image;
}

struct FileTimes {
    FILETIME created{}, accessed{}, written{};
};
// Reads the three times without opening the content. If the file cannot be opened they stay zero.
FileTimes TimesOf(const std::string& path) {
    FileTimes t;
    // Access 0 reaches the attributes alone, so the open neither asks for the data nor counts as a
    // read of it.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return t;
    GetFileTime(file, &t.created, &t.accessed, &t.written);
    CloseHandle(file);
    return t;
}

// The file must exist and be open nowhere else, since this asks for write access and shares
// nothing. Tests call it right after WriteBytes and before setup.exe starts.
void SetAllTimes(const std::string& path, FILETIME time) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, &time, &time, &time);
    CloseHandle(file);
}

// A message with its continuations, as setup.exe assembles it from the same string table.
std::string JoinedMessage(int id) {
    // Points the global at the test program's own module, because the message is loaded in this
    // process and not in setup.exe.
    InstanceHandle = GetModuleHandleA(nullptr);
    return LoadMessage(id);
}
// The question whether to switch the shell extension off. ShowQuestion recognises the box by this
// text, and AnswerQuestion compares it with what the box displays.
std::string ReadQuestion() {
    return JoinedMessage(1039);
}
std::string ReadSwitchedOff() {
    return JoinedMessage(1046);
}

std::string Stars(int n) {
    return std::string(static_cast<size_t>(n), '*');
}

// The same class id under which stub_dll_test.cpp registers the stub.
const char StaleKey[] = "CLSID\\{3b8f6d24-a41c-11d1-9e55-7f21c0a9d4e3}\\InProcServer32";
const char StaleHandlerKey[] = "*\\shellex\\ContextMenuHandlers\\Corvex";

// Leaves registrations as if from an earlier installation, so that a test can see setup.exe remove
// them. RegSetValueA creates missing keys on the way and sets their default value; 19 is the
// length of the path without its NUL.
void CreateStaleKeys() {
    RegSetValueA(HKEY_CLASSES_ROOT, StaleKey, REG_SZ, "C:\\old\\CXSHLSTB.DLL", 19);
    RegSetValueA(HKEY_CLASSES_ROOT, StaleHandlerKey, REG_SZ, "x", 1);
}

// One run of setup.exe from a distribution, started with -argv0 Origin; answer decides each
// message box (default OK).
class SetupRun {
  public:
    // Starts setup.exe at once, but a failed start is reported in Accept, because a constructor
    // cannot use ASSERT_TRUE.
    explicit SetupRun(const Distribution& dist, robot::AnswerPolicy answer = nullptr) {
        robot::StartOptions options;
        options.program = dist.dir + "setup.exe";
        options.commandLine = "\"" + options.program + "\" -argv0 " + Origin;
        // A policy that returns a button id answers the box with it; ShowQuestion returns kShowBox
        // instead to have the box really appear.
        options.answer = answer ? answer : [](const robot::MessageBoxCall&) { return IDOK; };
        started_ = setup.Start(options);
    }
    // Types folder into the folder dialog and presses OK.
    void Accept(const std::string& folder) {
        ASSERT_TRUE(started_) << setup.LastError();
        // The handle is kept after the dialog closes, since tests later compare it with the
        // recorded owners of message boxes.
        dialog = robot::WaitForDialog(setup.ProcessId(), nullptr, Long);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(robot::SetControlText(dialog, IDC_FOLDER_EDIT, folder));
        // Taken before the click, so a wait measured from here cannot come out shorter than the
        // real one.
        accepted = GetTickCount();
        ASSERT_TRUE(robot::ClickButton(dialog, IDOK));
    }
    // For runs whose boxes are all answered by the policy. When a box is really shown, a test
    // calls Accept, then AnswerQuestion, then WaitForExit, or setup.exe would sit at the box until
    // the timeout.
    void Install(const std::string& folder) {
        Accept(folder);
        ASSERT_TRUE(setup.WaitForExit(Long));
    }
    bool Traced(const std::string& text) const { return setup.HasTrace(text); }

    robot::Debuggee setup;
    HWND dialog = nullptr;
    DWORD accepted = 0;

  private:
    bool started_ = false;
};

class ShellExtSetup : public ::testing::Test {
  protected:
    // The product files and the distribution are built once and shared by the fixture's tests,
    // which read them but do not change them. What a test alters lies in its own installation
    // folder.
    static void SetUpTestSuite() {
        const std::string bin = robot::Win32BinDir() + "demo\\";
        // The order matters: tests take the help file as element 0 and the worker DLL as element
        // 2.
        product_ = new std::vector<ProductFile>{
            {"CORVEX.HLP", ReadBytes(bin + "CORVEX.HLP")},
            {"CORVEX32.EXE", ReadBytes(bin + "CORVEX32.EXE")},
            {"cxshlex1.dll", ReadBytes(bin + "cxshlex1.dll")},
        };
        dist_ = new Distribution(MakeDistribution(*product_, {}, ProductTime));
    }
    static void TearDownTestSuite() {
        delete dist_;
        delete product_;
    }

    // A folder for the installation whose parent exists (name may hold spaces and 功); made
    // when it is to hold files beforehand.
    static std::string NewInstallFolder(const std::string& name, bool make) {
        std::string parent = robot::NewScratchDir() + "Program Files";
        // The parent is made in either case; with make false the last folder is left for setup.exe
        // to create.
        CreateDirectoryA(parent.c_str(), nullptr);
        std::string folder = parent + "\\" + name;
        if (make) CreateDirectoryA(folder.c_str(), nullptr);
        return folder;
    }
    // Checks that setup.exe wrote its own stub: the bytes of the built image, and all three times
    // equal to the distribution's setupTime. dir must end in a backslash.
    static void ExpectStubWritten(const std::string& dir) {
        // The times are fetched before ReadBytes opens the content, because reading a file can
        // move its last-access time.
        FileTimes t = TimesOf(dir + "CXSHLSTB.DLL");
        EXPECT_TRUE(SameTime(t.written, dist_->setupTime));
        EXPECT_TRUE(SameTime(t.created, dist_->setupTime));
        EXPECT_TRUE(SameTime(t.accessed, dist_->setupTime));
        EXPECT_EQ(ReadBytes(dir + "CXSHLSTB.DLL"), StubImageBytes());
    }

    static std::vector<ProductFile>* product_;
    static Distribution* dist_;
};

std::vector<ProductFile>* ShellExtSetup::product_;
Distribution* ShellExtSetup::dist_;

// Polls for up to about 10 s (500 times 20 ms), as the record can still be missing or half written
// when setup.exe has ended. It counts as complete once it holds two line ends, one after the
// command line and one after the folder.
std::string LaunchRecord(const std::string& dir) {
    for (int i = 0; i < 500; ++i) {
        std::string record = ReadBytes(dir + "CXLAUNCH.TXT");
        // With no line end at all, npos + 2 wraps round to 1; the second search then finds nothing
        // either, and polling goes on.
        if (record != "<missing>" &&
            record.find("\r\n", record.find("\r\n") + 2) != std::string::npos)
            return record;
        Sleep(20);
    }
    return "<missing>";
}

TEST_F(ShellExtSetup, InstallsTheProductWritesTheStubAndStartsTheMainProgram) {
    // The last character is 功 in code page 950. Its second byte is a backslash, so code that
    // splits paths byte by byte would cut the folder name in two.
    const std::string folder = NewInstallFolder("Corvex \xA5\x5C", false);
    const std::string dir = folder + "\\";
    CreateStaleKeys();
    SetupRun run(*dist_);
    run.Install(folder);

    for (const ProductFile& f : *product_) EXPECT_EQ(ReadBytes(dir + f.name), f.bytes) << f.name;
    EXPECT_FALSE(Exists(dir + "CORVEX32.EX_"));
    ExpectStubWritten(dir);
    EXPECT_TRUE(run.Traced("Stub DLL does not already exist."));
    EXPECT_TRUE(run.Traced("Worker DLL does not already exist."));
    EXPECT_TRUE(run.Traced("No exclusive access check required for shell extension DLLs."));
    EXPECT_TRUE(run.Traced("Extracting stub DLL to " + dir + "CXSHLSTB.DLL"));
    // Neither DLL is in the new folder, so there is nothing to get exclusive access to.
    EXPECT_FALSE(run.Traced("Must wait"));
    EXPECT_FALSE(stubtest::KeyExists(HKEY_CLASSES_ROOT, StaleKey));
    EXPECT_FALSE(stubtest::KeyExists(HKEY_CLASSES_ROOT, StaleHandlerKey));

    // The first line is the command line with the program and Origin in quotes. The second is the
    // folder without a trailing backslash.
    EXPECT_EQ(LaunchRecord(dir), "\"" + dir + "CORVEX32.EXE\" /install" +
                                     std::string(1, CX_INSTALL_KIND_CODE) + " /f:\"" + Origin +
                                     "\"\r\n" + folder + "\r\n");
    EXPECT_TRUE(run.setup.MessageBoxes().empty());
}

TEST_F(ShellExtSetup, AnInstalledStubOfTheSameVersionIsLeftAlone) {
    const std::string folder = NewInstallFolder("same", true);
    const std::string dir = folder + "\\";
    WriteBytes(dir + "CXSHLSTB.DLL", StubImageBytes());
    // A rewrite would put identical bytes in place, so the old write time is what shows that the
    // file was left alone.
    SetAllTimes(dir + "CXSHLSTB.DLL", OldTime);
    SetupRun run(*dist_);
    run.Install(folder);

    EXPECT_TRUE(SameTime(TimesOf(dir + "CXSHLSTB.DLL").written, OldTime)) << "rewritten";
    EXPECT_TRUE(run.Traced("Stub DLL exists - checking versions."));
    EXPECT_TRUE(run.Traced("Existing stub version = 4.1.0.0"));
    EXPECT_TRUE(run.Traced("New stub version = 4.1.0.0"));
    EXPECT_TRUE(run.Traced("NOT extracting stub DLL."));
    EXPECT_TRUE(run.Traced("No exclusive access check required for shell extension DLLs."));
    EXPECT_FALSE(run.Traced("Extracting stub DLL to"));
    // Skipping the stub must not skip the rest: the product files are still installed.
    EXPECT_EQ(ReadBytes(dir + "CORVEX.HLP"), (*product_)[0].bytes);
}

TEST_F(ShellExtSetup, WithTheSameStubOnlyAHeldWorkerIsWaitedFor) {
    const std::string folder = NewInstallFolder("worker held", true);
    const std::string dir = folder + "\\";
    WriteBytes(dir + "CXSHLSTB.DLL", StubImageBytes());
    SetAllTimes(dir + "CXSHLSTB.DLL", OldTime);
    WriteBytes(dir + "cxshlex1.dll", "old worker");
    robot::Helper holder;
    // The hold ends after 2.5 s, long before the question would come at about 16.5 s, so the wait
    // must end by itself and without a message box.
    ASSERT_TRUE(
        holder.Start("helper_hold_file.exe", "--file \"" + dir + "cxshlex1.dll\" --ms 2500"));
    SetupRun run(*dist_);
    run.Install(folder);

    EXPECT_TRUE(run.Traced("Worker DLL already exists."));
    EXPECT_TRUE(run.Traced("Must wait for exclusive access to worker DLL."));
    // A stub that will not be replaced need not be free, so the worker alone is waited for.
    EXPECT_FALSE(run.Traced("Must wait for exclusive access to stub DLL."));
    EXPECT_TRUE(run.Traced("NOT extracting stub DLL."));
    EXPECT_TRUE(SameTime(TimesOf(dir + "CXSHLSTB.DLL").written, OldTime)) << "rewritten";
    EXPECT_EQ(ReadBytes(dir + "cxshlex1.dll"), (*product_)[2].bytes);
    EXPECT_TRUE(run.setup.MessageBoxes().empty());
}

TEST_F(ShellExtSetup, AnOlderNewerOrUnversionedStubIsReplaced) {
    struct Case {
        const char* name;
        std::string installed;
        const char* trace;
    } cases[] = {
        {"older", StubWithVersion(0x00040000, 0x00000009), "Existing stub version = 4.0.0.9"},
        {"newer", StubWithVersion(0x00040002, 0), "Existing stub version = 4.2.0.0"},
        {"no version information", "MZ not really a DLL",
         "GetVersion failed for existing stub DLL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = NewInstallFolder(c.name, true);
        const std::string dir = folder + "\\";
        WriteBytes(dir + "CXSHLSTB.DLL", c.installed);
        SetAllTimes(dir + "CXSHLSTB.DLL", OldTime);
        SetupRun run(*dist_);
        run.Install(folder);
        EXPECT_TRUE(run.Traced(c.trace));
        // Nothing holds the DLL here. The trace tells that exclusive access is required, not that
        // getting it took time.
        EXPECT_TRUE(run.Traced("Must wait for exclusive access to stub DLL."));
        EXPECT_FALSE(run.Traced("NOT extracting stub DLL."));
        ExpectStubWritten(dir);
    }
}

// Both DLLs held for the whole step: the wait shows string 1029 and a row of stars, and after
// about 16.5 s the user is asked whether to switch the shell extension off.
struct HeldRun {
    // dir is folder with a trailing backslash; HoldBoth fills in both.
    std::string folder, dir;
    robot::Helper stubHolder, workerHolder;
    std::string oldStub = StubWithVersion(0x00040000, 0);
    // Tick count at which the answer policy met the question, 0 until then.
    std::atomic<DWORD> askedAt{0};
};

void HoldBoth(HeldRun& held, const std::string& folder) {
    held.folder = folder;
    held.dir = folder + "\\";
    WriteBytes(held.dir + "CXSHLSTB.DLL", held.oldStub);
    WriteBytes(held.dir + "cxshlex1.dll", "old worker");
    // Started without --ms, unlike the timed holds in other tests, so the hold outlasts the
    // attempts and the question is reached.
    ASSERT_TRUE(
        held.stubHolder.Start("helper_hold_file.exe", "--file \"" + held.dir + "CXSHLSTB.DLL\""));
    ASSERT_TRUE(
        held.workerHolder.Start("helper_hold_file.exe", "--file \"" + held.dir + "cxshlex1.dll\""));
}

// Waits for the shown question, checks the dialog's texts at that moment, and answers it.
void AnswerQuestion(SetupRun& run, HeldRun& held, int button) {
    // The folder dialog is a "#32770" too (and has a static of id -1): look past it.
    HWND box = nullptr;
    // Subtracting tick counts as unsigned values stays right even if the counter wraps during the
    // wait.
    for (DWORD start = GetTickCount(); box == nullptr && GetTickCount() - start < Long; Sleep(50)) {
        for (HWND window : robot::TopLevelWindows(run.setup.ProcessId()))
            if (window != run.dialog && robot::IsVisible(window) &&
                robot::ClassName(window) == "#32770")
                box = window;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(robot::Owner(box), run.dialog);
    // 0xFFFF is the id -1 as a 16-bit value, which the message box gives to its text control.
    EXPECT_EQ(robot::ControlText(box, 0xFFFF), ReadQuestion());
    EXPECT_EQ(robot::ControlText(run.dialog, StubWaitTextControl), StringText(1029));
    // A full row, one star for each of the DllAttempts attempts. It has to be read while the box
    // is still up, before the click lets setup.exe go on.
    EXPECT_EQ(robot::ControlText(run.dialog, StubWaitStarsControl), Stars(DllAttempts));
    // askedAt is already set here, since the policy stores it before it lets the box appear.
    const DWORD waited = held.askedAt - run.accepted;
    EXPECT_GE(waited, 16000u) << "asked before the attempts were over";
    EXPECT_LE(waited, 30000u);
    ASSERT_TRUE(robot::ClickButton(box, button));
}

// The question is shown for real, with the time noted; any other box is answered with OK. The
// returned policy keeps a reference to held, so held must outlive the run.
robot::AnswerPolicy ShowQuestion(HeldRun& held, const std::string& question) {
    return [&held, question](const robot::MessageBoxCall& call) {
        if (call.text != question) return IDOK;
        held.askedAt = GetTickCount();
        return robot::kShowBox;
    };
}

TEST_F(ShellExtSetup, DllsHeldThroughoutAndTheUserDeclinesEndsWithNothingWritten) {
    // Declared before run and so destroyed after it, because the run's answer policy refers to it.
    HeldRun held;
    HoldBoth(held, NewInstallFolder("held no", true));
    const std::string question = ReadQuestion();
    SetupRun run(*dist_, ShowQuestion(held, question));
    run.Accept(held.folder);
    AnswerQuestion(run, held, IDNO);
    ASSERT_TRUE(run.setup.WaitForExit(Long));

    auto boxes = run.setup.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].caption, StringText(1021));
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONERROR));
    EXPECT_EQ(boxes[1].text, MessageText(1006));
    EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_TASKMODAL | MB_ICONINFORMATION));
    // The hold is ended first so that it cannot get in the way of reading the file.
    held.stubHolder.Stop();
    EXPECT_EQ(ReadBytes(held.dir + "CXSHLSTB.DLL"), held.oldStub) << "the stub was written";
    EXPECT_FALSE(Exists(held.dir + "CORVEX.HLP")) << "the installation went on";
}

TEST_F(ShellExtSetup, DllsHeldThroughoutAndTheUserSwitchesTheShellExtensionOff) {
    HeldRun held;
    HoldBoth(held, NewInstallFolder("held yes", true));
    CreateStaleKeys();
    // Removes any earlier setting, so the value found afterwards must come from this run.
    stubtest::DeleteTree(HKEY_CURRENT_USER, ShellExtSettingKey);
    const std::string question = ReadQuestion();
    SetupRun run(*dist_, ShowQuestion(held, question));
    run.Accept(held.folder);
    AnswerQuestion(run, held, IDYES);
    ASSERT_TRUE(run.setup.WaitForExit(Long));

    auto boxes = run.setup.MessageBoxes();
    // The question and the switched-off notice. The 1006 text that follows a refusal does not
    // appear here.
    ASSERT_EQ(boxes.size(), 2u) << "no message after the switch-off";
    EXPECT_EQ(boxes[1].text, ReadSwitchedOff());
    EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[1].owner, run.dialog);
    EXPECT_FALSE(stubtest::KeyExists(HKEY_CLASSES_ROOT, StaleKey));
    EXPECT_FALSE(stubtest::KeyExists(HKEY_CLASSES_ROOT, StaleHandlerKey));
    char value[8] = {};
    DWORD type = 0, size = sizeof value;
    HKEY key;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, ShellExtSettingKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, ShellExtSettingValue, nullptr, &type,
                               reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The character 0 and its terminating NUL.
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(value, "0");
    held.stubHolder.Stop();
    EXPECT_EQ(ReadBytes(held.dir + "CXSHLSTB.DLL"), held.oldStub);
}

TEST_F(ShellExtSetup, ADllFreedDuringTheAttemptsEndsTheWaitAndTheStubIsWritten) {
    const std::string folder = NewInstallFolder("freed", true);
    const std::string dir = folder + "\\";
    WriteBytes(dir + "CXSHLSTB.DLL", StubWithVersion(0x00040000, 0));
    robot::Helper holder;
    // setup.exe is started before the holder, so its start-up and first dialog do not use up the
    // 3.5 s hold; the wait itself begins with Accept.
    SetupRun run(*dist_);
    ASSERT_TRUE(
        holder.Start("helper_hold_file.exe", "--file \"" + dir + "CXSHLSTB.DLL\" --ms 3500"));
    run.Accept(folder);
    // Watch the row of stars grow until the dialog is gone.
    size_t most = 0;
    while (IsWindow(run.dialog) && !run.setup.HasExited()) {
        const std::string stars = robot::ControlText(run.dialog, StubWaitStarsControl);
        // The control may be read before the row is there or while the dialog closes, so text with
        // anything but stars is ignored. An empty text passes but counts as 0.
        if (stars.find_first_not_of('*') == std::string::npos) most = std::max(most, stars.size());
        Sleep(50);
    }
    ASSERT_TRUE(run.setup.WaitForExit(Long));
    EXPECT_GE(most, 1u);
    // At least one star proves that the DLL was found held, and fewer than DllAttempts that the
    // wait ended early.
    EXPECT_LT(most, static_cast<size_t>(DllAttempts));
    ExpectStubWritten(dir);
    EXPECT_TRUE(run.setup.MessageBoxes().empty());
}

TEST_F(ShellExtSetup, AHeldPreviousProgramIsReportedWhileTheProgressDialogStillShows) {
    const std::string folder = NewInstallFolder("program held", true);
    const std::string dir = folder + "\\";
    WriteBytes(dir + "CORVEX32.EXE", "old program");
    robot::Helper holder;
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file \"" + dir + "CORVEX32.EXE\""));
    const std::string notInstalled = MessageText(1006);
    std::atomic<HWND> progress{nullptr};
    std::atomic<bool> progressShownAtEnd{false};
    // The policy runs when a box is raised. The first box's owner is remembered as the progress
    // dialog, and its visibility is sampled at the moment the closing 1006 message comes.
    SetupRun run(*dist_, [&](const robot::MessageBoxCall& call) {
        if (call.text == notInstalled)
            progressShownAtEnd = IsWindowVisible(progress.load()) != 0;
        else
            progress = call.owner;
        return IDOK;
    });
    run.Install(folder);

    auto boxes = run.setup.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, MessageText(1018, dir + "CORVEX32.EXE"));
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_NE(boxes[0].owner, run.dialog) << "owned by the progress dialog";
    EXPECT_EQ(boxes[1].text, notInstalled);
    // Without MB_TASKMODAL and without an owner, unlike the 1006 box after the stub step has
    // failed or been declined.
    EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_TRUE(progressShownAtEnd);
    holder.Stop();
    EXPECT_EQ(ReadBytes(dir + "CORVEX32.EXE"), "old program");
    EXPECT_FALSE(Exists(dir + "CORVEX32.EX_"));
    // No launch record, so the main program was not started.
    EXPECT_FALSE(Exists(dir + "CXLAUNCH.TXT"));
}

// The step's own failures, made at the platform call: the resource cannot be found, the stub
// file cannot be created, or not all of it is written.
TEST_F(ShellExtSetup, AStubThatCannotBeReadOrWrittenEndsWithItsMessage) {
    // Picks out the stub's _lwrite among the others by its byte count.
    const UINT stubSize = static_cast<UINT>(StubImageBytes().size());
    struct Case {
        const char* name;
        const char* function;
        std::function<bool(robot::BreakContext&)> fail; // true when it made this call fail
        const char* trace;
        int message;
        bool partialFile;
    } cases[] = {
        {"resource not found", "FindResourceA",
         [](robot::BreakContext& ctx) {
             // The third argument of FindResourceA is the type. Below 0x10000 it is an integer id
             // and not a pointer, so it must not be read as a string.
             DWORD type = ctx.Argument(2);
             if (type < 0x10000 || ctx.String(type) != "CXSHLEXT") return false;
             // The call is skipped with result 0. The 12 is the size of its three 4-byte
             // arguments, which a stdcall function removes from the stack itself; _lcreat below
             // has two, hence 8.
             ctx.SkipCall(0, 12);
             return true;
         },
         "Failed to find resource for stub DLL.", 1053, false},
        {"stub file not created", "_lcreat",
         [](robot::BreakContext& ctx) {
             const std::string path = ctx.String(ctx.Argument(0));
             // The length is tested first, because size() - 12 would wrap for a shorter path and
             // substr would throw.
             if (path.size() < 12 || path.substr(path.size() - 12) != "CXSHLSTB.DLL") return false;
             ctx.SkipCall(static_cast<DWORD>(HFILE_ERROR), 8);
             return true;
         },
         "Failed to create file for stub DLL.", 1054, false},
        {"stub file written short", "_lwrite",
         [stubSize](robot::BreakContext& ctx) {
             if (ctx.Argument(2) != stubSize) return false;
             // Reports one byte less than asked for. The real write is skipped, but _lcreat has
             // already made the file, which is why partialFile is true for this case.
             ctx.SkipCall(stubSize - 1, 12);
             return true;
         },
         "Failed to write to file for stub DLL.", 1054, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = NewInstallFolder("fault", false);
        const std::string dir = folder + "\\";
        SetupRun run(*dist_);
        std::atomic<bool> failed{false};
        auto fail = c.fail;
        // Set before Install accepts the folder, so the breakpoint is there when the stub step
        // runs. It stays through calls that do not match and goes after the one it made fail, so
        // later calls run normally.
        run.setup.BreakOnCall("kernel32.dll", c.function, 1,
                              [&failed, fail](robot::BreakContext& ctx) {
                                  if (!fail(ctx)) return robot::AfterBreak::Keep;
                                  failed = true;
                                  return robot::AfterBreak::Remove;
                              });
        run.Install(folder);
        // Shows that the intended call was really reached; otherwise the checks below would prove
        // nothing about it.
        EXPECT_TRUE(failed);
        EXPECT_TRUE(run.Traced(c.trace));
        auto boxes = run.setup.MessageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, JoinedMessage(c.message));
        EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_TASKMODAL | MB_ICONERROR));
        EXPECT_EQ(boxes[0].owner, run.dialog);
        EXPECT_EQ(boxes[1].text, MessageText(1006));
        EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_TASKMODAL | MB_ICONINFORMATION));
        EXPECT_EQ(Exists(dir + "CXSHLSTB.DLL"), c.partialFile);
        EXPECT_FALSE(Exists(dir + "CORVEX.HLP")) << "the installation went on";
    }
}

TEST(ShellExtSetupPayload, APayloadWithoutTheMainProgramEndsWithItsMessage) {
    // A distribution of its own with just a help file, so the main program's absence is found in
    // the payload and reported by its full path in the installation folder.
    Distribution dist = MakeDistribution({{"CORVEX.HLP", "help"}}, {}, ProductTime);
    const std::string folder = robot::NewScratchDir() + "no program";
    SetupRun run(dist);
    run.Install(folder);
    auto boxes = run.setup.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, MessageText(1018, folder + "\\CORVEX32.EXE"));
    EXPECT_EQ(boxes[1].text, MessageText(1006));
    EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_ICONINFORMATION));
}

} // namespace
