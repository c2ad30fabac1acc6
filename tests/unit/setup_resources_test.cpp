// The resources built into setup.exe: every string as LoadStringA delivers it equals the table
// derived for portable builds, the two dialog templates carry exactly their styles, positions,
// sizes, font, ids, texts and classes, and icon group 10 holds the one 32 x 32 16-colour icon.
// setup.exe is read as a data file from beside this test program.
#include "ui/string_table.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr WORD TraditionalChinese = 0x0404;

HMODULE SetupModule() {
    static HMODULE module = [] {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        std::string p(path, n);
        p = p.substr(0, p.find_last_of('\\') + 1) + "setup.exe";
        return LoadLibraryExA(p.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }();
    return module;
}

// The bytes of a resource of setup.exe in language 0x0404; empty when there is none.
std::vector<BYTE> ResourceBytes(LPCSTR type, int id) {
    HRSRC found = FindResourceExA(SetupModule(), type, MAKEINTRESOURCEA(id), TraditionalChinese);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(SetupModule(), found);
    auto* data = static_cast<const BYTE*>(LockResource(loaded));
    if (data == nullptr) return {};
    return std::vector<BYTE>(data, data + SizeofResource(SetupModule(), found));
}

// A reader over a dialog template (DLGTEMPLATE and DLGITEMTEMPLATE, not the EX forms).
class TemplateReader {
  public:
    explicit TemplateReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
    DWORD Dword() {
        DWORD v = Word();
        return v | static_cast<DWORD>(Word()) << 16;
    }
    WORD Word() {
        if (at_ + 2 > bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        WORD v = static_cast<WORD>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring Text() {
        std::wstring s;
        for (WORD c = Word(); c != 0 && !overrun_; c = Word()) s += static_cast<wchar_t>(c);
        return s;
    }
    // A name-or-ordinal field; a predefined class atom becomes its class name.
    std::wstring NameOrOrdinal() {
        if (PeekWord() == 0xFFFF) {
            Word();
            switch (WORD atom = Word()) {
            case 0x80:
                return L"button";
            case 0x81:
                return L"edit";
            case 0x82:
                return L"static";
            default:
                return L"#" + std::to_wstring(atom);
            }
        }
        return Text();
    }
    // A control's class: class names match without regard to case, and windres stores a class
    // given as text in capitals, so it is compared in lower case.
    std::wstring ClassName() {
        std::wstring s = NameOrOrdinal();
        for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
        return s;
    }
    void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }
    bool Overrun() const { return overrun_; }

  private:
    WORD PeekWord() const {
        return at_ + 2 <= bytes_.size() ? static_cast<WORD>(bytes_[at_] | bytes_[at_ + 1] << 8) : 0;
    }
    const std::vector<BYTE>& bytes_;
    size_t at_ = 0;
    bool overrun_ = false;
};

struct Item {
    DWORD style;
    short x, y, cx, cy;
    int id;
    const wchar_t* cls;
    const wchar_t* text;
};

struct Dialog {
    int resource;
    short x, y, cx, cy;
    std::vector<Item> items;
};

void ExpectTemplate(const Dialog& want) {
    SCOPED_TRACE("dialog " + std::to_string(want.resource));
    std::vector<BYTE> bytes = ResourceBytes(RT_DIALOG, want.resource);
    ASSERT_FALSE(bytes.empty());
    TemplateReader r(bytes);
    EXPECT_EQ(r.Dword(), 0x80C800C4u);
    EXPECT_EQ(r.Dword(), 0u); // extended style
    WORD count = r.Word();
    ASSERT_EQ(count, want.items.size());
    EXPECT_EQ(r.Short(), want.x);
    EXPECT_EQ(r.Short(), want.y);
    EXPECT_EQ(r.Short(), want.cx);
    EXPECT_EQ(r.Short(), want.cy);
    EXPECT_EQ(r.NameOrOrdinal(), L"");                // no menu
    EXPECT_EQ(r.NameOrOrdinal(), L"");                // the standard dialog class
    EXPECT_EQ(r.Text(), L"");                         // caption set at run time
    EXPECT_EQ(r.Word(), 9);                           // points
    EXPECT_EQ(r.Text(), L"\u65B0\u7D30\u660E\u9AD4"); // 新細明體
    for (const Item& item : want.items) {
        SCOPED_TRACE("control " + std::to_string(item.id));
        r.AlignDword();
        EXPECT_EQ(r.Dword(), item.style);
        EXPECT_EQ(r.Dword(), 0u);
        EXPECT_EQ(r.Short(), item.x);
        EXPECT_EQ(r.Short(), item.y);
        EXPECT_EQ(r.Short(), item.cx);
        EXPECT_EQ(r.Short(), item.cy);
        EXPECT_EQ(static_cast<short>(r.Word()), item.id);
        EXPECT_EQ(r.ClassName(), item.cls);
        EXPECT_EQ(r.NameOrOrdinal(), item.text);
        WORD extra = r.Word();
        EXPECT_EQ(extra, 0);
    }
    EXPECT_FALSE(r.Overrun());
}

TEST(SetupResources, StringsLoadAsTheDerivedTableSays) {
    ASSERT_NE(SetupModule(), nullptr);
    ASSERT_EQ(GetACP(), 950u);
    for (size_t i = 0; i < StringTableCount; ++i) {
        const StringTableEntry& e = StringTable[i];
        char text[1024];
        std::memset(text, 0, sizeof text);
        int n = LoadStringA(SetupModule(), static_cast<UINT>(e.Id), text, sizeof text);
        EXPECT_GT(n, 0) << e.Id;
        EXPECT_EQ(std::string(text), std::string(e.Text, e.Length)) << e.Id;
        // The string blocks carry the Traditional Chinese language.
        EXPECT_NE(FindResourceExA(SetupModule(), RT_STRING, MAKEINTRESOURCEA(e.Id / 16 + 1),
                                  TraditionalChinese),
                  nullptr)
            << e.Id;
    }
}

TEST(SetupResources, DialogTemplatesAreExact) {
    ASSERT_NE(SetupModule(), nullptr);
    constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
    ExpectTemplate(
        {100,
         38,
         32,
         192,
         100,
         {
             {Child | SS_LEFT, 8, 8, 180, 20, 106, L"static",
              L"安裝程式將會安裝 Corvex 到下列的資料夾，並在如果需要時建立它。"},
             {Child | SS_LEFT, 8, 32, 180, 26, 107, L"static",
              L"如果您要安裝 Corvex 到不同的目錄以及/或是磁碟機，請在底下輸入資料夾的名稱:"},
             {Child | SS_LEFT, 8, 62, 38, 10, -1, L"static", L"安裝到(&I):"},
             {0x50810480, 47, 60, 137, 12, 101, L"edit", L""},
             {0x50010001, 37, 80, 50, 14, 1, L"button", L"確定"},
             {0x50010000, 105, 80, 50, 14, 2, L"button", L"取消"},
         }});
    ExpectTemplate({300,
                    10,
                    19,
                    188,
                    70,
                    {
                        {Child | SS_CENTER, 0, 6, 188, 8, 103, L"static", L"正在安裝"},
                        {Child | SS_CENTER, 0, 18, 188, 8, 104, L"static", L""},
                        {Child | WS_BORDER, 16, 30, 156, 12, 100, L"meter", L""},
                        {0x50010001, 69, 48, 50, 16, 2, L"button", L"取消(&C)"},
                    }});
}

TEST(SetupResources, IconGroup10HoldsOne32By32SixteenColourIcon) {
    ASSERT_NE(SetupModule(), nullptr);
    std::vector<BYTE> group = ResourceBytes(RT_GROUP_ICON, 10);
    ASSERT_EQ(group.size(), 6u + 14u);
    auto word = [&](size_t at) { return static_cast<WORD>(group[at] | group[at + 1] << 8); };
    EXPECT_EQ(word(0), 0);      // reserved
    EXPECT_EQ(word(2), 1);      // icons
    EXPECT_EQ(word(4), 1);      // one image
    EXPECT_EQ(group[6], 32);    // width
    EXPECT_EQ(group[7], 32);    // height
    EXPECT_EQ(group[8], 16);    // colours
    EXPECT_EQ(word(6 + 6), 4);  // bits per pixel
    EXPECT_EQ(word(6 + 12), 1); // image id
    DWORD size = group[14] | group[15] << 8 | group[16] << 16 | static_cast<DWORD>(group[17]) << 24;

    std::vector<BYTE> image = ResourceBytes(RT_ICON, 1);
    ASSERT_EQ(image.size(), size);
    BITMAPINFOHEADER header;
    ASSERT_GE(image.size(), sizeof header);
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 32);
    EXPECT_EQ(header.biHeight, 64); // colour image and mask
    EXPECT_EQ(header.biBitCount, 4);
    // Header, 16 palette entries, 4-bit image and 1-bit mask, nothing more or less.
    EXPECT_EQ(image.size(), sizeof header + 16 * 4 + 32 * 32 / 2 + 32 * 4);
    // The shell can make an icon of it.
    HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                          0x00030000, 32, 32, 0);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) DestroyIcon(icon);
}

} // namespace
