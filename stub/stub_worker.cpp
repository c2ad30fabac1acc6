// Loading and unloading the worker DLL, finding it next to the stub, and the watcher thread
// that unloads it when it is idle.
#include "stub/stub_state.h"

namespace {

const char StubClassId[] = "{3b8f6d24-a41c-11d1-9e55-7f21c0a9d4e3}";
const char WorkerFileName[] = "CXSHLEX1.dll";

// An export of the worker as the function type it has; the detour through a parameterless
// function pointer is the sanctioned way to change a function pointer's type.
template <typename Proc>
Proc WorkerExport(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(WorkerModule, name)));
}

// Takes a reference to this module for a new watcher, so that the DLL stays mapped until the
// watcher has left its code (it drops the reference with FreeLibraryAndExitThread).
HMODULE ReferenceStubModule() {
    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(StubModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    path[length] = '\0';
    return LoadLibraryA(path);
}

bool StartWatcher() {
    if (WatcherThread != nullptr) { // an earlier watcher that has ended or is ending
        CloseHandle(WatcherThread);
        WatcherThread = nullptr;
    }
    HMODULE reference = ReferenceStubModule();
    if (reference == nullptr) return false;
    DWORD threadId; // Windows 95 refuses a null thread id pointer
    WatcherThread = CreateThread(nullptr, 0, WatchWorker, nullptr, 0, &threadId);
    if (WatcherThread == nullptr) {
        FreeLibrary(reference); // the host still holds its own reference
        return false;
    }
    return true;
}

bool LoadWorker() {
    char path[ServerPathCapacity];
    if (GetServerPath(path, sizeof path) == 0) return false;
    TruncateToFolder(path);
    if (lstrlenA(path) + lstrlenA(WorkerFileName) >= ServerPathCapacity) return false;
    lstrcatA(path, WorkerFileName);
    WorkerModule = LoadLibraryA(path);
    if (WorkerModule == nullptr) return false;
    WorkerGetClassObject = WorkerExport<GetClassObjectProc>("DllGetClassObject");
    WorkerCanUnloadNow = WorkerExport<CanUnloadNowProc>("DllCanUnloadNow");
    return WorkerGetClassObject != nullptr && WorkerCanUnloadNow != nullptr;
}

} // namespace

bool EnsureWorkerLoaded() {
    EnterCriticalSection(&StubLock);
    bool loaded = WorkerModule != nullptr || (LoadWorker() && StartWatcher());
    if (!loaded) UnloadWorker(); // a half-loaded worker is released again
    LeaveCriticalSection(&StubLock);
    return loaded;
}

void UnloadWorker() {
    EnterCriticalSection(&StubLock);
    WorkerGetClassObject = nullptr;
    WorkerCanUnloadNow = nullptr;
    if (WorkerModule != nullptr) {
        FreeLibrary(WorkerModule);
        WorkerModule = nullptr;
    }
    LeaveCriticalSection(&StubLock);
}

int GetServerPath(char* buffer, int capacity) {
    char key[96];
    wsprintfA(key, "CLSID\\%s\\InProcServer32", StubClassId);
    // One byte is kept back for a terminating NUL that the registry may not have stored.
    LONG size = capacity - 1;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key, buffer, &size) != ERROR_SUCCESS) return 0;
    if (size <= 0) return 0;
    buffer[size < capacity ? size : capacity - 1] = '\0';
    return lstrlenA(buffer);
}

void TruncateToFolder(char* path) {
    char* cut = path; // just after the last separator seen
    for (char* p = path; *p != '\0'; p = CharNextA(p))
        if (*p == '\\' || *p == '/') cut = p + 1;
    *cut = '\0';
}

DWORD __stdcall WatchWorker(void*) {
    for (;;) {
        Sleep(WorkerPollInterval);
        EnterCriticalSection(&StubLock);
        // Another path (a failed load, the process detaching) may have unloaded it already.
        bool idle = WorkerCanUnloadNow == nullptr || WorkerCanUnloadNow() == S_OK;
        if (idle) UnloadWorker(); // still inside the lock: no object can be handed out now
        LeaveCriticalSection(&StubLock);
        if (idle) break;
    }
    FreeLibraryAndExitThread(StubModule, 0);
}
