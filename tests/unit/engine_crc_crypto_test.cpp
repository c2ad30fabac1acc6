// CRC-32 and the traditional decryption, against the standard check value and against the
// fixture writer's independent bitwise implementations.
#include "tests/unit/engine_test_support.h"

#include <cstring>

namespace {

// Feeds data to the engine in consecutive pieces, gives whatever is left to one last update, and
// complements a register that started as all ones. The pieces must not add up to more than
// data.size(), because the remainder is an unsigned subtraction and would wrap. Empty data leaves
// the register as it was, so the result is ~0xFFFFFFFF = 0.
uint32_t EngineCrc(const Bytes& data, const std::vector<size_t>& pieces) {
    State.Crc = 0xFFFFFFFF;
    size_t at = 0;
    for (size_t n : pieces) {
        Crc32Update(data.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    Crc32Update(data.data() + at, static_cast<uint32_t>(data.size() - at));
    return ~State.Crc;
}

TEST(Crc32, MatchesTheStandardCheckValueAndAnIndependentComputation) {
    const char* digits = "123456789";
    EXPECT_EQ(EngineCrc(Bytes(digits, digits + 9), {}), 0xCBF43926u);
    EXPECT_EQ(EngineCrc(Bytes{}, {}), 0u);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        // One byte from value 0 leaves exactly the table entry of that byte.
        EXPECT_EQ(Crc32Byte(0, byte), ~ZipCrc32(&byte, 1, ~0u)) << i;
    }
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

TEST(Crc32, SplittingTheDataOverSeveralUpdatesGivesTheSameValue) {
    Bytes data = RandomBytes(100000, 7);
    uint32_t whole = ZipCrc32(data);
    // The closing update takes what a case leaves over: {3, 0, 99990} ends with 7 bytes, {28672,
    // 28672} with 42656. A piece of 0 must leave the checksum unchanged.
    struct {
        std::vector<size_t> pieces;
    } cases[] = {{{}}, {{0}}, {{1}}, {{28672, 28672}}, {{3, 0, 99990}}, {{50000, 1, 1}}};
    for (const auto& c : cases) EXPECT_EQ(EngineCrc(data, c.pieces), whole);
}

TEST(TraditionalCrypto, DecryptsWhatTheIndependentCipherEncrypted) {
    struct {
        std::string password;
        size_t size;
    } cases[] = {{"", 40},
                 {"x", 1},
                 {"secret", 1000},
                 {std::string(ArchivePassword), 5000},
                 {"\xA5\x5C\xFF\x80", 300}};
    for (const auto& c : cases) {
        Bytes plain = RandomBytes(c.size, static_cast<uint32_t>(c.size));
        ZipCipher cipher(c.password);
        Bytes data = plain;
        for (auto& b : data) b = cipher.Encrypt(b);
        InitKeys(c.password.c_str());
        // Splitting after 7 bytes shows that the keys carry over between calls: 40 bytes go as 7
        // and 33, a single byte in the first call alone.
        DecryptBlock(data.data(), 7 < data.size() ? 7 : static_cast<uint32_t>(data.size()));
        if (data.size() > 7) DecryptBlock(data.data() + 7, static_cast<uint32_t>(data.size() - 7));
        EXPECT_EQ(data, plain) << c.password;
    }
}

TEST(TraditionalCrypto, HeaderCheckUsesCrcOrTimeHighByte) {
    const std::string password = "pw";
    struct {
        int hasDescriptor;
        uint8_t check; // the twelfth plain byte
        int expected;
    } cases[] = {{0, 0xC3, 0}, {0, 0x7A, -1}, {1, 0x7A, 0}, {1, 0xC3, -1}};
    for (const auto& c : cases) {
        std::memset(State.LocalHeader, 0, sizeof State.LocalHeader);
        // LocalHeader is indexed without the 4-byte signature, so header offset 17 is index 13 and
        // offset 11 is index 7. The two values differ to show which one was compared.
        State.LocalHeader[17 - 4] = 0xC3; // high byte of the CRC
        State.LocalHeader[11 - 4] = 0x7A; // high byte of the time
        State.HasDescriptor = c.hasDescriptor;
        auto plain = EncryptionHeaderPlain("n", {1, 2, 3}, c.check);
        ZipCipher cipher(password);
        uint8_t header[12];
        for (int i = 0; i < 12; ++i) header[i] = cipher.Encrypt(plain[i]);
        State.ActivePassword = password.c_str();
        EXPECT_EQ(CheckEncryptionHeader(header), c.expected)
            << c.hasDescriptor << " " << int(c.check);
        // After a match the keys continue exactly where the independent cipher stands.
        if (c.expected == 0) {
            EXPECT_EQ(DecryptByte(), cipher.KeyByte());
        }
    }
    // State outlives this test, and without the reset later tests would start with its local
    // password.
    ResetActivePassword();
}

TEST(TraditionalCrypto, BuiltInPasswordIs44BytesWithTheRegisteredSignTenth) {
    ASSERT_TRUE(ArchivePasswordPresent);
    EXPECT_EQ(std::strlen(ArchivePassword), 44u);
    // The sign must be one byte: in UTF-8 it would take two, giving 0xC2 here and a length of 45.
    // The cast matters where char is signed and 0xAE would read as -82.
    EXPECT_EQ(static_cast<uint8_t>(ArchivePassword[9]), 0xAE);
    ResetActivePassword();
    EXPECT_EQ(State.ActivePassword, ArchivePassword);
}

} // namespace
