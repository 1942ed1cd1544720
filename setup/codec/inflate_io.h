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
// Taking n buffered bytes must be exactly the same as n calls of NextArchiveByte that return 8
// without a refill: same bytes, same InputPointer and InputAvail afterwards, no refill, no
// progress report.
//
// Output. The decoder writes at OutputBufferSpace, at most `room` bytes, records them with
// CommitOutputBytes, and calls FlushOutputBuffer itself whenever the buffer holds exactly 28672
// bytes. What is left in the buffer when InflateMember returns is the engine's to write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/codec/zip_crypt.h"

// Stores the member's next stored byte (already decrypted) in `slot` and returns 8. When the
// member's stored data is used up returns 0 and leaves `slot` unchanged. May not return at all:
// a read error or a cancel leaves the job through the engine's non-local exit.
int NextArchiveByte(std::uint16_t& slot);

// Bytes of the current refill not yet delivered (InputAvail), with `next` set to the first of
// them (InputPointer). NextArchiveByte delivers exactly these before it refills. Of an encrypted
// member's, only those before ArchiveDecryption().Next are decrypted yet.
std::uint32_t BufferedArchiveBytes(const unsigned char*& next);

// An encrypted member's refill is decrypted in place as its bytes are needed, in order, rather
// than all at once when it is read, so that the serial chain of the decryption can run beside
// the decoder's own work. This is the part still to decrypt: bytes Next to End (the refill's
// end), with Keys (zip_crypt.h). Next == End when nothing is left to decrypt, which is always
// the case for a member that is not encrypted. The bytes NextArchiveByte delivers are always
// decrypted; the decoder decrypts the buffered bytes it takes itself, and advances Next.
struct PendingDecryption {
  unsigned char* Next;
  unsigned char* End;
};
PendingDecryption& ArchiveDecryption();

// Decrypts the pending bytes before `end` (at most pending.End), if any.
inline void DecryptPendingBytes(PendingDecryption& pending, const unsigned char* end) {
  if (end > pending.Next) {
    const auto count = static_cast<std::uint32_t>(end - pending.Next);
    DecryptZipBytes(pending.Next, count);
    pending.Next += count;
  }
}

// Delivers `count` (at most BufferedArchiveBytes()) buffered bytes at once: InputPointer
// advances and InputAvail falls by `count`, as after `count` calls of NextArchiveByte.
void TakeArchiveBytes(std::uint32_t count);

// Where the next decoded byte goes (OutputPointer), with `room` set to 28672 - OutputCount.
unsigned char* OutputBufferSpace(std::uint32_t& room);

// Records `count` bytes (at most `room`) written at OutputBufferSpace: OutputPointer and
// OutputCount advance by `count`. Does not flush.
void CommitOutputBytes(std::uint32_t count);

// CRC-32 over the buffered output, writes it unless testing, empties the buffer. Called by the
// decoder when OutputCount is exactly 28672.
void FlushOutputBuffer();

// The job's decoding window (UnzipState.Window): 32776 bytes, zero-filled when the job starts,
// kept between members; the decoder uses the first 32768.
unsigned char* DecoderWindow();

// Memory for the decoder's tables, taken from the engine's allocation: null when none is left
// (the decoder then fails the member with INFLATE_NO_MEMORY). ReleaseDecoderMemory frees a block
// of it; nothing for null.
void* AllocateDecoderMemory(std::size_t bytes);
void ReleaseDecoderMemory(void* block);
