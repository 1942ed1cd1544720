// Lookup tables of the decoder's fast loop, built from the same code lengths as the block's
// CodeTableEntry tables and read by the fast loop alone (the plain path keeps to those).
//
// One 4-byte entry per index and a wider first level for literals and lengths than the plain
// path's, so that nearly every symbol is one lookup in a table that stays in the first-level
// cache, and an entry of a length or distance takes its code and its extra bits in one step. A
// table is its first level of 2^width entries followed by its sub-tables (one level, indexed by
// the code's bits after the first `width`).
#pragma once

#include <cstdint>

// Index widths of the first levels.
constexpr unsigned kFastLiteralBits = 10;
constexpr unsigned kFastDistanceBits = 8;

// Operations of a FastEntry.
enum : std::uint8_t {
  FAST_OP_MAX_EXTRA = 13,  // 0..13: a base length or distance with this many extra bits
  FAST_OP_LITERAL = 16,    // a literal byte
  FAST_OP_LINK = 17,       // a sub-table
  FAST_OP_SLOW = 18,       // the end-of-block code or a code the stream may not use: the plain
                           // path decodes it
};

struct FastEntry {
  std::uint8_t Bits;       // bits the entry takes: its code's and, of a length or distance, the
                           // extra bits after it (a link: the sub-table's index width)
  std::uint8_t Operation;  // see the FAST_OP_ values
  std::uint16_t Value;     // the literal, the base length or distance, or the sub-table's offset
                           // from the table's start
};

// The fast loop's tables of one block: one allocation (CodeTableAllocate), released by Release
// (ReleaseDecoderMemory). A plain record with no destructor: the decoder holds it among the
// block's tables, which the engine's non-local exit releases without unwinding.
class FastCodeTables {
 public:
  // Builds the literal/length table from literalLengths[0..literalCount-1] (symbols 257 on take
  // kLengthBase and kLengthExtra) and the distance table from
  // distanceLengths[0..distanceCount-1] (kDistanceBase, kDistanceExtra). The lengths are those
  // BuildCodeTable accepted for the block: not over-subscribed. Indexes no code reaches, and
  // codes the plain path reports as invalid, get FAST_OP_SLOW. Returns false, building nothing,
  // when the allocation fails.
  bool Build(const std::uint8_t* literalLengths, unsigned literalCount, const std::uint8_t* distanceLengths,
             unsigned distanceCount);

  // Frees the tables; nothing when none are built. They are then null.
  void Release();

  const FastEntry* Literals() const { return literals_; }  // null until built
  const FastEntry* Distances() const { return distances_; }

 private:
  FastEntry* literals_ = nullptr;  // the allocation's start
  FastEntry* distances_ = nullptr;
};
