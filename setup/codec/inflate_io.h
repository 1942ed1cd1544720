// The extraction engine's side of the DEFLATE decoder.
//
// The decoder (inflate.h) owns no input or output of its own. It pulls the current member's
// stored bytes from the engine's input buffer and hands decoded bytes to the engine's output
// buffer, through the functions declared here. The extraction engine defines them (member
// extraction, next to ExtractMember); the codec's own tests define an in-memory version.
//
// Byte source. NextArchiveByte is the one way the decoder asks for input; every request the
// decoder makes is either a call of NextArchiveByte or, in its fast loop, a byte taken with
// TakeArchiveBytes from the part of the current refill that BufferedArchiveBytes reports.
// Taking n buffered bytes must be exactly the same as n calls of NextArchiveByte that return
// ARCHIVE_BYTE_DELIVERED without a refill: same bytes, same InputPointer and InputAvail afterwards, no refill, no
// progress report.
//
// Output. The decoder hands its bytes on in the blocks the engine writes, and at the moments it
// would write them if every byte went through its output buffer: each block of exactly
// kOutputBlockBytes straight from the decoder's window with WriteOutputBlock, while the output buffer stays
// empty; a member's last bytes (fewer than a block) at OutputBufferSpace, recorded with
// CommitOutputBytes, for the engine to write when InflateMember has returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/codec/zip_crypt.h"

// What NextArchiveByte answers: the bits it delivered into the byte slot.
constexpr int ARCHIVE_BYTE_DELIVERED = 8;  // a byte came
constexpr int ARCHIVE_DATA_ENDED = 0;      // the member's stored data is used up; the slot is unchanged

// Stores the member's next stored byte (already decrypted) in `byteSlot` and returns
// ARCHIVE_BYTE_DELIVERED. When the member's stored data is used up returns ARCHIVE_DATA_ENDED and
// leaves `byteSlot` unchanged. May not return at all: a read error or a cancel leaves the job
// through the engine's non-local exit.
int NextArchiveByte(std::uint16_t& byteSlot);

// Bytes of the current refill not yet delivered (InputAvail), with `next` set to the first of
// them (InputPointer). NextArchiveByte delivers exactly these before it refills. Of an encrypted
// member's, only those before ArchiveDecryption().Next are plain yet (PendingDecryption,
// zip_crypt.h).
std::uint32_t BufferedArchiveBytes(const unsigned char*& next);

// The current refill's pending decryption. NextArchiveByte and TakeArchiveBytes make the bytes
// they deliver plain through it; the fast loop decrypts ahead of itself with it (and stores it
// back before it takes the bytes).
PendingDecryption& ArchiveDecryption();

// Delivers `count` (at most BufferedArchiveBytes()) buffered bytes at once: InputPointer
// advances and InputAvail falls by `count`, as after `count` calls of NextArchiveByte. Returns
// the first of them, all `count` plain.
const unsigned char* TakeArchiveBytes(std::uint32_t count);

// Where the next decoded byte goes (OutputPointer), with `room` set to kOutputBlockBytes -
// OutputCount.
unsigned char* OutputBufferSpace(std::uint32_t& room);

// Records `count` bytes (at most `room`) written at OutputBufferSpace: OutputPointer and
// OutputCount advance by `count`. Does not flush.
void CommitOutputBytes(std::uint32_t count);

// The size of an output block.
constexpr std::uint32_t kOutputBlockBytes = 28672;

// CRC-32 over the kOutputBlockBytes bytes at `block`, and writes them unless testing (as a flush
// of a full output buffer would).
void WriteOutputBlock(const unsigned char* block);

// The size of the job's decoding window: the decoder's ring of 32768 bytes as it stood, the bytes
// decoded since (up to 32768 more), and room for the fast loop's copies to run past a match's end.
constexpr std::uint32_t kDecoderWindowBytes = 65536 + 16;

// The job's decoding window (UnzipState.Window): kDecoderWindowBytes, zero-filled when the job
// starts, kept between members.
unsigned char* DecoderWindow();

// Memory for the decoder's tables, taken from the engine's allocation: null when none is left
// (the decoder then fails the member with INFLATE_NO_MEMORY). ReleaseDecoderMemory frees a block
// of it; nothing for null.
void* AllocateDecoderMemory(std::size_t bytes);
void ReleaseDecoderMemory(void* block);
