// A minimal shell stand-in for the stub's tests: loads the stub DLL named on its command line,
// asks it for a class object (so that the worker is loaded and a watcher runs), keeps the
// object, and returns from main at once, which ends the process while the watcher sleeps.
// Exit code: 0 when the class object was obtained, 2 when the stub did not load, 3 when the
// request failed.
#include <windows.h>
#include <objbase.h>

typedef HRESULT(__stdcall* GetClassObjectProc)(REFCLSID, REFIID, void**);

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    HMODULE stub = LoadLibraryA(argv[1]);
    if (stub == nullptr) return 2;
    auto getClassObject = reinterpret_cast<GetClassObjectProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(stub, "DllGetClassObject")));
    if (getClassObject == nullptr) return 2;
    void* factory = nullptr;
    if (getClassObject(CLSID_NULL, IID_IClassFactory, &factory) != S_OK) return 3;
    return 0; // the factory stays referenced: the worker is busy while the process ends
}
