// DEFLATE decoder (raw RFC 1951 data of a ZIP member, compression method 8).
//
// One decoder per process; members are decoded one after another. Input and output go through
// the extraction engine (inflate_io.h). Input is read strictly on demand, one byte at a time:
// a byte is requested only when a field needs bits that the bit buffer does not hold, so after
// the final block at most one byte (the look-ahead of the last table lookup) has been requested
// beyond the data the block really used.
#pragma once

#include <cstdint>

#include "setup/codec/inflate_fast_tables.h"
#include "setup/codec/inflate_tables.h"

// Results of InflateMember and of the block decoders.
enum InflateResult : int {
  INFLATE_OK = 0,         // the final block was decoded
  INFLATE_BAD_DATA = 1,   // invalid code, bad stored length, counts out of range, a repeat past
                          // the code lengths, a rejected incomplete code, a symbol needed from
                          // an empty code, or the data ended (more than one byte was requested
                          // beyond the member's stored data)
  INFLATE_BAD_CODE = 2,   // block type 3, or an over-subscribed code
  INFLATE_NO_MEMORY = 3,  // a decoding table could not be allocated
};

// The tables of the block being decoded, each null while it is not held. They are released when
// the block ends, whatever its result, and by InflateReleaseTables when the engine abandons a job
// in the middle of a block: its non-local exit does not unwind, so no object of the decoder's
// frames may own them.
struct BlockTables {
  CodeTableEntry* LengthCode;  // the code-length code's chain (dynamic blocks, until the lengths are read)
  CodeTableEntry* Literals;    // the literal/length code's chain
  CodeTableEntry* Distances;   // the distance code's chain
};

// The decoder's module state, reset at the start of every member (but ByteSlot, and the window's
// history).
struct InflateState {
  std::uint32_t BitBuffer;  // input bits not yet consumed; the next bit of the stream is bit 0
  unsigned BitCount;        // valid bits in BitBuffer (at most 23)
  unsigned WindowPosition;  // where the next decoded byte goes in the window: its ring index
                            // + 32768 (32768 to 65535 between symbols)
  unsigned Carried;         // bytes handed on at the ring's last wrap that made no whole output
                            // block: they end the history, and are what the engine's output
                            // buffer would hold
  std::uint16_t ByteSlot;   // where NextArchiveByte delivers; keeps its value when none comes
  unsigned BytesPastEnd;    // requests of this member answered with no byte
  bool UseFastLoop;         // take buffered input without per-byte requests (same bytes,
                            // same requests; off only to compare with the plain path)
  unsigned char* Window;    // the job's window, from DecoderWindow() at the member's start
  BlockTables Tables;       // what the current block holds
  FastCodeTables FastTables;  // the fast loop's tables of the current block's two codes
};

extern InflateState Inflate;

// Whether the fast loop of a 32-bit x86 build moves a match's bytes through the SSE2 registers
// (which leaves the loop's values more of the general registers): set before main from CPUID
// and PlatformSavesVectorRegisters (crc32.h); false elsewhere (a 64-bit build's one loop has
// them anyway). Tests turn it off to check the loop that processors without SSE2 run.
extern bool InflateUseVectorCopies;

// Decodes the current member's deflated data up to the end of its final block.
// Assumes: the engine has prepared the member (input buffer empty, remaining stored size set,
// decryption keys ready, output buffer empty) and DecoderWindow() is the job's window.
// Returns an InflateResult. On INFLATE_OK every decoded byte has been handed on (inflate_io.h);
// on a failure those handed on at the ring's last wrap and not yet written go to the output
// buffer, and the bytes decoded since are dropped. The block's tables are released
// on every return; after a byte request that does not return (the engine's non-local exit) the
// engine releases them with InflateReleaseTables.
int InflateMember();

// Releases whatever tables the decoder still holds (a block left by the engine's non-local exit);
// nothing when it holds none.
void InflateReleaseTables();
