// The debug loop: runs the program under test as a debuggee on a thread of the robot's own.
//
// The thread that creates a debuggee must be the one that waits for its debug events, so the
// loop's thread also creates the process. It records OutputDebugStringA texts, and plants INT3
// bytes ("patches") at the functions a test asked for and at user32's MessageBoxA. A hit either
// leaves through the return address (SkipCall, or a message box answered without showing it) or
// runs the original instruction with the trap flag set and plants the INT3 again at the single
// step. A shown message box gets a one-shot patch at its return address to record its result.
#include "tests/robot/robot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace robot {
namespace {

// Lets a test on one thread steer and observe a 32-bit program that a second thread debugs. Start
// launches State::Run on that second thread and waits until the process has reported in or failed
// to start. Scripted answers and new breakpoints go in under State's mutex; traces, boxes, call
// counts and the exit come back under it, with the condition variable waking the waiting methods.
// Break and answer callbacks run on the loop's thread with the mutex free, so they may call
// Debuggee's locking methods, but one that waits for a further debug event would hold up the loop
// that delivers it.
constexpr BYTE kInt3 = 0xCC;
// The TF bit of EFLAGS: while it is set, the processor raises a single-step exception after the
// next instruction.
constexpr DWORD kTrapFlag = 0x100;

// Folds only A to Z and ignores the C locale. Module names from LocateCode and from ModuleName
// both pass through here, so they compare equal whatever their case.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the code of module!function really is: the module that holds it (after forwarding)
// and the offset from that module's base. Found in the robot's own process, which runs the same
// Wine DLLs as the debuggee.
struct CodeLocation {
    std::string module; // lower-case file name, e.g. "kernel32.dll"
    DWORD offset = 0;
};

// Gives an offset rather than an address because the module may sit at another base in the
// debuggee. With the function at 0x7B012340 in a module based at 0x7B000000, the offset is
// 0x12340. The library is left loaded on purpose of use: its reference is not released here.
bool LocateCode(const char* module, const char* function, CodeLocation* where) {
    HMODULE handle = LoadLibraryA(module);
    if (handle == nullptr) return false;
    auto* address = reinterpret_cast<const char*>(GetProcAddress(handle, function));
    if (address == nullptr) return false;
    HMODULE owner = nullptr;
    // FROM_ADDRESS makes the second argument an address inside the wanted module instead of a
    // name. The owner can differ from handle when the export is forwarded to another DLL.
    // UNCHANGED_REFCOUNT means there is no reference to release afterwards.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            address, &owner)) {
        return false;
    }
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(owner, path, sizeof path);
    // A length equal to the buffer size means that the path was cut off, and a cut path would give
    // a wrong module name.
    if (length == 0 || length >= sizeof path) return false;
    where->module = Lower(BaseName(std::string(path, length)));
    where->offset = static_cast<DWORD>(address - reinterpret_cast<const char*>(owner));
    return true;
}

} // namespace

// A breakpoint on the first byte of a function. It outlives the unloading of its module: address
// goes back to 0 and a later load places it again, while calls keeps its count. Once active is
// false it is not placed again.
struct FunctionBreak {
    std::string module;   // as the test named it
    std::string function; // as the test named it
    CodeLocation where;
    DWORD address = 0; // in the debuggee, 0 while its module is not loaded
    int firstHit = 1;
    int calls = 0;
    bool active = true;
    bool messageBox = false; // the robot's own MessageBoxA handling
    BreakCallback callback;
};

// A shown box whose call has not returned yet. The thread id is needed besides the address because
// two threads can show boxes from the same call site.
struct ReturnTrap {
    DWORD address;
    DWORD threadId;
    size_t box; // index into boxes
};

// The byte that the INT3 replaced, and how many breakpoints and return traps share it. The byte
// goes back only when the last user leaves.
struct Patch {
    BYTE original = 0;
    int users = 0;
};

struct Debuggee::State {
    Debuggee* owner = nullptr; // handed to break callbacks
    // Not recursive: code that holds it, including the predicates given to WaitUntil, must read
    // the fields directly and not call Debuggee's locking methods. It is mutable so that the const
    // getters can lock it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::thread loop;

    // Set by Start, read by the loop.
    StartOptions options;
    std::deque<int> scripted;
    int defaultAnswer = IDOK;

    // Results.
    bool started = false;
    bool startFailed = false;
    std::string error;
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::string> traces;
    std::vector<MessageBoxCall> boxes;
    PROCESS_INFORMATION process = {};

    // Debug state, touched by the loop's thread only (and by BreakOnCall under the mutex).
    std::vector<std::unique_ptr<FunctionBreak>> breaks;        // changed under the mutex
    std::vector<std::unique_ptr<FunctionBreak>> pendingBreaks; // from BreakOnCall
    std::map<std::string, DWORD> modules; // lower-case file name -> base in the debuggee
    std::map<DWORD, Patch> patches;
    // Thread handles as the debug events delivered them. The system closes them once the thread's
    // or process's exit event is continued, so entries are erased without CloseHandle.
    std::map<DWORD, HANDLE> threads;
    std::map<DWORD, DWORD> rearm; // thread id -> patch address to plant again after a step
    std::vector<ReturnTrap> returnTraps;
    bool sawLoaderBreak = false;
    bool killRequested = false;

    // ---- memory of the debuggee ----
    bool Read(DWORD address, void* buffer, SIZE_T size) const {
        SIZE_T got = 0;
        // A partial read counts as failure, so a caller that gets true has the whole structure.
        return ReadProcessMemory(process.hProcess, reinterpret_cast<LPCVOID>(address), buffer, size,
                                 &got) &&
               got == size;
    }
    bool WriteByte(DWORD address, BYTE value) {
        auto* where = reinterpret_cast<LPVOID>(address);
        SIZE_T put = 0;
        bool ok = WriteProcessMemory(process.hProcess, where, &value, 1, &put) && put == 1;
        // Code pages are normally not writable. If the plain write fails, the page is opened for
        // this one byte and then gets its old protection back.
        if (!ok) {
            DWORD old = 0;
            if (VirtualProtectEx(process.hProcess, where, 1, PAGE_EXECUTE_READWRITE, &old)) {
                ok = WriteProcessMemory(process.hProcess, where, &value, 1, &put) && put == 1;
                VirtualProtectEx(process.hProcess, where, 1, old, &old);
            }
        }
        // Without the flush the processor could go on executing the old byte from its instruction
        // cache.
        FlushInstructionCache(process.hProcess, where, 1);
        return ok;
    }
    // Returns at most limit bytes, "" for address 0, and whatever was read so far when the next
    // chunk cannot be read.
    std::string ReadString(DWORD address, size_t limit) const {
        std::string text;
        char chunk[256];
        while (address != 0 && text.size() < limit) {
            // Read up to the end of the page so that a string near unmapped memory still reads.
            DWORD room = 0x1000 - (address & 0xFFF);
            // For an address ending in 0xFF0, room is 0x10, so the first chunk is 16 bytes; from
            // the page start on, the chunks are 256 bytes each.
            DWORD size = std::min<DWORD>(room, sizeof chunk);
            if (!Read(address, chunk, size)) break;
            for (DWORD i = 0; i < size; ++i) {
                if (chunk[i] == '\0' || text.size() >= limit) return text;
                text += chunk[i];
            }
            address += size;
        }
        return text;
    }

    // ---- patches ----
    bool Arm(DWORD address) {
        Patch& patch = patches[address];
        // Only the first user reads the original byte; a second one would read the INT3 and save
        // 0xCC as the original. On failure the entry that operator[] just made is removed, because
        // its mere presence marks the address as patched.
        if (patch.users == 0) {
            if (!Read(address, &patch.original, 1) || !WriteByte(address, kInt3)) {
                patches.erase(address);
                return false;
            }
        }
        ++patch.users;
        return true;
    }
    // Each successful Arm needs one Disarm. With two users the first call only lowers the count,
    // and the second restores the code. An unknown address is ignored.
    void Disarm(DWORD address) {
        auto found = patches.find(address);
        if (found == patches.end()) return;
        if (--found->second.users == 0) {
            WriteByte(address, found->second.original);
            patches.erase(found);
        }
    }

    // ---- modules ----
    std::string ModuleName(HANDLE file, LPVOID base, LPVOID imageName, WORD unicode) const {
        // The export directory names the module; executables may have none, then fall back on
        // the loader's name pointer (which may be null) and on the file handle.
        (void)file;
        auto at = reinterpret_cast<DWORD>(base);
        IMAGE_DOS_HEADER dos;
        IMAGE_NT_HEADERS32 nt;
        // Each header is read only after the one before it has proved valid, since its position
        // comes from that header. The offsets are relative to the image base, so they can be added
        // to it directly.
        if (Read(at, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
            Read(at + dos.e_lfanew, &nt, sizeof nt) && nt.Signature == IMAGE_NT_SIGNATURE) {
            const IMAGE_DATA_DIRECTORY& exports =
                nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
            IMAGE_EXPORT_DIRECTORY directory;
            if (exports.VirtualAddress != 0 &&
                Read(at + exports.VirtualAddress, &directory, sizeof directory) &&
                directory.Name != 0) {
                std::string name = ReadString(at + directory.Name, MAX_PATH);
                if (!name.empty()) return Lower(name);
            }
        }
        DWORD pointer = 0;
        // The event gives the address of a pointer to the name, not of the name itself, and both
        // lie in the debuggee; hence one read for the pointer and another for the text.
        if (imageName != nullptr && Read(reinterpret_cast<DWORD>(imageName), &pointer, 4) &&
            pointer != 0) {
            if (unicode) {
                wchar_t wide[MAX_PATH] = {};
                // The read leaves out the last element, which stays zero from the initialiser, so
                // the conversion below finds a terminator.
                if (Read(pointer, wide, sizeof wide - sizeof(wchar_t))) {
                    char narrow[MAX_PATH * 2] = {};
                    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow - 1, nullptr,
                                        nullptr);
                    return Lower(BaseName(narrow));
                }
            } else {
                return Lower(BaseName(ReadString(pointer, MAX_PATH)));
            }
        }
        return "";
    }
    // Can be called again at no cost: it does nothing for a breakpoint that is already placed, was
    // removed, or belongs to a module that is not loaded. If arming fails, address stays 0.
    void PlaceBreak(FunctionBreak& fb) {
        auto module = modules.find(fb.where.module);
        if (fb.address != 0 || !fb.active || module == modules.end()) return;
        // With an offset of 0x12340 and the module based at 0x60000000 in the debuggee, the INT3
        // goes to 0x60012340.
        DWORD address = module->second + fb.where.offset;
        if (Arm(address)) fb.address = address;
    }
    void TakePendingBreaks() {
        // The raw pointers stay valid because moving a unique_ptr does not move the FunctionBreak
        // it owns. The mutex is held for the hand-over only, and the debuggee's memory is patched
        // after it is released.
        std::vector<FunctionBreak*> added;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& fb : pendingBreaks) {
                added.push_back(fb.get());
                breaks.push_back(std::move(fb));
            }
            pendingBreaks.clear();
        }
        for (FunctionBreak* fb : added) PlaceBreak(*fb);
    }
    // Runs while the debuggee is stopped at the load event, so the breakpoints are in place before
    // it can go on and call the module's functions. A module without a name cannot be matched and
    // is not recorded.
    void ModuleLoaded(const std::string& name, DWORD base) {
        if (name.empty()) return;
        modules[name] = base;
        for (auto& fb : breaks) {
            if (fb->where.module == name) PlaceBreak(*fb);
        }
    }
    // The event carries only the base, so the module is looked up by value. Clearing address lets
    // ModuleLoaded place the breakpoints again if the module returns, possibly at another base.
    void ModuleUnloaded(DWORD base) {
        for (auto it = modules.begin(); it != modules.end(); ++it) {
            if (it->second != base) continue;
            for (auto& fb : breaks) {
                if (fb->where.module == it->first && fb->address != 0) {
                    patches.erase(fb->address); // the code is gone; nothing to restore
                    fb->address = 0;
                }
            }
            modules.erase(it);
            return;
        }
    }

    // ---- message boxes ----
    int AnswerFor(const MessageBoxCall& call) {
        // The test's own callback comes first and leaves the scripted answers unused. It is called
        // before the mutex is taken, so it may use Debuggee's locking methods.
        if (options.answer) return options.answer(call);
        std::lock_guard<std::mutex> lock(mutex);
        if (!scripted.empty()) {
            int id = scripted.front();
            scripted.pop_front();
            return id;
        }
        return defaultAnswer;
    }

    // Returns true when the call was answered (context changed to return from it).
    bool OnMessageBox(DWORD threadId, CONTEXT& context) {
        // The INT3 sits on the first byte of the function, before any prologue, so Esp still
        // points at the return address with the arguments directly above it.
        DWORD frame[5] = {}; // return address, hWnd, lpText, lpCaption, uType
        if (!Read(context.Esp, frame, sizeof frame)) return false;
        MessageBoxCall call;
        call.owner = reinterpret_cast<HWND>(static_cast<UINT_PTR>(frame[1]));
        call.hasText = frame[2] != 0;
        call.text = ReadString(frame[2], 65536);
        call.hasCaption = frame[3] != 0;
        call.caption = ReadString(frame[3], 65536);
        call.flags = frame[4];
        call.threadId = threadId;
        int answer = AnswerFor(call);
        size_t index;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // An answered box is recorded as finished at once. A shown one stays unfinished until
            // OnReturnTrap fills in its result.
            call.shown = answer == kShowBox;
            if (!call.shown) {
                call.result = answer;
                call.finished = true;
            }
            boxes.push_back(call);
            // An index stays good while boxes grows, where a pointer into the vector could dangle;
            // entries are only ever appended.
            index = boxes.size() - 1;
        }
        changed.notify_all();
        if (answer == kShowBox) {
            // Returning false lets the real MessageBoxA run. The trap at its return address
            // catches Eax when the user, or the robot, has closed the box.
            if (Arm(frame[0])) returnTraps.push_back({frame[0], threadId, index});
            return false;
        }
        // The caller sees a normal return: the answer in Eax, execution at the return address, and
        // Esp raised by 4 + 4 * 4 = 20.
        context.Eax = static_cast<DWORD>(answer);
        context.Eip = frame[0];
        context.Esp += 20; // stdcall: return address and four arguments
        return true;
    }

    // Searches from the newest trap back, because boxes nested on one thread return in reverse
    // order. It returns false when another thread merely passes the patched address; OnBreakpoint
    // then steps that thread over the INT3.
    bool OnReturnTrap(DWORD threadId, DWORD address, const CONTEXT& context) {
        for (auto it = returnTraps.rbegin(); it != returnTraps.rend(); ++it) {
            if (it->address != address || it->threadId != threadId) continue;
            {
                std::lock_guard<std::mutex> lock(mutex);
                boxes[it->box].result = static_cast<int>(context.Eax);
                boxes[it->box].finished = true;
            }
            changed.notify_all();
            // erase needs a forward iterator, and the base of a reverse iterator points one
            // element further on; std::next makes up for that.
            returnTraps.erase(std::next(it).base());
            Disarm(address);
            return true;
        }
        return false;
    }

    // ---- the hit of a patch: returns the continue status ----
    DWORD OnBreakpoint(const DEBUG_EVENT& event) {
        auto reported = reinterpret_cast<DWORD>(event.u.Exception.ExceptionRecord.ExceptionAddress);
        // The reported address is the INT3's own; accept the byte after it as well.
        DWORD address = patches.count(reported) ? reported : reported - 1;
        if (!patches.count(address)) {
            // Not ours: the loader's initial breakpoint, or a DebugBreak of the program.
            sawLoaderBreak = true;
            return DBG_CONTINUE;
        }
        HANDLE thread = threads[event.dwThreadId];
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_FULL;
        if (thread == nullptr || !GetThreadContext(thread, &context)) return DBG_CONTINUE;
        // After an INT3 Eip is one byte past it. Going back to the patch address makes the thread
        // run the real instruction from its first byte.
        context.Eip = address;

        bool leftCall = false;
        if (OnReturnTrap(event.dwThreadId, address, context)) {
            // Result recorded; the patch may have gone with it.
        } else {
            // Several breakpoints can share this address, and they are served in order until one
            // of them leaves the call. The message box entry is added in the constructor, so an
            // answered box is not counted by a test's own breakpoint on MessageBoxA. BreakOnCall
            // used in a callback adds to pendingBreaks, so breaks does not change during the loop.
            for (size_t i = 0; i < breaks.size() && !leftCall; ++i) {
                FunctionBreak& fb = *breaks[i];
                if (fb.address != address || !fb.active) continue;
                if (fb.messageBox) {
                    leftCall = OnMessageBox(event.dwThreadId, context);
                    continue;
                }
                int calls;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    calls = ++fb.calls;
                }
                changed.notify_all();
                // Every hit is counted, but the callback starts at firstHit: with firstHit 3,
                // calls 1 and 2 run through and calls 3, 4 and so on reach it.
                if (calls < fb.firstHit || !fb.callback) continue;
                BreakContext at;
                at.debuggee = owner;
                at.module = fb.module.c_str();
                at.function = fb.function.c_str();
                at.hit = calls;
                at.process = process.hProcess;
                at.thread = thread;
                at.context = &context;
                AfterBreak after = fb.callback(at);
                leftCall = at.skipped;
                // Clearing active and address keeps PlaceBreak from planting it again. If other
                // users remain at this address, Disarm leaves the INT3 in place.
                if (after == AfterBreak::Remove) {
                    fb.active = false;
                    Disarm(fb.address);
                    fb.address = 0;
                }
            }
        }
        // A call that was left continues at its return address and never runs the patched byte, so
        // the INT3 can stay. If the patch is gone, the original byte is already back and no step
        // is needed.
        if (!leftCall && patches.count(address)) {
            // Run the original instruction once, then plant the INT3 again.
            WriteByte(address, patches[address].original);
            context.EFlags |= kTrapFlag;
            rearm[event.dwThreadId] = address;
        }
        SetThreadContext(thread, &context);
        return DBG_CONTINUE;
    }

    DWORD OnSingleStep(const DEBUG_EVENT& event) {
        auto pending = rearm.find(event.dwThreadId);
        // A step that was not requested here belongs to the program, so its own handlers get it.
        if (pending == rearm.end()) return DBG_EXCEPTION_NOT_HANDLED;
        // The patch may have been removed since the step was set up; planting an INT3 then would
        // leave a byte that nothing restores.
        if (patches.count(pending->second)) WriteByte(pending->second, kInt3);
        rearm.erase(pending);
        HANDLE thread = threads[event.dwThreadId];
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        if (thread != nullptr && GetThreadContext(thread, &context)) {
            // Were the flag still set, the next step would find no rearm entry and be passed to
            // the program as an exception.
            context.EFlags &= ~kTrapFlag;
            SetThreadContext(thread, &context);
        }
        return DBG_CONTINUE;
    }

    DWORD OnException(const DEBUG_EVENT& event) {
        switch (event.u.Exception.ExceptionRecord.ExceptionCode) {
        case EXCEPTION_BREAKPOINT:
            return OnBreakpoint(event);
        case EXCEPTION_SINGLE_STEP:
            return OnSingleStep(event);
        default:
            return DBG_EXCEPTION_NOT_HANDLED; // the program's own handlers decide
        }
    }

    void OnDebugString(const OUTPUT_DEBUG_STRING_INFO& info) {
        // The length counts characters, not bytes, which is why the Unicode branch reads length *
        // sizeof(wchar_t) bytes.
        DWORD length = std::min<DWORD>(info.nDebugStringLength, 65536);
        std::string text;
        if (info.fUnicode) {
            std::wstring wide(length, L'\0');
            if (!Read(reinterpret_cast<DWORD>(info.lpDebugStringData), wide.data(),
                      length * sizeof(wchar_t))) {
                return;
            }
            // The first call only measures the result, since one wide character can take more than
            // one byte in the ANSI code page. With an explicit length the terminator is converted
            // too; the loop below strips it.
            int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length),
                                           nullptr, 0, nullptr, nullptr);
            text.resize(size > 0 ? size : 0);
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), text.data(), size,
                                nullptr, nullptr);
        } else {
            text.resize(length);
            if (!Read(reinterpret_cast<DWORD>(info.lpDebugStringData), text.data(), length)) {
                return;
            }
        }
        while (!text.empty() && text.back() == '\0') text.pop_back();
        {
            std::lock_guard<std::mutex> lock(mutex);
            traces.push_back(text);
        }
        changed.notify_all();
    }

    void Run() {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (options.showWindow) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_SHOWNORMAL;
        }
        std::string commandLine =
            options.commandLine.empty() ? "\"" + options.program + "\"" : options.commandLine;
        // Without a given directory the program starts in its own folder: "C:\\a\\b.exe" gives
        // "C:\\a\\".
        std::string dir = options.currentDir;
        if (dir.empty()) {
            size_t slash = options.program.find_last_of('\\');
            if (slash != std::string::npos) dir = options.program.substr(0, slash + 1);
        }
        PROCESS_INFORMATION info = {};
        // DEBUG_ONLY_THIS_PROCESS keeps processes that the debuggee starts out of this loop: no
        // events come from them and no breakpoints are placed in them.
        if (!CreateProcessA(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            DEBUG_ONLY_THIS_PROCESS, nullptr, dir.empty() ? nullptr : dir.c_str(),
                            &startup, &info)) {
            std::lock_guard<std::mutex> lock(mutex);
            error = "CreateProcess(" + options.program + ") failed, error " +
                    std::to_string(GetLastError());
            startFailed = true;
            changed.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            process = info;
        }
        TakePendingBreaks();
        auto killedAt = std::chrono::steady_clock::time_point::max();
        for (;;) {
            TakePendingBreaks();
            DEBUG_EVENT event = {};
            // The 100 ms limit brings the loop round even when the debuggee is quiet, so that new
            // breakpoints get placed and a requested kill is noticed.
            if (!WaitForDebugEvent(&event, 100)) {
                std::lock_guard<std::mutex> lock(mutex);
                // Until a kill is seen, killedAt is the largest time point, so the difference
                // below is negative and the 10 second limit cannot trigger.
                if (killRequested && killedAt == std::chrono::steady_clock::time_point::max()) {
                    killedAt = std::chrono::steady_clock::now();
                }
                // A debuggee that never reports its end after a kill: give up on it.
                if (std::chrono::steady_clock::now() - killedAt > std::chrono::seconds(10)) break;
                continue;
            }
            DWORD status = DBG_CONTINUE;
            bool done = false;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT: {
                const auto& created = event.u.CreateProcessInfo;
                threads[event.dwThreadId] = created.hThread;
                ModuleLoaded(ModuleName(created.hFile, created.lpBaseOfImage, created.lpImageName,
                                        created.fUnicode),
                             reinterpret_cast<DWORD>(created.lpBaseOfImage));
                // The debugger owns the file handle that comes with this event and with each DLL
                // load, and would leak it otherwise.
                if (created.hFile != nullptr) CloseHandle(created.hFile);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // This is what Start waits for. The process is known by now but has not yet
                    // run code of its own.
                    started = true;
                }
                changed.notify_all();
                break;
            }
            case CREATE_THREAD_DEBUG_EVENT:
                threads[event.dwThreadId] = event.u.CreateThread.hThread;
                break;
            case EXIT_THREAD_DEBUG_EVENT:
                threads.erase(event.dwThreadId);
                // A thread that ends before its step completes will send no single-step event, so
                // its entry must go as well.
                rearm.erase(event.dwThreadId);
                break;
            case LOAD_DLL_DEBUG_EVENT: {
                const auto& loaded = event.u.LoadDll;
                ModuleLoaded(ModuleName(loaded.hFile, loaded.lpBaseOfDll, loaded.lpImageName,
                                        loaded.fUnicode),
                             reinterpret_cast<DWORD>(loaded.lpBaseOfDll));
                if (loaded.hFile != nullptr) CloseHandle(loaded.hFile);
                break;
            }
            case UNLOAD_DLL_DEBUG_EVENT:
                ModuleUnloaded(reinterpret_cast<DWORD>(event.u.UnloadDll.lpBaseOfDll));
                break;
            case OUTPUT_DEBUG_STRING_EVENT:
                OnDebugString(event.u.DebugString);
                break;
            case EXCEPTION_DEBUG_EVENT:
                status = OnException(event);
                break;
            case EXIT_PROCESS_DEBUG_EVENT: {
                std::lock_guard<std::mutex> lock(mutex);
                exitCode = event.u.ExitProcess.dwExitCode;
                exited = true;
                done = true;
                break;
            }
            default:
                break;
            }
            // The debuggee's threads stay frozen from the event until this call, so the handlers
            // above can change its memory and contexts without racing it. The exit event must be
            // continued too, before the loop ends.
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            if (done) break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Also reached after giving up on a killed debuggee, so that waiting tests wake. In
            // that case exitCode is still STILL_ACTIVE.
            exited = true;
        }
        changed.notify_all();
    }

    template <typename Predicate>
    bool WaitUntil(DWORD timeoutMs, Predicate ready) {
        // The predicate runs with the mutex held. The result is the predicate's value, so a
        // condition met just as the time runs out still counts.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
};

// ---- BreakContext ----

DWORD BreakContext::Argument(int i) const {
    DWORD value = 0;
    SIZE_T got = 0;
    // Valid at the function's entry only, and before SkipCall moves Esp. Arguments count from 0: i
    // = 0 reads Esp + 4 and i = 2 reads Esp + 12. A failed read gives 0.
    ReadProcessMemory(process, reinterpret_cast<LPCVOID>(context->Esp + 4 + 4 * i), &value,
                      sizeof value, &got);
    return value;
}

std::string BreakContext::String(DWORD address) const {
    std::string text;
    char c = 0;
    SIZE_T got = 0;
    // Reads one byte at a time, so a string that ends just before unreadable memory still comes
    // back whole. At most 4096 characters are returned.
    while (address != 0 && text.size() < 4096 &&
           ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address++), &c, 1, &got) &&
           got == 1 && c != '\0') {
        text += c;
    }
    return text;
}

// argumentBytes is what the function itself would pop: a stdcall function with two DWORD arguments
// needs 8, which moves Esp by 12, while a cdecl function needs 0. If the return address cannot be
// read, nothing changes and the call runs normally. The new registers take effect when
// OnBreakpoint writes the context back.
void BreakContext::SkipCall(DWORD eax, DWORD argumentBytes) {
    DWORD returnAddress = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(context->Esp), &returnAddress,
                           sizeof returnAddress, &got)) {
        return;
    }
    context->Eax = eax;
    context->Eip = returnAddress;
    context->Esp += 4 + argumentBytes;
    skipped = true;
}

// ---- Debuggee ----

Debuggee::Debuggee() : state_(std::make_unique<State>()) {
    state_->owner = this;
    auto box = std::make_unique<FunctionBreak>();
    box->module = "user32.dll";
    box->function = "MessageBoxA";
    box->messageBox = true;
    // No lock is needed, as the loop's thread does not exist yet.
    if (LocateCode("user32.dll", "MessageBoxA", &box->where))
        state_->breaks.push_back(std::move(box));
}

Debuggee::~Debuggee() {
    if (::testing::Test::HasFailure()) {
        // The trace and the boxes are what a failing window test needs to be understood.
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (const std::string& trace : state_->traces) std::printf("  trace: %s\n", trace.c_str());
        for (const MessageBoxCall& box : state_->boxes) {
            std::printf("  box: flags %u owner %p caption %s text %s\n", box.flags,
                        static_cast<void*>(box.owner),
                        box.hasCaption ? box.caption.c_str() : "(null)", box.text.c_str());
        }
    }
    // Kill locks the mutex itself, so the lock for the printout above must have ended with its
    // block.
    Kill();
    // The loop uses the process handle until it ends, so the handles are closed only after the
    // join.
    if (state_->loop.joinable()) state_->loop.join();
    if (state_->process.hProcess != nullptr) CloseHandle(state_->process.hProcess);
    if (state_->process.hThread != nullptr) CloseHandle(state_->process.hThread);
}

// One Debuggee runs one program: the thread stays joinable until the destructor, so a second Start
// is refused even after the program has ended. The options are copied before the thread is
// created, so the loop can read them without the lock.
bool Debuggee::Start(const StartOptions& options) {
    if (state_->loop.joinable()) {
        state_->error = "already started";
        return false;
    }
    state_->options = options;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->defaultAnswer = options.defaultAnswer;
    }
    state_->loop = std::thread([this] { state_->Run(); });
    bool ready = state_->WaitUntil(
        30000, [this] { return state_->started || state_->startFailed || state_->exited; });
    if (!ready) state_->error = "the debuggee did not start within 30 s";
    return ready && state_->started;
}

bool Debuggee::Start(const std::string& program, const std::string& arguments,
                     const std::string& currentDir) {
    StartOptions options;
    options.program = program;
    options.commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    options.currentDir = currentDir;
    {
        // Carries over an answer set earlier with SetDefaultAnswer, which the other Start would
        // otherwise overwrite with the default in StartOptions.
        std::lock_guard<std::mutex> lock(state_->mutex);
        options.defaultAnswer = state_->defaultAnswer;
    }
    return Start(options);
}

std::string Debuggee::LastError() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->error;
}

DWORD Debuggee::ProcessId() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->process.dwProcessId;
}

// The handle stays owned by this object and is closed in its destructor, so callers must not close
// it. It is null before the process exists.
HANDLE Debuggee::ProcessHandle() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->process.hProcess;
}

// Answers are used up in order, one per box, and further calls append. After {IDRETRY, IDCANCEL}
// the first box returns 4, the second 2, and later ones the default answer.
void Debuggee::ScriptAnswers(std::initializer_list<int> ids) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripted.insert(state_->scripted.end(), ids.begin(), ids.end());
}

void Debuggee::SetDefaultAnswer(int id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->defaultAnswer = id;
    state_->options.defaultAnswer = id;
}

// May be called before Start, while the program runs, or from a break callback. An unknown
// function fails the test and adds no breakpoint, so its call count stays 0.
void Debuggee::BreakOnCall(const char* module, const char* function, int hit,
                           BreakCallback callback) {
    auto fb = std::make_unique<FunctionBreak>();
    fb->module = module;
    fb->function = function;
    fb->firstHit = hit;
    fb->callback = std::move(callback);
    if (!LocateCode(module, function, &fb->where)) {
        ADD_FAILURE() << "robot: cannot find " << module << "!" << function;
        return;
    }
    // The loop's thread owns the patches: it places the new breakpoint before the program
    // starts or within 100 ms while it runs.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pendingBreaks.push_back(std::move(fb));
}

// The names must be spelled exactly as they were given to BreakOnCall. With several breakpoints on
// one function the first one added is reported, and one still pending counts as 0.
int Debuggee::CallCount(const char* module, const char* function) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& fb : state_->breaks) {
        if (!fb->messageBox && fb->module == module && fb->function == function) return fb->calls;
    }
    return 0;
}

// The exit of the program also ends the wait, as no more calls can come; the final check then
// tells whether the count was reached. The lambda repeats CallCount's search because the mutex is
// already held there.
bool Debuggee::WaitForCalls(const char* module, const char* function, int count, DWORD timeoutMs) {
    auto calls = [&] {
        for (const auto& fb : state_->breaks) {
            if (!fb->messageBox && fb->module == module && fb->function == function) {
                return fb->calls;
            }
        }
        return 0;
    };
    return state_->WaitUntil(timeoutMs, [&] { return calls() >= count || state_->exited; }) &&
           CallCount(module, function) >= count;
}

std::vector<std::string> Debuggee::Traces() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->traces;
}

bool Debuggee::HasTrace(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const std::string& trace : state_->traces) {
        if (trace.find(needle) != std::string::npos) return true;
    }
    return false;
}

bool Debuggee::WaitForTrace(const std::string& needle, DWORD timeoutMs) {
    // Earlier traces count as well, so a text that arrived before this call is found at once.
    // After an exit HasTrace decides the result.
    return state_->WaitUntil(timeoutMs, [&] {
        for (const std::string& trace : state_->traces) {
            if (trace.find(needle) != std::string::npos) return true;
        }
        return state_->exited;
    }) && HasTrace(needle);
}

std::vector<MessageBoxCall> Debuggee::MessageBoxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Returns a copy, so the test can go through it while the loop records more boxes.
    return state_->boxes;
}

bool Debuggee::WaitForMessageBoxes(size_t count, DWORD timeoutMs) {
    state_->WaitUntil(timeoutMs, [&] { return state_->boxes.size() >= count || state_->exited; });
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes.size() >= count;
}

bool Debuggee::WaitForExit(DWORD timeoutMs) {
    if (!state_->loop.joinable()) return false;
    return state_->WaitUntil(timeoutMs, [this] { return state_->exited; });
}

bool Debuggee::HasExited() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exited;
}

// STILL_ACTIVE until the exit event has been handled, so wait with WaitForExit first.
DWORD Debuggee::ExitCode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exitCode;
}

// Only asks for the end: exited is set later, when the loop gets the exit event or gives up 10
// seconds after noticing the request. Without a process, or after its exit, it does nothing.
void Debuggee::Kill() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->process.hProcess == nullptr || state_->exited) return;
    state_->killRequested = true;
    TerminateProcess(state_->process.hProcess, 0xDEAD);
}

} // namespace robot
