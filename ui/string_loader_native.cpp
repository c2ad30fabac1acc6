// String resources for portable builds, from the table derived from setup.rc.
#include "ui/string_loader.h"

#include "common/bounded_text.h"
#include "ui/string_table.h"

#include <algorithm>
#include <cstring>

int LoadStringText(int id, char* buffer, int capacity) {
    // Without room for even the NUL, nothing may be written.
    if (capacity <= 0) return 0;
    buffer[0] = '\0';
    const StringTableEntry* end = StringTable + StringTableCount;
    const StringTableEntry* entry = std::lower_bound(
        StringTable, end, id, [](const StringTableEntry& e, int wanted) { return e.Id < wanted; });
    // The search yields the first id not below the wanted one: between 1030 and 1032, 1031 lands
    // on 1032.
    if (entry == end || entry->Id != id) return 0;
    CopyText(buffer, static_cast<size_t>(capacity), entry->Text);
    // Counted after the copy, since a cut text is shorter than the entry's Length.
    return static_cast<int>(std::strlen(buffer));
}
