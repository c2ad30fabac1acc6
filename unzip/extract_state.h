// The extraction engine's records: the caller's ExtractOptions and the one global ExtractState,
// which also holds the deflate decoder's state. Every part of the engine (unzip/ and inflate/)
// works on State; nothing else in the program touches it.
#pragma once

#include <cstdint>

#include "unzip/host/engine_host.h"

struct NameFilterNode {
    NameFilterNode* Next; // next node, or nullptr
    char Name[1];         // entry name, NUL-terminated, stored inline (node allocated larger)
};

// The caller's request. Zero-fill it, set what is needed; the engine writes only Result.
struct ExtractOptions {
    uint16_t CheckCrc;          // 1: a CRC mismatch is reported (1033) and ends the run
    const char* ArchivePath;    // archive file path (ANSI)
    const char* OutputDir;      // folder to extract into; nullptr: test-only run
    NameFilterNode* NameFilter; // entries to extract (writing runs only); nullptr: all
    int32_t KeepPaths;          // non-zero: keep the folder part of stored names
    int32_t ArchiveOffset;      // byte position at which reading starts
    HostWindow ProgressWindow;  // owner of messages, receiver of PDM_SETFILE / PDM_PROGRESS
    int32_t Result;             // 0 complete, ResultError, ResultCancelled
    int32_t SkipEmpty;          // non-zero: skip entries whose uncompressed size is 0
    int32_t UsePassword;        // non-zero: Password instead of the ArchivePassword setting
    const char* Password;       // read only when UsePassword is non-zero
};

constexpr int32_t ResultError = 2;
constexpr int32_t ResultCancelled = 99;
constexpr uint32_t ProgressUnit = 10240; // bytes per progress step
constexpr uint32_t IoBlockSize = 28672;  // bytes per archive read and per output write
constexpr uint32_t IoBufferSize = IoBlockSize + 20;
constexpr uint32_t WindowSize = 32768;
constexpr uint32_t WindowAllocSize = WindowSize + 8;
constexpr uint32_t NameCapacity = 264; // EntryName and CreatedPath, NUL included
constexpr uint32_t MessageCapacity = 260;
constexpr uint32_t LocalHeaderSize = 26; // fixed part after the signature

struct ExtractState {
    int Busy;                       // set while a run is in progress
    ExtractOptions* Options;        // the current caller's record
    int TestOnly;                   // OutputDir is nullptr
    char ArchiveName[NameCapacity]; // archive path actually opened (".ZIP" may be added)
    HostFile ArchiveFile;           // archive being read, or HostNoFile
    HostFile OutputFile;            // entry being written, or HostNoFile

    HostMemory WindowBlock; // owner of InflateWindow's memory
    uint8_t* InflateWindow; // WindowAllocSize bytes, zero-filled once per run
    HostMemory InBlock;     // owner of InBuf's memory
    uint8_t* InBuf;         // IoBufferSize bytes
    const uint8_t* InPtr;   // next byte of InBuf to deliver
    int32_t InCount;        // bytes of InBuf not yet delivered
    uint32_t CompressedLeft; // entry data bytes not yet read from the archive
    HostMemory OutBlock;    // owner of OutBuf's memory
    uint8_t* OutBuf;        // IoBufferSize bytes
    uint8_t* OutPtr;        // next free byte of OutBuf (OutBuf + OutCount)
    uint32_t OutCount;      // bytes in OutBuf not yet flushed

    uint8_t LocalHeader[LocalHeaderSize]; // fixed part of the current local header
    char EntryName[NameCapacity];         // stored name, then the output path
    char CreatedPath[NameCapacity];       // output path with its name part in ANSI
    int Encrypted;                        // general-purpose flag bit 0
    int HasDescriptor;                    // general-purpose flag bit 3

    uint32_t Crc;                // running CRC-32 of the current entry
    uint32_t Keys[3];            // traditional decryption keys
    const char* ActivePassword;  // password in use, or nullptr
    uint32_t BytesRead;          // archive data bytes read through the input reader
    uint32_t LastReported;       // BytesRead at the last progress report
    char MessageText[MessageCapacity]; // where an error message is formatted

    // Deflate decoder state (inflate/).
    uint32_t BitBuffer; // fetched bits not yet consumed; next bit is bit 0
    uint32_t BitCount;  // valid bits in BitBuffer
    uint16_t InputByte; // slot filled by NextInputByte
    uint32_t WindowPos; // where the next output byte goes in InflateWindow
    uint32_t BytesPastEnd; // bytes asked for after the entry's data ran out
    void* HeldTables[2];   // decoding tables a block holds, released if the run is abandoned
};

extern ExtractState State;

// Operations the deflate decoder uses from the rest of the engine.
int NextInputByte(uint16_t* slot); // 8 after storing the next byte, 0 at the end of the data
void FlushOutput();                // folds OutBuf[0..OutCount) into Crc, writes it, empties it

// The decoder's entry point (inflate/): 0 decoded, 1 invalid data, 2 reserved block type or
// over-subscribed code, 3 out of memory.
int DecodeDeflateStream();
