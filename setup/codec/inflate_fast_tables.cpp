// Construction of the fast loop's lookup tables from a block's code lengths.
#include "setup/codec/inflate_fast_tables.h"

#include "setup/codec/inflate_io.h"
#include "setup/codec/inflate_tables.h"

namespace {

constexpr unsigned kMaxCodeLength = 15;

FastEntry MakeEntry(unsigned bits, unsigned operation, unsigned value) {
  return FastEntry{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(operation),
                   static_cast<std::uint16_t>(value)};
}

// One code's description for the layout: its symbols, the bases and extra-bit counts of those
// from plainCount on (as BuildCodeTable takes them), and the first level's width.
struct FastCode {
  const std::uint8_t* Lengths;
  unsigned Count;
  unsigned PlainCount;
  const std::uint16_t* Base;
  const std::uint8_t* Extra;
  unsigned RootBits;
};

// The canonical codes of the used symbols, bit-reversed (the first bit of the stream in bit 0).
void ReversedCodes(const FastCode& code, std::uint16_t* reversed) {
  unsigned lengthCount[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < code.Count; ++s) ++lengthCount[code.Lengths[s]];
  lengthCount[0] = 0;
  std::uint32_t nextCode[kMaxCodeLength + 1] = {};
  std::uint32_t first = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    first = (first + lengthCount[len - 1]) << 1;
    nextCode[len] = first;
  }
  for (unsigned s = 0; s < code.Count; ++s) {
    const unsigned len = code.Lengths[s];
    if (len == 0) continue;
    std::uint32_t bits = nextCode[len]++;
    bits = ((bits >> 1) & 0x5555) | ((bits & 0x5555) << 1);
    bits = ((bits >> 2) & 0x3333) | ((bits & 0x3333) << 2);
    bits = ((bits >> 4) & 0x0F0F) | ((bits & 0x0F0F) << 4);
    bits = ((bits >> 8) & 0x00FF) | ((bits & 0x00FF) << 8);
    reversed[s] = static_cast<std::uint16_t>(bits >> (16 - len));
  }
}

// The width of the sub-table behind every first-level index (0: none), the longest code
// through it less the first level's width; returns the table's size in entries.
unsigned LayOutSubTables(const FastCode& code, const std::uint16_t* reversed, std::uint8_t* subWidth) {
  const unsigned rootSize = 1u << code.RootBits;
  for (unsigned i = 0; i < rootSize; ++i) subWidth[i] = 0;
  for (unsigned s = 0; s < code.Count; ++s) {
    const unsigned len = code.Lengths[s];
    if (len <= code.RootBits) continue;
    std::uint8_t& width = subWidth[reversed[s] & kBitMask[code.RootBits]];
    if (len - code.RootBits > width) width = static_cast<std::uint8_t>(len - code.RootBits);
  }
  unsigned size = rootSize;
  for (unsigned i = 0; i < rootSize; ++i)
    if (subWidth[i] != 0) size += 1u << subWidth[i];
  return size;
}

// Whether the used lengths fill the code space: then every entry of the tables is some code's.
bool IsComplete(const FastCode& code) {
  std::uint32_t space = 0;
  for (unsigned s = 0; s < code.Count; ++s)
    if (code.Lengths[s] != 0) space += std::uint32_t(1) << (kMaxCodeLength - code.Lengths[s]);
  return space == std::uint32_t(1) << kMaxCodeLength;
}

// A symbol's entry for its code of `length` bits.
FastEntry EntryFor(const FastCode& code, unsigned symbol, unsigned length) {
  if (symbol < code.PlainCount) return MakeEntry(length, symbol < 256 ? FAST_OP_LITERAL : FAST_OP_SLOW, symbol);
  const unsigned extra = code.Extra[symbol - code.PlainCount];
  if (extra > FAST_OP_MAX_EXTRA) return MakeEntry(length, FAST_OP_SLOW, 0);
  return MakeEntry(length + extra, extra, code.Base[symbol - code.PlainCount]);
}

// Fills `table` (LayOutSubTables' size): first every entry slow (unless the code is complete),
// then the links to the sub-tables in index order, then every code's entries (in a sub-table
// too with the code's whole length in its bits).
void FillTable(const FastCode& code, const std::uint16_t* reversed, const std::uint8_t* subWidth, FastEntry* table,
               unsigned size) {
  const unsigned rootSize = 1u << code.RootBits;
  if (!IsComplete(code))
    for (unsigned i = 0; i < size; ++i) table[i] = MakeEntry(0, FAST_OP_SLOW, 0);
  unsigned offset = rootSize;
  for (unsigned i = 0; i < rootSize; ++i) {
    if (subWidth[i] == 0) continue;
    table[i] = MakeEntry(subWidth[i], FAST_OP_LINK, offset);
    offset += 1u << subWidth[i];
  }
  for (unsigned s = 0; s < code.Count; ++s) {
    const unsigned len = code.Lengths[s];
    if (len == 0) continue;
    const FastEntry entry = EntryFor(code, s, len);
    if (len <= code.RootBits) {
      for (unsigned i = reversed[s]; i < rootSize; i += 1u << len) table[i] = entry;
      continue;
    }
    const FastEntry link = table[reversed[s] & kBitMask[code.RootBits]];
    FastEntry* sub = table + link.Value;
    const unsigned subSize = 1u << link.Bits;
    for (unsigned i = reversed[s] >> code.RootBits; i < subSize; i += 1u << (len - code.RootBits)) sub[i] = entry;
  }
}

}  // namespace

void FastCodeTables::Release() {
  if (literals_ != nullptr) ReleaseDecoderMemory(literals_);
  literals_ = nullptr;
  distances_ = nullptr;
}

bool FastCodeTables::Build(const std::uint8_t* literalLengths, unsigned literalCount,
                           const std::uint8_t* distanceLengths, unsigned distanceCount) {
  const FastCode literal{literalLengths, literalCount, 257, kLengthBase, kLengthExtra, kFastLiteralBits};
  const FastCode distance{distanceLengths, distanceCount, 0, kDistanceBase, kDistanceExtra, kFastDistanceBits};
  std::uint16_t literalCodes[288] = {}, distanceCodes[32] = {};
  std::uint8_t literalSub[1u << kFastLiteralBits], distanceSub[1u << kFastDistanceBits];
  ReversedCodes(literal, literalCodes);
  ReversedCodes(distance, distanceCodes);
  const unsigned literalSize = LayOutSubTables(literal, literalCodes, literalSub);
  const unsigned distanceSize = LayOutSubTables(distance, distanceCodes, distanceSub);
  auto* tables = static_cast<FastEntry*>(CodeTableAllocate((literalSize + distanceSize) * sizeof(FastEntry)));
  if (tables == nullptr) return false;
  Release();
  literals_ = tables;
  distances_ = tables + literalSize;
  FillTable(literal, literalCodes, literalSub, literals_, literalSize);
  FillTable(distance, distanceCodes, distanceSub, distances_, distanceSize);
  return true;
}
