// CXSHLSTB.DLL's entry point and its two exports, DllGetClassObject and DllCanUnloadNow.
//
// The entry point does as little as it can. Stopping the watcher at detach: the watcher holds
// its own reference to this module (taken before it starts, dropped by
// FreeLibraryAndExitThread), so the DLL can only be unloaded dynamically while no watcher
// runs, or by the watcher's own last call, at which point it has already unloaded the worker
// and left StubLock. Detach therefore never waits for the watcher. At process exit (reserved
// not null) other threads are already gone, possibly while holding StubLock, and the worker
// may already be detached: the stub then touches neither the lock nor the worker.
#include "stub/stub_state.h"

CRITICAL_SECTION StubLock;
HMODULE StubModule;
HMODULE WorkerModule;
GetClassObjectProc WorkerGetClassObject;
CanUnloadNowProc WorkerCanUnloadNow;
HANDLE WatcherThread;

namespace {

void OnProcessDetach() {
    EnterCriticalSection(&StubLock);
    if (WatcherThread != nullptr) {
        // A watcher still counted as running is this very thread in FreeLibraryAndExitThread:
        // nothing to stop and nothing to wait for.
        if (WorkerCanUnloadNow != nullptr && WorkerCanUnloadNow() == S_OK) UnloadWorker();
        CloseHandle(WatcherThread);
        WatcherThread = nullptr;
    }
    LeaveCriticalSection(&StubLock);
    DeleteCriticalSection(&StubLock);
}

} // namespace

extern "C" BOOL __stdcall DllMain(HINSTANCE module, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        StubModule = module;
        InitializeCriticalSection(&StubLock);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        OnProcessDetach();
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID classId, REFIID interfaceId,
                                               void** object) {
    EnterCriticalSection(&StubLock);
    if (!EnsureWorkerLoaded()) {
        LeaveCriticalSection(&StubLock);
        return ClassNotAvailable;
    }
    // Still inside the lock: the watcher cannot unload the worker while it hands out an object.
    HRESULT result = WorkerGetClassObject(classId, interfaceId, object);
    LeaveCriticalSection(&StubLock);
    return result;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    EnterCriticalSection(&StubLock);
    HRESULT result = WorkerModule != nullptr ? S_FALSE : S_OK;
    LeaveCriticalSection(&StubLock);
    return result;
}
