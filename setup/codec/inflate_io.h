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

#include <cstdint>

// Stores the member's next stored byte (already decrypted) in `slot` and returns 8. When the
// member's stored data is used up returns 0 and leaves `slot` unchanged. May not return at all:
// a read error or a cancel leaves the job through the engine's non-local exit.
int NextArchiveByte(std::uint16_t& slot);

// Bytes of the current refill not yet delivered (InputAvail), with `next` set to the first of
// them (InputPointer). NextArchiveByte delivers exactly these before it refills.
std::uint32_t BufferedArchiveBytes(const unsigned char*& next);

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
