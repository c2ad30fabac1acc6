// The install folder proposal. Precedence rises from the fixed default to ProgramFilesDir to
// an associated Corvex program's folder. Every step that cannot be taken leaves the proposal
// as it was; nothing here shows a message.
//
// Texts that would not fit ProposedFolder are never cut into a different folder: an
// associated folder longer than 259 characters is not taken, and a long-name result longer
// than 259 characters leaves the path in its short form.
#include "driver/folder_proposal.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "driver/trace_log.h"

char ProposedFolder[PathCapacity] = "C:\\Corvex";

namespace {

constexpr size_t ProgramFilesCapacity = 200; // data capacity of the registry query
constexpr size_t AssociationCapacity = 300;  // capacity of the win.ini association read
constexpr size_t ShortPathCapacity = 260;
constexpr size_t LongPathLimit = 261; // MakeLongPath's limit (work buffer 262 bytes)

// A FindFirstFileA lookup that closes its search handle when done.
class FoundEntry {
  public:
    explicit FoundEntry(const char* path) : handle_(FindFirstFileA(path, &data_)) {}
    ~FoundEntry() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FoundEntry(const FoundEntry&) = delete;
    FoundEntry& operator=(const FoundEntry&) = delete;
    bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
    const char* Name() const { return data_.cFileName; }

  private:
    WIN32_FIND_DATAA data_;
    HANDLE handle_;
};

// Cuts the association's command line at its last space (dropping arguments such as "%1")
// and returns the associated program's folder in folder, or false when the program is not
// one whose file name begins with "corvex".
bool AssociatedCorvexFolder(char* association) {
    char* space = strrchr(association, ' '); // a space is never a trail byte in code page 950
    if (space) *space = '\0';
    char* separator = FindLastSeparator(association, Separators::BackslashOrSlash);
    if (!separator) return false;
    char name[7];
    size_t n = 0;
    for (const char* p = separator + 1; *p && n < 6; ++p) name[n++] = *p;
    name[n] = '\0';
    if (lstrcmpiA(name, "corvex") != 0) return false;
    TraceLog("Found Corvex as the associated .zip program");
    *separator = '\0';
    return true;
}

// The length of the part of source that ExpandLongPath copies unchanged.
size_t PrefixLength(const char* source) {
    if (source[0] && source[1] == ':') {
        if (source[2] == '\\') {
            TraceLog("path appears to start with c:\\");
            return 3;
        }
        TraceLog("path appears to start with c:...");
        return 2;
    }
    if (source[0] == '\\' && source[1] == '\\') {
        TraceLog("path appears to start with \\...");
        const char* server = FindFirstSeparator(source + 2, Separators::Backslash);
        const char* share =
            server ? FindFirstSeparator(server + 1, Separators::Backslash) : nullptr;
        return share ? static_cast<size_t>(share + 1 - source) : strlen(source);
    }
    return 0;
}

bool HasWildcard(const char* text) {
    return strpbrk(text, "*?") != nullptr;
}

// Appends text to destination when the result stays within limit characters.
bool AppendWithin(char* destination, size_t limit, const char* text) {
    if (strlen(destination) + strlen(text) > limit) {
        TraceLog("not enough room to expand the name");
        return false;
    }
    strcat(destination, text);
    return true;
}

} // namespace

bool GetProgramFilesDir(char* destination) {
    TraceLog("In get program files directory");
    HKEY key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &key) !=
        ERROR_SUCCESS) {
        TraceLog("Failed to get registry key to Windows CurrentVersion");
        return false;
    }
    // One spare byte keeps a value stored without its NUL terminated.
    char data[ProgramFilesCapacity + 1] = {};
    DWORD size = ProgramFilesCapacity;
    bool ok = RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS;
    if (ok) {
        CopyText(destination, PathCapacity, data);
        TraceLog("Program Files Directory is: %s", destination);
    }
    RegCloseKey(key);
    return ok;
}

bool FolderHasOldVersion(const char* folder) {
    TraceLog("Checking for a 16 bit Corvex file in %s", folder);
    // An associated folder may have up to 299 characters; this holds it with the file name.
    char path[AssociationCapacity + 16];
    if (!CopyText(path, sizeof path, folder)) return false;
    if (!path[0] || !EndsWithSeparator(path, Separators::BackslashOrSlash))
        AppendText(path, sizeof path, "\\");
    if (!AppendText(path, sizeof path, "corvex.exe")) return false;
    FoundEntry entry(path);
    if (!entry.Found()) {
        TraceLog("No 16 bit Corvex file found");
        return false;
    }
    TraceLog("16 bit Corvex file found");
    return true;
}

size_t ExpandLongPath(const char* source, char* destination, size_t limit) {
    TraceLog("zero out memory for storing longname");
    memset(destination, 0, limit);
    TraceLog("zero out memory for short path");
    char shortPath[ShortPathCapacity] = {};

    const size_t prefix = PrefixLength(source);
    if (prefix > limit) {
        TraceLog("not enough room to expand the name");
        return 0;
    }
    memcpy(destination, source, prefix);
    destination[prefix] = '\0';

    const char* lastPart = source + prefix;
    for (const char* sep = FindFirstSeparator(lastPart, Separators::Backslash); sep;
         sep = FindFirstSeparator(sep + 1, Separators::Backslash)) {
        const size_t shortLength = static_cast<size_t>(sep - source);
        if (shortLength >= sizeof shortPath) {
            TraceLog("not enough room to expand the name");
            return 0;
        }
        memcpy(shortPath, source, shortLength);
        shortPath[shortLength] = '\0';
        TraceLog("expanding %s", shortPath);
        FoundEntry entry(shortPath);
        if (!entry.Found()) {
            TraceLog("%s not found", shortPath);
            return 0;
        }
        TraceLog("%s found, expanded to %s", shortPath, entry.Name());
        if (strlen(destination) + shortLength > limit) {
            TraceLog("not enough room to expand the name");
            return 0;
        }
        // The test above measures the short form; the long name and its backslash must fit
        // too, however much longer than the short form it is.
        if (!AppendWithin(destination, limit, entry.Name()) ||
            !AppendWithin(destination, limit, "\\"))
            return 0;
        lastPart = sep + 1;
    }

    char found[MAX_PATH] = {};
    if (!HasWildcard(lastPart)) {
        TraceLog("get the file's longname");
        FoundEntry entry(source);
        if (!entry.Found()) {
            TraceLog("Failed to find the file");
            return 0;
        }
        TraceLog("File exists");
        // A last part of "." names the folder itself: it adds nothing. Windows reports the
        // entry as ".", Wine by the folder's own name, which must not be appended again.
        if (strcmp(entry.Name(), ".") != 0 && strcmp(lastPart, ".") != 0)
            CopyText(found, sizeof found, entry.Name());
        lastPart = found;
    }
    TraceLog("Now we need to add the last part: %s", lastPart);
    if (!AppendWithin(destination, limit, lastPart)) return 0;
    return strlen(destination);
}

void MakeLongPath(char* path) {
    char expanded[LongPathLimit + 1];
    if (ExpandLongPath(path, expanded, LongPathLimit) == 0) return;
    // A result of 260 or 261 characters cannot be held in a path buffer; keep the short form,
    // which names the same folder, rather than a cut one, which would name another.
    if (strlen(expanded) >= PathCapacity) return;
    CopyText(path, PathCapacity, expanded);
}

void ProposeInstallFolder() {
    TraceLog("Getting Program Files Directory");
    if (GetProgramFilesDir(ProposedFolder)) AppendText(ProposedFolder, PathCapacity, "\\Corvex");
    TraceLog("Will suggest %s unless it contains a 16-bit version of Corvex", ProposedFolder);
    if (FolderHasOldVersion(ProposedFolder)) AppendText(ProposedFolder, PathCapacity, "32");
    TraceLog("Will suggest %s", ProposedFolder);

    TraceLog("See if we have an existing association");
    char association[AssociationCapacity] = {};
    GetProfileStringA("extensions", "zip", "", association, sizeof association);
    if (!association[0] || !AssociatedCorvexFolder(association)) return;

    if (!FolderHasOldVersion(association)) {
        // A folder that does not fit the proposal is not taken; a cut one would be another.
        if (strlen(association) < PathCapacity) {
            CopyText(ProposedFolder, PathCapacity, association);
            TraceLog("Will Suggest %s as the install folder now", ProposedFolder);
        }
    }
    TraceLog("Getting longname of install folder");
    MakeLongPath(ProposedFolder);
    TraceLog("Longname is %s", ProposedFolder);
}
