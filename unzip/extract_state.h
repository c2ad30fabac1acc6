// The extraction engine's records: the caller's ExtractOptions and the one global ExtractState,
// which also holds the deflate decoder's state. Every part of the engine (unzip/ and inflate/)
// works on State; nothing else in the program touches it. The operations of each engine file
// are declared at the end, grouped by file.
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
constexpr uint32_t EncryptionHeaderSize = 12;

// Message ids of the engine (string resources of setup.rc).
constexpr int MsgCannotCreate = 1030;  // "無法建立輸出檔案: %s"
constexpr int MsgCannotOpen = 1031;    // "無法開啟輸入檔案: %s"
constexpr int MsgUnknownMethod = 1032; // "未知的壓縮方式"
constexpr int MsgBadCrc = 1033;    // "ZIP 損毀: 檔案 %s: 錯誤的 CRC %08lx (必須是 %08lx)"
constexpr int MsgBadHeader = 1034; // "無效的 Zip 檔頭"
constexpr int MsgNoMemory = 1035;  // "記憶體不足"
constexpr int MsgWriteFailed = 1036;   // "寫入 %s 時錯誤。可能的原因: 磁碟已滿"
constexpr int MsgReadFailed = 1037;    // "讀取 %s 時錯誤。可能的原因: 壞的磁碟"
constexpr int MsgBadCompressed = 1038; // "ZIP 損毀: 檔案 %s: 壓縮資料無效"

struct ExtractState {
    int Busy;                          // set while a run is in progress
    ExtractOptions* Options;           // the current caller's record
    int TestOnly;                      // OutputDir is nullptr
    char ArchiveName[NameCapacity];    // archive path actually opened (".ZIP" may be added)
    int ArchiveNameCut;                // ArchivePath did not fit ArchiveName: never opened
    HostFile ArchiveFile = HostNoFile; // archive being read, or HostNoFile
    HostFile OutputFile = HostNoFile;  // entry being written, or HostNoFile

    HostMemory WindowBlock;  // owner of InflateWindow's memory
    uint8_t* InflateWindow;  // WindowAllocSize bytes, zero-filled once per run
    HostMemory InBlock;      // owner of InBuf's memory
    uint8_t* InBuf;          // IoBufferSize bytes
    const uint8_t* InPtr;    // next byte of InBuf to deliver
    int32_t InCount;         // bytes of InBuf not yet delivered
    uint32_t CompressedLeft; // entry data bytes not yet read from the archive
    HostMemory OutBlock;     // owner of OutBuf's memory
    uint8_t* OutBuf;         // IoBufferSize bytes
    uint8_t* OutPtr;         // next free byte of OutBuf (OutBuf + OutCount)
    uint32_t OutCount;       // bytes in OutBuf not yet flushed

    uint8_t LocalHeader[LocalHeaderSize]; // fixed part of the current local header
    char EntryName[NameCapacity];         // stored name, then the output path
    char CreatedPath[NameCapacity];       // output path with its name part in ANSI
    int Encrypted;                        // general-purpose flag bit 0
    int HasDescriptor;                    // general-purpose flag bit 3

    uint32_t Crc;                      // running CRC-32 of the current entry
    uint32_t Keys[3];                  // traditional decryption keys
    const char* ActivePassword;        // password in use, or nullptr
    HostMemory PasswordBlock;          // the private copy of a caller's Password, if any
    uint32_t BytesRead;                // archive data bytes read through the input reader
    uint32_t LastReported;             // BytesRead at the last progress report
    char MessageText[MessageCapacity]; // where an error message is formatted

    // Deflate decoder state (inflate/).
    uint32_t BitBuffer;    // fetched bits not yet consumed; next bit is bit 0
    uint32_t BitCount;     // valid bits in BitBuffer
    uint16_t InputByte;    // slot filled by NextInputByte
    uint32_t WindowPos;    // where the next output byte goes in InflateWindow
    uint32_t BytesPastEnd; // bytes fetched after the entry's data ran out (a valid stream
                           // may look at, but never consume, the bits of one such byte)
    // A block's decoding tables are held by owners on the stack (inflate/decode_table.h), so
    // that unwinding from AbortExtraction releases them.
};

extern ExtractState State;

// Operations the deflate decoder uses from the rest of the engine.
int NextInputByte(uint16_t* slot); // 8 after storing the next byte, 0 at the end of the data
void FlushOutput();                // folds OutBuf[0..OutCount) into Crc, writes it, empties it

// The decoder's entry point (inflate/): 0 decoded, 1 invalid data, 2 reserved block type or
// over-subscribed code, 3 out of memory.
int DecodeDeflateStream();

// --- extract_run.cpp: the run, its single cleanup, progress --------------------------------

// Runs one extraction. 0: refused because a run is already in progress (nothing else happens);
// 1 otherwise, with the outcome in Options->Result (0, ResultError or ResultCancelled).
int ExtractArchive(ExtractOptions* options);
// Adds n to BytesRead; reports progress when forced or after every ProgressUnit bytes, and ends
// the run with ResultCancelled when the user cancelled.
void ReportProgress(int force, uint32_t n);
// Shows the base name of EntryName in the progress window, then a forced progress step.
void ReportEntryName();
// Puts ActivePassword back to the ArchivePassword setting, releasing a caller's copy.
void ResetActivePassword();

// --- engine_errors.cpp: the non-local exit and the messages --------------------------------

// What AbortExtraction throws; caught only in ExtractArchive.
struct ExtractionAborted {
    int32_t Code; // ResultError or ResultCancelled
};
[[noreturn]] void AbortExtraction(int32_t code);
// The error box: text, owner ProgressWindow, no caption, MB_ICONERROR.
void ShowEngineError(const char* text);
// Formats message id with its printf-style arguments into MessageText (cut to fit), shows it
// and ends the run with ResultError.
[[noreturn]] void FailWithMessage(int id, ...);
// The archive returned fewer bytes than asked for: message 1037 with ArchivePath.
[[noreturn]] void ReadFailed();

// --- archive_records.cpp: the record walk ---------------------------------------------------

void OpenArchive();
void ScanArchive();
void ProcessLocalEntry();
void SkipCentralRecord();
void ReadEndRecord();
bool Resynchronize();

// --- entry_selection.cpp: which entries, and where they go ----------------------------------

bool MatchNameFilter();
// The text after the last '\' or '/' (a separator in the first position does not count).
const char* BaseName(const char* text);
// True when a stored name would lead outside the output folder: a ".." component, or a drive
// letter followed by ':'.
bool LeadsOutside(const char* name);
// Replaces EntryName with the output path; false (EntryName then holds the path cut to fit)
// when the path does not fit.
bool BuildOutputPath();

// --- input_reader.cpp: the entry's data, byte by byte -------------------------------------

int32_t RefillInput();
void ReadExact(void* buffer, uint32_t n); // n bytes and a NUL after them, or ReadFailed
bool ReadEncryptionHeader();

// --- traditional_crypto.cpp: the traditional ZIP encryption --------------------------------

extern const char ArchivePassword[]; // the build's setting (never traced or shown)
extern const bool ArchivePasswordPresent;
void InitKeys(const char* password);
void UpdateKeys(uint8_t c);
uint8_t DecryptByte();
int CheckEncryptionHeader(const uint8_t* header); // 0 match, -1 otherwise
void DecryptBlock(uint8_t* data, uint32_t n);     // in place, with the keys of State

// --- crc32.cpp -----------------------------------------------------------------------------

extern const uint32_t CrcTable[256];
uint32_t Crc32Byte(uint32_t value, uint8_t byte);
void Crc32Update(const uint8_t* data, uint32_t length); // folds data into State.Crc

// --- entry_output.cpp: one entry into one file ---------------------------------------------

void WriteEntryData();
void CheckWrite(int32_t written);
void CreateOutputFile();
void ConvertNamePart(const char* source, char* destination);
void SetOutputFileTime();
