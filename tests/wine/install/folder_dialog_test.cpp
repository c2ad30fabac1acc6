// The install folder dialog of setup.exe, driven through the robot in one run of the setup:
// every refused folder leaves the dialog open, so the cases follow each other in the same
// dialog, and the last one is accepted and installs. The tests run in the order written.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>

#include "tests/robot/robot.h"
#include "tests/wine/install/install_support.h"
#include "ui/message_numbers.h"
#include "ui/resources/resource_ids.h"

using namespace install_test;

namespace {

constexpr DWORD Long = 20000; // generous upper bound of a wait, ms

class FolderDialogTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dist_ = new Distribution(MakeDistribution(
            {{"CXTYPES.INI", Text(3000, 1)}, {"DATA.BIN", Noise(60000, 2)}},
            {21000, 22000, 23000, 24000, 25000, 26000, 27000}, LocalTime(2024, 5, 6, 7, 8, 10)));
        setup_ = new robot::Debuggee;
        robot::StartOptions options;
        options.program = dist_->dir + "setup.exe";
        options.answer = [](const robot::MessageBoxCall& call) {
            std::lock_guard<std::mutex> lock(answersLock_);
            if (call.text == StringText(1005)) return robot::kShowBox;
            if (answers_.empty()) return IDOK;
            int id = answers_.front();
            answers_.pop_front();
            return id;
        };
        ASSERT_TRUE(setup_->Start(options)) << setup_->LastError();
        dialog_ = robot::WaitForDialog(setup_->ProcessId(), nullptr, Long);
        ASSERT_NE(dialog_, nullptr);
    }
    static void TearDownTestSuite() {
        delete setup_;
        delete dist_;
    }
    void SetUp() override {
        ASSERT_NE(dialog_, nullptr);
        ASSERT_FALSE(setup_->HasExited());
    }

    static void Answer(std::initializer_list<int> ids) {
        std::lock_guard<std::mutex> lock(answersLock_);
        answers_.assign(ids);
    }
    // Types folder, presses OK and waits for the count boxes the attempt shows.
    static std::vector<robot::MessageBoxCall> Attempt(const std::string& folder, size_t count) {
        const size_t before = setup_->MessageBoxes().size();
        EXPECT_TRUE(robot::SetControlText(dialog_, IDC_FOLDER_EDIT, folder));
        // OK is disabled on an empty edit; the command itself still reaches the dialog.
        EXPECT_TRUE(folder.empty() ? robot::PostCommand(dialog_, IDOK)
                                   : robot::ClickButton(dialog_, IDOK));
        EXPECT_TRUE(setup_->WaitForMessageBoxes(before + count, Long)) << folder;
        auto all = setup_->MessageBoxes();
        return std::vector<robot::MessageBoxCall>(all.begin() + before, all.end());
    }
    static void ExpectRefusal(const robot::MessageBoxCall& box, int id, UINT flags,
                              const std::string& argument, const std::string& what) {
        EXPECT_EQ(box.text, MessageText(id, argument)) << what;
        EXPECT_EQ(box.flags, flags) << what;
        EXPECT_EQ(box.owner, dialog_) << what;
        EXPECT_EQ(box.caption, StringText(1021)) << what;
    }
    static void ExpectDialogOpen(const std::string& what) {
        EXPECT_TRUE(robot::IsVisible(dialog_)) << what;
        for (int id : {IDC_FOLDER_EDIT, IDOK, IDCANCEL})
            EXPECT_TRUE(robot::IsControlEnabled(dialog_, id)) << what << ", control " << id;
    }
    static bool WaitForOkEnabled(bool enabled) {
        for (int i = 0; i < 100; ++i) {
            if (robot::IsControlEnabled(dialog_, IDOK) == enabled) return true;
            Sleep(20);
        }
        return false;
    }

    static Distribution* dist_;
    static robot::Debuggee* setup_;
    static HWND dialog_;
    static std::mutex answersLock_;
    static std::deque<int> answers_;
};

Distribution* FolderDialogTest::dist_;
robot::Debuggee* FolderDialogTest::setup_;
HWND FolderDialogTest::dialog_;
std::mutex FolderDialogTest::answersLock_;
std::deque<int> FolderDialogTest::answers_;

TEST_F(FolderDialogTest, OpensCentredWithTheProposalAndTheSetupTitle) {
    EXPECT_EQ(robot::WindowText(dialog_), StringText(1021));
    EXPECT_EQ(robot::ControlText(dialog_, IDC_FOLDER_EDIT), "C:\\Program Files\\Corvex");
    RECT r;
    GetWindowRect(dialog_, &r);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
    DWORD_PTR limit = 0;
    ASSERT_TRUE(robot::SendWithTimeout(robot::Control(dialog_, IDC_FOLDER_EDIT), EM_GETLIMITTEXT, 0,
                                       0, &limit));
    EXPECT_EQ(limit, 259u);
    ExpectTracesInOrder(setup_->Traces(),
                        {"Getting Program Files Directory", "In get program files directory",
                         "Program Files Directory is: C:\\Program Files",
                         "Will suggest C:\\Program Files\\Corvex unless it contains a 16-bit "
                         "version of Corvex",
                         "Checking for a 16 bit Corvex file in C:\\Program Files\\Corvex",
                         "No 16 bit Corvex file found", "Will suggest C:\\Program Files\\Corvex",
                         "See if we have an existing association", "registering control class",
                         "Displaying Welcome Dialog"});
}

TEST_F(FolderDialogTest, OkIsEnabledExactlyWhileTheEditHoldsText) {
    ASSERT_TRUE(robot::SetControlText(dialog_, IDC_FOLDER_EDIT, ""));
    EXPECT_TRUE(WaitForOkEnabled(false));
    ASSERT_TRUE(robot::TypeText(robot::Control(dialog_, IDC_FOLDER_EDIT), "C"));
    EXPECT_TRUE(WaitForOkEnabled(true));
}

TEST_F(FolderDialogTest, RefusesFoldersOfTheWrongFormAndTheSetupFolder) {
    for (const char* folder : {"", "Apps", "\\Apps", "C"}) {
        auto boxes = Attempt(folder, 1);
        ExpectRefusal(boxes[0], 1024, MB_ICONERROR, "", folder);
        if (folder[0]) ExpectDialogOpen(folder);
    }
    // The setup's own folder, typed in another case and without its trailing backslash.
    std::string source = dist_->dir.substr(0, dist_->dir.size() - 1);
    CharLowerA(source.data());
    auto boxes = Attempt(source, 1);
    ExpectRefusal(boxes[0], 1016, MB_ICONERROR, "", source);
    ExpectDialogOpen(source);
}

TEST_F(FolderDialogTest, RefusesAFolderWhoseParentDoesNotExist) {
    auto boxes = Attempt("C:\\No Such Parent\\Sub", 1);
    ExpectRefusal(boxes[0], 1004, MB_ICONINFORMATION, "C:\\No Such Parent\\Sub", "no parent");
    EXPECT_FALSE(Exists("C:\\No Such Parent"));
    ExpectDialogOpen("no parent");
}

TEST_F(FolderDialogTest, RefusesAFolderWhoseHelpFileIsHeldOpenAfterTheWait) {
    const std::string folder = robot::NewScratchDir() + "held";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(folder + "\\corvex.hlp", "help"));
    robot::Helper holder;
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file \"" + folder + "\\corvex.hlp\""));

    const size_t before = setup_->MessageBoxes().size();
    ASSERT_TRUE(robot::SetControlText(dialog_, IDC_FOLDER_EDIT, folder));
    const DWORD start = GetTickCount();
    ASSERT_TRUE(robot::ClickButton(dialog_, IDOK));
    // A second OK and a Cancel while the first acceptance waits: neither may act inside it.
    Sleep(60);
    robot::ClickButton(dialog_, IDOK);
    robot::ClickButton(dialog_, IDCANCEL);
    ASSERT_TRUE(setup_->WaitForMessageBoxes(before + 1, Long));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 250u);
    EXPECT_LT(elapsed, 5000u);
    Sleep(1000); // room for a wrongly nested second acceptance to show its box
    auto all = setup_->MessageBoxes();
    ASSERT_EQ(all.size(), before + 1);
    ExpectRefusal(all[before], 1050, MB_ICONERROR, "", "held help file");
    ExpectTracesInOrder(setup_->Traces(),
                        {"In folder read only", "Check if the dest folder contains corvex.hlp",
                         "File exists", "Check if corvex.hlp is read only"});
    ExpectDialogOpen("held help file");
}

TEST_F(FolderDialogTest, AsksTwiceBeforeDeletingTheOldVersionAndKeepsItOnNo) {
    const std::string folder = robot::NewScratchDir() + "old16";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string old = folder + "\\corvex.exe";
    ASSERT_TRUE(WriteBytes(old, "MZ old"));

    Answer({IDNO});
    auto boxes = Attempt(folder, 1);
    ExpectRefusal(boxes[0], 1049, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2, "", "first No");
    EXPECT_EQ(ReadBytes(old), "MZ old");
    ExpectDialogOpen("first No");

    Answer({IDYES, IDNO});
    boxes = Attempt(folder, 2);
    ExpectRefusal(boxes[1], 1051, MB_YESNO | MB_ICONQUESTION, folder, "second No");
    EXPECT_EQ(ReadBytes(old), "MZ old");
    ExpectDialogOpen("second No");
}

// The second question names InstallPath, which shows how each typed form was normalised.
TEST_F(FolderDialogTest, NormalisesTheTypedFolder) {
    const std::string scratch = robot::NewScratchDir();
    const std::string apps = scratch + "Apps";
    const std::string dbcs = scratch + "x\xA5\x5C"; // ends in 功, whose second byte is '\'
    for (const auto& folder : {apps, dbcs}) {
        CreateDirectoryA(folder.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(folder + "\\corvex.exe", "MZ")) << folder;
    }
    ASSERT_TRUE(WriteBytes("D:\\corvex.exe", "MZ")); // the bench's prefixes have a drive D:
    struct Case {
        std::string typed;
        std::string installPath;
    } cases[] = {
        {"D:", "D:\\"}, {"D:\\", "D:\\"}, {apps + "\\", apps}, {apps, apps}, {dbcs, dbcs},
    };
    for (const auto& c : cases) {
        Answer({IDYES, IDNO});
        auto boxes = Attempt(c.typed, 2);
        ExpectRefusal(boxes[1], 1051, MB_YESNO | MB_ICONQUESTION, c.installPath, c.typed);
    }
    DeleteFileA("D:\\corvex.exe");
    // UNC and double-slash forms pass the form test; creating them fails here, and 1004 names
    // InstallPath: the trailing backslash goes, a trailing slash stays.
    for (const auto& c :
         std::vector<Case>{{"\\\\nosuchserver\\share\\apps\\", "\\\\nosuchserver\\share\\apps"},
                           {"//nosuchserver/share/", "//nosuchserver/share/"}}) {
        auto boxes = Attempt(c.typed, 1);
        ExpectRefusal(boxes[0], 1004, MB_ICONINFORMATION, c.installPath, c.typed);
    }
    ExpectDialogOpen("normalised");
}

TEST_F(FolderDialogTest, AMissingPayloadIsReportedWithoutCaptionOrOwner) {
    const std::string archive = dist_->dir + "setup.cx";
    ASSERT_TRUE(MoveFileA(archive.c_str(), (archive + ".away").c_str()));
    auto boxes = Attempt(robot::NewScratchDir() + "nopayload", 1);
    EXPECT_EQ(boxes[0].text, "setup.cx is missing");
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK));
    ASSERT_TRUE(MoveFileA((archive + ".away").c_str(), archive.c_str()));
    ExpectDialogOpen("no payload");
}

// After all the refusals above, the accepted folder gets the same total as a first attempt:
// the meter's range is the total of the text files and the payload, in 10240-byte units. The
// folder holds the old 16-bit program, which Yes to both questions deletes.
TEST_F(FolderDialogTest, AnAcceptedFolderAfterRefusalsGetsTheTotalOfAFirstAttempt) {
    uint64_t bytes = ReadBytes(dist_->dir + "setup.cx").size();
    for (const char* name : {"README.TXT", "CORVEX.TXT", "LICENSE.TXT", "VENDOR.TXT",
                             "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"})
        bytes += ReadBytes(dist_->dir + name).size();
    const DWORD_PTR expectedRange = static_cast<DWORD_PTR>((bytes >> 10) / 10);
    ASSERT_GT(expectedRange, 10u);

    // Stop at the first file the copy creates and ask to cancel: the question box holds the
    // progress phase still while the meter is read; No lets the installation go on.
    const DWORD pid = setup_->ProcessId();
    setup_->BreakOnCall("kernel32.dll", "_lcreat", 1, [pid](robot::BreakContext& ctx) {
        if (ctx.String(ctx.Argument(0)).find("README.TXT") == std::string::npos)
            return robot::AfterBreak::Keep;
        robot::PostCommand(robot::FindWindowOf(pid, "#32770", nullptr), IDCANCEL);
        return robot::AfterBreak::Remove;
    });
    // The folder holds the 16-bit program: Yes to both questions deletes it and goes on.
    const std::string folder = robot::NewScratchDir() + "accepted";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(folder + "\\corvex.exe", "MZ old"));
    Answer({IDYES, IDYES});
    ASSERT_TRUE(robot::SetControlText(dialog_, IDC_FOLDER_EDIT, folder));
    const size_t before = setup_->MessageBoxes().size();
    ASSERT_TRUE(robot::ClickButton(dialog_, IDOK));
    // The folder dialog is gone once the question has been asked.
    ASSERT_TRUE(setup_->WaitForMessageBoxes(before + 3, Long));
    EXPECT_EQ(setup_->MessageBoxes()[before + 1].text, MessageText(1051, folder));
    EXPECT_FALSE(Exists(folder + "\\corvex.exe"));
    robot::ShownBox question = robot::WaitForShownBox(pid, Long);
    ASSERT_NE(question.window, nullptr);
    HWND progress = setup_->MessageBoxes().back().owner;
    EXPECT_EQ(setup_->MessageBoxes().back().text, StringText(1005));
    ASSERT_NE(robot::Control(progress, IDC_PROGRESS_METER), nullptr);
    DWORD_PTR range = 0;
    ASSERT_TRUE(robot::SendWithTimeout(robot::Control(progress, IDC_PROGRESS_METER), MM_GETRANGE, 0,
                                       0, &range));
    EXPECT_EQ(range, expectedRange);
    ASSERT_TRUE(robot::ClickButton(question.window, IDNO));

    ASSERT_TRUE(setup_->WaitForExit(60000));
    EXPECT_EQ(ReadBytes(folder + "\\DATA.BIN"), ReadBytes(dist_->productDir + "DATA.BIN"));
    EXPECT_EQ(ReadBytes(folder + "\\ORDER.TXT"), ReadBytes(dist_->dir + "ORDER.TXT"));
    for (const auto& box : setup_->MessageBoxes())
        EXPECT_FALSE(box.text == MessageText(1006) &&
                     box.flags == (MB_TASKMODAL | MB_ICONINFORMATION))
            << "the copy or the extraction failed";
}

} // namespace
