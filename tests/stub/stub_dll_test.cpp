// CXSHLSTB.DLL as the shell sees it: a host loads it with its class id registered, asks for
// class objects and lets it unload the worker when idle. Also the built image itself: what it
// imports, exports and which version it carries.
#include "tests/robot/robot.h"
#include "tests/stub/win32_test_files.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <set>
#include <string>

using namespace stubtest;

namespace {

const char StubClassId[] = "{3b8f6d24-a41c-11d1-9e55-7f21c0a9d4e3}";
const char Gong[] = "\xA5\x5C"; // 功: its second byte is a backslash

typedef HRESULT(__stdcall* GetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT(__stdcall* CanUnloadNowProc)();

template <typename Proc>
Proc Export(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class StubDll : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 950u) << "the bench runs Wine in code page 950";
        folder = MakeScratchFolder((std::string("cx") + Gong).c_str());
        // The stub's own file name ends in 功, so a byte-wise search for the last backslash
        // would cut the registered path inside the name and miss the worker.
        stubPath = folder + Gong + ".DLL";
        workerPath = folder + "CXSHLEX1.dll";
        ASSERT_TRUE(CopyInto(robot::TestBinDir() + "CXSHLSTB.DLL", stubPath));
        RegisterServerPath(StubClassId, stubPath.c_str());
    }
    void TearDown() override {
        if (stub != nullptr) FreeLibrary(stub);
        RegisterServerPath(StubClassId, nullptr);
        RemoveScratchFolder(folder);
    }
    void LoadStub() {
        stub = LoadLibraryA(stubPath.c_str());
        ASSERT_NE(stub, nullptr);
        getClassObject = Export<GetClassObjectProc>(stub, "DllGetClassObject");
        canUnloadNow = Export<CanUnloadNowProc>(stub, "DllCanUnloadNow");
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }
    IClassFactory* GetFactory() {
        void* object = nullptr;
        EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, &object), S_OK);
        return static_cast<IClassFactory*>(object);
    }

    std::string folder, stubPath, workerPath;
    HMODULE stub = nullptr;
    GetClassObjectProc getClassObject = nullptr;
    CanUnloadNowProc canUnloadNow = nullptr;
};

TEST_F(StubDll, ForwardsToTheWorkerAndUnloadsItOnlyOnceIdle) {
    ASSERT_TRUE(CopyInto(robot::TestBinDir() + "demo\\cxshlex1.dll", workerPath));
    LoadStub();
    EXPECT_EQ(canUnloadNow(), S_OK) << "no worker before the first request";

    DWORD loaded = GetTickCount();
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_NULL, IID_IDispatch, &other), E_NOINTERFACE)
        << "the worker's own answer comes back unchanged";
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_FALSE(OpensExclusively(workerPath)) << "the worker is loaded";

    // Busy through the watcher's first question (7 s after the load): it must stay loaded.
    factory->LockServer(TRUE);
    while (GetTickCount() - loaded < 9000) Sleep(50);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_FALSE(OpensExclusively(workerPath));

    factory->LockServer(FALSE);
    factory->Release();
    DWORD idle = GetTickCount();
    DWORD unloaded = WaitUntilOpensExclusively(workerPath, 15000);
    ASSERT_NE(unloaded, 0u) << "the worker was never unloaded";
    EXPECT_GE(unloaded - loaded, 13000u) << "unloaded before the second question";
    EXPECT_LE(unloaded - idle, 9000u) << "unloaded long after it became idle";
    EXPECT_EQ(canUnloadNow(), S_OK);

    // A later request loads it again and starts a new watcher, which unloads it ~7 s later.
    DWORD reloaded = GetTickCount();
    factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_FALSE(OpensExclusively(workerPath));
    factory->Release();
    unloaded = WaitUntilOpensExclusively(workerPath, 15000);
    ASSERT_NE(unloaded, 0u);
    EXPECT_GE(unloaded - reloaded, 6000u);
    EXPECT_LE(unloaded - reloaded, 11000u);

    // The watcher has let go of its own reference: freeing the host's unloads the stub.
    FreeLibrary(stub);
    stub = nullptr;
    DWORD gone = WaitUntilOpensExclusively(stubPath, 3000);
    EXPECT_NE(gone, 0u) << "the stub stayed loaded after the host freed it";
}

TEST_F(StubDll, RefusesAWorkerItCannotUseAndKeepsNothingLoaded) {
    // Registered paths that the 261-byte buffer cannot take: the value itself, and a folder
    // after which the worker's name would not fit. Neither may be cut into another path.
    const std::string tooLong = "C:\\" + std::string(300, 'p') + "\\CXSHLSTB.DLL";
    const std::string noRoomForWorker = "C:\\" + std::string(245, 'f') + "\\a";
    // The folder (without the "a") and the worker's name: 261 characters, no room for the NUL.
    ASSERT_EQ(noRoomForWorker.size() - 1 + 12, 261u);
    struct Case {
        const char* name;
        const char* workerFile;     // copied in as CXSHLEX1.dll; null: none
        const char* registeredPath; // null: the class id is not registered
    } cases[] = {
        {"worker missing", nullptr, stubPath.c_str()},
        {"worker without DllCanUnloadNow", "test_worker_without_unload.dll", stubPath.c_str()},
        {"class id not registered", "demo\\cxshlex1.dll", nullptr},
        {"registered path longer than the buffer", "demo\\cxshlex1.dll", tooLong.c_str()},
        {"no room for the worker's name", "demo\\cxshlex1.dll", noRoomForWorker.c_str()},
    };
    LoadStub();
    for (const Case& c : cases) {
        DeleteFileA(workerPath.c_str());
        if (c.workerFile != nullptr) {
            ASSERT_TRUE(CopyInto(robot::TestBinDir() + c.workerFile, workerPath)) << c.name;
        }
        RegisterServerPath(StubClassId, c.registeredPath);
        void* object = nullptr;
        EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, &object),
                  static_cast<HRESULT>(0x80040111))
            << c.name;
        EXPECT_EQ(canUnloadNow(), S_OK) << c.name;
        if (c.workerFile != nullptr) {
            EXPECT_TRUE(OpensExclusively(workerPath)) << c.name << ": the worker stayed loaded";
        }
    }
    // Nothing was remembered from the failures: with a usable worker the next request works.
    RegisterServerPath(StubClassId, stubPath.c_str());
    DeleteFileA(workerPath.c_str());
    ASSERT_TRUE(CopyInto(robot::TestBinDir() + "demo\\cxshlex1.dll", workerPath));
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    factory->Release();
    EXPECT_NE(WaitUntilOpensExclusively(workerPath, 15000), 0u); // leave nothing running
}

// A hang check: the process must end although a watcher sleeps and the worker is busy. The
// bound is generous; ending takes well under a second where nothing waits for the watcher.
TEST_F(StubDll, HostProcessEndsWhileTheWatcherRuns) {
    ASSERT_TRUE(CopyInto(robot::TestBinDir() + "demo\\cxshlex1.dll", workerPath));
    std::string command = "\"" + robot::TestBinDir() + "stub_host.exe\" \"" + stubPath + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    DWORD started = GetTickCount();
    DWORD waited = WaitForSingleObject(process.hProcess, 20000);
    DWORD elapsed = GetTickCount() - started;
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the host hung at its exit";
    EXPECT_EQ(exitCode, 0u) << "the host did not get a class object";
    EXPECT_LT(elapsed, 5000u);
}

// The DLL's import and export tables, read from the image mapped without running it.
struct ImageTables {
    std::set<std::string> imports, exports;
};

ImageTables ReadTables(const std::string& path) {
    ImageTables tables;
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) return tables;
    auto base = reinterpret_cast<const unsigned char*>(image);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dirs = nt->OptionalHeader.DataDirectory;
    if (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress) {
        for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + rva); d->Name; ++d) {
            std::string name = reinterpret_cast<const char*>(base + d->Name);
            CharUpperA(name.data());
            tables.imports.insert(name);
        }
    }
    if (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress) {
        auto e = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + rva);
        auto names = reinterpret_cast<const DWORD*>(base + e->AddressOfNames);
        for (DWORD i = 0; i < e->NumberOfNames; ++i)
            tables.exports.insert(reinterpret_cast<const char*>(base + names[i]));
    }
    FreeLibrary(image);
    return tables;
}

TEST(StubImage, ImportsOnlyFromKernelUserAndAdvapiAndExportsTheTwoEntryPoints) {
    ImageTables tables = ReadTables(robot::TestBinDir() + "CXSHLSTB.DLL");
    EXPECT_EQ(tables.imports,
              (std::set<std::string>{"ADVAPI32.DLL", "KERNEL32.DLL", "USER32.DLL"}));
    EXPECT_EQ(tables.exports, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

TEST(StubImage, CarriesItsFileAndProductVersionAndDescription) {
    std::string path = robot::TestBinDir() + "CXSHLSTB.DLL";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_NE(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040001u); // 4.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);          // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00080000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    char* description = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
    EXPECT_STREQ(description, "Corvex Shell Extension DLL");
}

} // namespace
