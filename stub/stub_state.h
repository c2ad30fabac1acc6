// The stub DLL's module-wide state and its internal operations.
//
// CXSHLSTB.DLL is what the shell registers and loads. It loads the product's worker DLL
// (CXSHLEX1.dll in its own folder) on the first class-object request, forwards requests to it
// and lets a watcher thread unload it once the worker says it is idle, so that the worker file
// is free most of the time. The module links no C run-time library: only KERNEL32, USER32 and
// ADVAPI32. Every field below is read and written inside StubLock.
#pragma once

#include <windows.h>

typedef HRESULT(__stdcall* GetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT(__stdcall* CanUnloadNowProc)();

constexpr DWORD WorkerPollInterval = 7000; // ms between the watcher's questions to the worker
constexpr int ServerPathCapacity = 261;    // path buffer and registry read, in bytes
constexpr HRESULT ClassNotAvailable = static_cast<HRESULT>(0x80040111); // CLASS_E_CLASSNOTAVAILABLE

extern CRITICAL_SECTION StubLock;               // guards everything below; re-entrant
extern HMODULE StubModule;                      // this DLL, as handed to the entry point
extern HMODULE WorkerModule;                    // the loaded worker, or null
extern GetClassObjectProc WorkerGetClassObject; // the worker's DllGetClassObject, or null
extern CanUnloadNowProc WorkerCanUnloadNow;     // the worker's DllCanUnloadNow, or null
extern HANDLE WatcherThread;                    // the latest watcher (maybe ended), or null

// Loads the worker and both its exports and starts a watcher unless a worker is loaded already.
// Runs inside StubLock. On failure nothing stays loaded and the result is false.
bool EnsureWorkerLoaded();

// Forgets the worker's exports and frees the worker. Enters StubLock itself.
void UnloadWorker();

// Reads the stub's registered path (default value of CLSID\{class id}\InProcServer32 under
// HKEY_CLASSES_ROOT) into buffer. Returns its length, or 0 when it cannot be read.
int GetServerPath(char* buffer, int capacity);

// Cuts path just after its last '\' or '/', stepping over double-byte characters with
// CharNextA; a path without a separator becomes empty.
void TruncateToFolder(char* path);

// The watcher thread's procedure (parameter unused).
DWORD __stdcall WatchWorker(void* unused);
