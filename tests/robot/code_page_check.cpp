// Every Win32 test program runs this check before its tests: the bench must give code page 950,
// on which the path scanning and the message texts depend. A wrong locale fails the whole
// program at once instead of as odd text mismatches later.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

class CodePageCheck : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 950u) << "the Wine bench must run with LC_ALL=zh_TW.UTF-8 "
                                     "(tests/wine/wine-run sets it)";
    }
};

// Registered at start-up; the object file is linked into every test program as is.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new CodePageCheck);

} // namespace
