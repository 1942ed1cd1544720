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

// Operations of a FastEntry: a count of extra bits, or one of three flags, each a bit of its
// own, so that the fast loop tells them apart by testing one bit of the entry.
enum : std::uint8_t {
  FAST_OP_MAX_EXTRA = 13,  // 0..13: a base length or distance with this many extra bits
  FAST_OP_SLOW = 0x20,     // the end-of-block code or a code the stream may not use: the plain
                           // path decodes it
  FAST_OP_LINK = 0x40,     // a sub-table
  FAST_OP_LITERAL = 0x80,  // a literal byte
};

struct FastEntry {
  std::uint8_t Bits;       // bits the entry takes: its code's and, of a length or distance, the
                           // extra bits after it (a link: the sub-table's index width)
  std::uint8_t Operation;  // see the FAST_OP_ values
  std::uint16_t Value;     // the literal, the base length or distance, or the sub-table's offset
                           // from the table's start
};

// The most entries a table can need: its first level and its sub-tables. The decoder builds
// these tables only for complete codes (or codes with no code longer than the first level), and
// in a complete code the codes that share their first `width` bits fill the subtree under them:
// a sub-table of width w holds at least w + 1 codes. Per code that is at most 32 / 6 entries
// for the literal/length code (sub-tables of up to 15 - 10 = 5 bits, 286 symbols) and 128 / 8
// for the distance code (up to 7 bits, 30 symbols).
constexpr unsigned kFastLiteralEntries = (1u << kFastLiteralBits) + 286 * 32 / 6;
constexpr unsigned kFastDistanceEntries = (1u << kFastDistanceBits) + 30 * 128 / 8;

// The fast loop's tables of one block, in storage of their own: the decoder's one record of
// them is part of its module state (InflateState), so the fast loop finds them at a fixed
// address. Built afresh for every block; nothing to release.
class FastCodeTables {
 public:
  // Builds the literal/length table from literalLengths[0..literalCount-1] (symbols 257 on take
  // kLengthBase and kLengthExtra) and the distance table from
  // distanceLengths[0..distanceCount-1] (kDistanceBase, kDistanceExtra). The lengths are those
  // BuildCodeTable accepted for the block: not over-subscribed. Indexes no code reaches, and
  // codes the plain path reports as invalid, get FAST_OP_SLOW. Returns false when a table would not
  // fit its storage (no code the decoder builds them for does: see kFastLiteralEntries); the
  // block then goes without the fast loop.
  bool Build(const std::uint8_t* literalLengths, unsigned literalCount, const std::uint8_t* distanceLengths,
             unsigned distanceCount);

  const FastEntry* Literals() const { return literals_; }
  const FastEntry* Distances() const { return distances_; }

 private:
  FastEntry literals_[kFastLiteralEntries];
  FastEntry distances_[kFastDistanceEntries];
};
