// The input reader: the current entry's stored data, read from the archive in blocks of up to
// IoBlockSize bytes, counted for progress, decrypted in place block by block, and delivered one
// byte at a time to the stored-data copy loop and the deflate decoder. Also the exact-length
// reads of the record walk and the 12-byte encryption header.
#include "unzip/extract_state.h"

int32_t RefillInput() {
    if (State.CompressedLeft == 0) {
        State.InCount = 0;
        return 0;
    }
    uint32_t n = State.CompressedLeft < IoBlockSize ? State.CompressedLeft : IoBlockSize;
    if (Host->ReadBytes(State.ArchiveFile, State.InBuf, n) != static_cast<int32_t>(n)) ReadFailed();
    ReportProgress(0, n);
    State.CompressedLeft -= n;
    State.InPtr = State.InBuf;
    if (State.Encrypted) DecryptBlock(State.InBuf, n);
    State.InCount = static_cast<int32_t>(n);
    return State.InCount;
}

int NextInputByte(uint16_t* slot) {
    if (State.InCount == 0 && RefillInput() == 0) return 0;
    --State.InCount;
    *slot = *State.InPtr++;
    return 8;
}

void ReadExact(void* buffer, uint32_t n) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (n > 0 && Host->ReadBytes(State.ArchiveFile, bytes, n) != static_cast<int32_t>(n))
        ReadFailed();
    bytes[n] = 0;
}

bool ReadEncryptionHeader() {
    uint8_t header[EncryptionHeaderSize + 1];
    ReadExact(header, EncryptionHeaderSize);
    State.CompressedLeft -= EncryptionHeaderSize;
    if (State.ActivePassword == nullptr) return false;
    return CheckEncryptionHeader(header) == 0;
}
