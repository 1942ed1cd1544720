// The engine's process-wide state and the operations its files share: the job (extraction_job.cpp),
// the walk over the archive's records (container_walk.cpp) and member extraction
// (member_extraction.cpp). The decoder and the decryption (setup/codec) reach the member's byte
// streams through the operations declared in their own headers.
#pragma once
#include <csetjmp>
#include <cstdint>
#include "setup/unzip/unzip.h"
#include "setup/unzip/unzip_messages.h"
#include "setup/unzip/unzip_platform.h"
#include "setup/codec/inflate_io.h"

// Sizes of the job's buffers.
#define UNZIP_WINDOW_SIZE kDecoderWindowBytes  // Window: the decoder's (inflate_io.h)
#define UNZIP_BUFFER_SIZE 28692  // InputBuffer and OutputBuffer, each
#define UNZIP_BLOCK_SIZE 28672   // most bytes a refill reads and a flush writes (0x7000): kOutputBlockBytes
#define UNZIP_TEXT_ROOM 260      // a path or name text, its NUL included
#define UNZIP_MESSAGE_ROOM 1024  // formatted messages: every text of the engine with a 259-byte argument fits

// The texts above as the string table holds them, for platforms without one (posix) and for the
// test that holds the two to agreement. Ends with an entry of id 0.
struct UnzipMessageText {
  unsigned Id;       // the string-table id
  const char* Text;  // its text, exactly
};
extern const UnzipMessageText UnzipMessageTexts[];

// The fixed fields of a local file header, after its signature.
struct LocalFileHeader {
  uint16_t VersionNeeded;     // version needed to extract (not used)
  uint16_t Flags;             // general purpose bit flag: bit 0 encrypted, bit 3 data descriptor
  uint16_t Method;            // compression method: 0 stored, 8 deflated
  uint16_t ModTime;           // last mod file time (MS-DOS, local time)
  uint16_t ModDate;           // last mod file date (MS-DOS)
  uint32_t Crc32;             // CRC-32 of the member's bytes
  uint32_t CompressedSize;    // stored bytes after the name and extra field
  uint32_t UncompressedSize;  // only tested for 0
  uint16_t NameLength;        // file name length
  uint16_t ExtraLength;       // extra field length
};

// The engine's state: one record for the whole process; it outlives the jobs.
struct UnzipState {
  int Busy;                              // 1 while a job runs
  std::jmp_buf AbortPoint;               // where AbortUnzip leaves to: UnzipArchive, while a job runs
  int AbortCode;                         // the exit code AbortUnzip leaves with (UNZIP_FAILED or UNZIP_CANCELLED)
  UnzipRequest* CurrentRequest;          // the request of the running job
  int TestOnly;                          // 1 when the request's TargetFolder is none
  char ArchiveName[UNZIP_TEXT_ROOM];     // the path opened: ArchivePath, ".ZIP" appended when it has no "."
  PlatformFile ArchiveFile;              // the archive, read front to back, or PLATFORM_NO_FILE
  PlatformFile OutputFile;               // the current member's output file, or PLATFORM_NO_FILE
  uint8_t* Window;                       // UNZIP_WINDOW_SIZE bytes, zero-filled per job; the DEFLATE window
  uint8_t* InputBuffer;                  // member data as read from the archive (one refill)
  uint8_t* OutputBuffer;                 // decoded bytes waiting to be written
  char MessageText[UNZIP_MESSAGE_ROOM];  // where messages with arguments are formatted
  uint32_t BytesRead;                    // stored bytes read by refills in this job
  uint32_t LastReported;                 // BytesRead at the last progress report
  LocalFileHeader MemberHeader;          // the most recent local header
  char MemberName[UNZIP_TEXT_ROOM];      // the stored name; after BuildOutputPath the output path
  char CreatedName[UNZIP_TEXT_ROOM];     // the path under which the output file was created
  int Encrypted;                         // bit 0 of the current member's flags
  int HasDataDescriptor;                 // bit 3 of the current member's flags
  uint32_t MemberRemaining;              // stored bytes of the current member not yet read
  uint32_t InputAvail;                   // bytes of the current refill not yet delivered
  uint8_t* InputPointer;                 // the next byte of InputBuffer to deliver
  PendingDecryption InputToDecrypt;      // the current refill's decryption: bytes before Next are plain
  uint32_t OutputCount;                  // bytes held in OutputBuffer
  uint8_t* OutputPointer;                // where the next byte goes in OutputBuffer
  uint32_t RunningCrc;                   // CRC-32 register over the member's decoded bytes
};

extern UnzipState Unzip;

// ---- the job (extraction_job.cpp) ----

// Leaves the running job for UnzipArchive with the exit code (UNZIP_FAILED or UNZIP_CANCELLED);
// the engine's one non-local exit. Nothing between finishes; UnzipArchive cleans up.
[[noreturn]] void AbortUnzip(int exitCode);
// The engine's error box, owned by the request's OwnerWindow.
void ShowUnzipError(const char* text);
// Shows numbered text id (no arguments) and fails the job.
[[noreturn]] void FailUnzip(unsigned id);
// Formats numbered text id with one text argument into MessageText, shows it and fails the job.
[[noreturn]] void FailUnzipWithText(unsigned id, const char* argument);
// Formats message 1033 with MemberName and the two CRC-32 values, shows it and fails the job.
[[noreturn]] void FailUnzipBadCrc(unsigned long computed, unsigned long expected);
// A short read from the archive: message 1037 with the request's ArchivePath; fails the job.
[[noreturn]] void ReportReadError();

// ---- the walk (container_walk.cpp) ----

// Reads records from the current archive position up to and including the end record.
void WalkArchive();
// Where the last path component of text begins (a separator in the first position does not count).
const char* LastPathComponent(const char* text);
// Reads exactly count bytes of the archive into buffer; a short read fails the job (1037).
void ReadArchiveBytes(void* buffer, uint32_t count);

// ---- member extraction (member_extraction.cpp) ----
// Besides the decoder's byte source and output buffer of setup/codec/inflate_io.h:

// Extracts (or in test mode tests) the current member whose header the walk has read.
void ExtractMember();
// Puts one byte into OutputBuffer; flushes it when it holds UNZIP_BLOCK_SIZE bytes.
void StoreOutputByte(uint8_t byte);
// CRC-32 over the buffered output, writes it unless testing, empties the buffer.
void FlushOutputBuffer();
