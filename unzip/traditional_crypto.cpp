// The traditional ZIP encryption (PKWARE's original stream cipher): the key schedule, the
// keystream byte, the 12-byte header check and block-wise decryption in place. The keys live in
// State.Keys; both CRC-32 mixing steps use the one table of crc32.cpp. Also holds the build's
// ArchivePassword setting, which is never traced or shown.
#include "unzip/extract_state.h"

#include "product_settings.h"

#if CX_ARCHIVE_PASSWORD_PRESENT
const char ArchivePassword[] = CX_ARCHIVE_PASSWORD;
const bool ArchivePasswordPresent = true;
#else
const char ArchivePassword[] = "";
const bool ArchivePasswordPresent = false;
#endif

void InitKeys(const char* password) {
    State.Keys[0] = 0x12345678;
    State.Keys[1] = 0x23456789;
    State.Keys[2] = 0x34567890;
    for (const char* p = password; *p != '\0'; ++p) UpdateKeys(static_cast<uint8_t>(*p));
}

void UpdateKeys(uint8_t c) {
    State.Keys[0] = Crc32Byte(State.Keys[0], c);
    State.Keys[1] = (State.Keys[1] + (State.Keys[0] & 0xFF)) * 134775813u + 1;
    State.Keys[2] = Crc32Byte(State.Keys[2], static_cast<uint8_t>(State.Keys[1] >> 24));
}

uint8_t DecryptByte() {
    uint32_t t = (State.Keys[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

void DecryptBlock(uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t plain = data[i] ^ DecryptByte();
        data[i] = plain;
        UpdateKeys(plain);
    }
}

int CheckEncryptionHeader(const uint8_t* header) {
    uint8_t plain[EncryptionHeaderSize];
    for (uint32_t i = 0; i < EncryptionHeaderSize; ++i) plain[i] = header[i];
    InitKeys(State.ActivePassword);
    DecryptBlock(plain, EncryptionHeaderSize);
    // With a data descriptor the CRC is not known when the header is written, so the check byte
    // is the high byte of the modification time (offset 11) instead of the CRC's (offset 17).
    uint8_t check = State.HasDescriptor ? State.LocalHeader[11 - 4] : State.LocalHeader[17 - 4];
    return plain[EncryptionHeaderSize - 1] == check ? 0 : -1;
}
