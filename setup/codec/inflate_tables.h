// Decoding tables of the DEFLATE decoder: the constant tables and the construction of the
// lookup tables of one prefix code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Operations of a CodeTableEntry.
enum : std::uint8_t {
  CODE_OP_MAX_EXTRA = 13,  // 0..13: a base length or distance finished with this many extra bits
  CODE_OP_END_OF_BLOCK = 15,
  CODE_OP_LITERAL = 16,    // a literal byte, or a plain symbol of the code-length code
  CODE_OP_LINK_BASE = 16,  // 17..32: a link; the next (operation - 16) bits index SubTable
  CODE_OP_INVALID = 99,    // a code that the stream may not use
};

// One entry of a lookup table. A table of index width j is one allocation of 2^j + 1 entries;
// the entry in front of the 2^j holds, in SubTable, the table allocated next for the same code,
// so all tables of one code form a chain that starts at its first-level table.
struct CodeTableEntry {
  std::uint8_t Operation;    // see the CODE_OP_ values
  std::uint8_t Bits;         // bits this entry consumes at its table's level (a link: the width
                             // of the table that holds it)
  std::uint16_t Value;       // the literal, the symbol, or the base length or distance
  CodeTableEntry* SubTable;  // a link's sub-table; in the front entry: the next table of the chain
};

// Bases and extra-bit counts of length symbols 257..287 (286 and 287 decode as invalid) and of
// distance symbols 0..29; the order of the code-length code's lengths; masks 2^n - 1.
extern const std::uint16_t kLengthBase[31];
extern const std::uint8_t kLengthExtra[31];
extern const std::uint16_t kDistanceBase[30];
extern const std::uint8_t kDistanceExtra[30];
extern const std::uint8_t kCodeLengthOrder[19];
extern const std::uint32_t kBitMask[17];

// Every byte with its bits in reverse order.
extern const std::array<std::uint8_t, 256> kReversedBytes;

// The low `length` bits of `code` (length 1 to 16) in reverse order, so that the code's first bit
// (its most significant) is bit 0: both bytes reversed and swapped, then shifted down to the
// code's length.
inline std::uint32_t ReverseBits(std::uint32_t code, unsigned length) {
  const std::uint32_t reversed16 =
      (std::uint32_t(kReversedBytes[code & 0xFF]) << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return reversed16 >> (16 - length);
}

// Lookup widths requested for dynamic blocks.
constexpr unsigned kLiteralLookupBits = 9;
constexpr unsigned kDistanceLookupBits = 6;

// Results of BuildCodeTable.
enum CodeTableResult : int {
  CODE_TABLE_COMPLETE = 0,        // complete, or one code of one bit
  CODE_TABLE_INCOMPLETE = 1,      // the missing codes are invalid entries; the tables are built
                                  // and the caller decides
  CODE_TABLE_OVERSUBSCRIBED = 2,  // nothing allocated
  CODE_TABLE_NO_MEMORY = 3,       // a table could not be allocated; nothing kept
};

// Builds the tables of the canonical prefix code with `lengths[0..count-1]` (0: symbol unused).
// Symbols below `plainCount` are plain (a literal below 256, else end of block); the others take
// base[symbol - plainCount] and extra[symbol - plainCount] (base and extra may be null when every
// symbol is plain). `width` comes in as the requested first-level width and goes out bounded by
// the shortest and longest used length.
// All lengths 0 gives an empty code: table null, width 0, CODE_TABLE_COMPLETE.
CodeTableResult BuildCodeTable(const std::uint8_t* lengths, unsigned count, unsigned plainCount,
                               const std::uint16_t* base, const std::uint8_t* extra, CodeTableEntry*& table,
                               unsigned& width);

// Frees the chain of tables that starts at the first-level `table`; nothing for null.
void ReleaseCodeTable(CodeTableEntry* table);

// Allocation of the memory of one build (its tables and its list of codes): the engine's
// AllocateDecoderMemory, released with ReleaseDecoderMemory (inflate_io.h); tests replace it to
// make an allocation fail. Returns null on failure.
extern void* (*CodeTableAllocate)(std::size_t bytes);
