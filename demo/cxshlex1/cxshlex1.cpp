// cxshlex1.dll, the demo product's stand-in shell-extension worker: the DLL that CXSHLSTB.DLL
// loads on demand. It has the two exports of an in-process COM server and a trivial class
// factory for any class id, which creates no objects. DllCanUnloadNow answers S_OK only when
// nobody holds the factory and no LockServer(TRUE) is outstanding, so a test drives the
// worker's idleness through the factory it gets back from the stub.
#include <windows.h>
#include <objbase.h>

namespace {

LONG References; // outstanding references to the factory plus outstanding LockServer(TRUE)

class ClassFactory final : public IClassFactory {
  public:
    HRESULT __stdcall QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&References));
    }
    ULONG __stdcall Release() override {
        return static_cast<ULONG>(InterlockedDecrement(&References));
    }
    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return outer != nullptr ? CLASS_E_NOAGGREGATION : E_NOINTERFACE;
    }
    HRESULT __stdcall LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&References);
        else
            InterlockedDecrement(&References);
        return S_OK;
    }
};

ClassFactory Factory; // no constructor work: a static object is enough

} // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID, REFIID id, void** object) {
    return Factory.QueryInterface(id, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    return References == 0 ? S_OK : S_FALSE;
}
