// Construction of the fast loop's lookup tables from a block's code lengths.
#include "setup/codec/inflate_fast_tables.h"

#include <cstring>

#include "setup/codec/inflate_tables.h"

namespace {

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxSymbols = 288;  // of the literal/length code; the distance code has fewer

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

// One used symbol's code.
struct CanonicalCode {
  std::uint16_t Symbol;
  std::uint8_t Length;     // code length in bits
  std::uint16_t Reversed;  // the code's bits in arrival order: its first bit is bit 0
};

// The codes longer than the first level whose first RootBits bits are the same: one sub-table.
struct SubTable {
  std::uint16_t Index;  // the first-level index of those bits
  std::uint16_t First;  // the codes' range in canonical order
  std::uint16_t End;
  std::uint8_t Width;    // index width: the longest code's length less the first level's width
  std::uint16_t Offset;  // from the table's start
};

// Where one code's entries go, worked out before the table is allocated.
struct CodeLayout {
  CanonicalCode Codes[kMaxSymbols];  // the used symbols' codes in canonical order: by length, then symbol
  unsigned Used;                     // codes in Codes
  unsigned FirstLong;                // the first code longer than the first level
  bool Complete;                     // the codes fill the code space: every entry is some code's
  SubTable SubTables[kMaxSymbols];   // in order of their first-level index, the order they are laid out in
  unsigned SubTableCount;
  unsigned Size;  // entries of the table: the first level and the sub-tables
};

// The used symbols' canonical codes, sorted by length and then symbol, and whether they are
// complete.
void SortCodes(const FastCode& code, CodeLayout& layout) {
  unsigned lengthCount[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < code.Count; ++s) ++lengthCount[code.Lengths[s]];
  lengthCount[0] = 0;
  std::uint32_t nextCode[kMaxCodeLength + 1] = {};
  unsigned offset[kMaxCodeLength + 2] = {};  // where the codes of each length start in Codes
  std::uint32_t first = 0, space = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    first = (first + lengthCount[len - 1]) << 1;
    nextCode[len] = first;
    offset[len + 1] = offset[len] + lengthCount[len];
    space += lengthCount[len] << (kMaxCodeLength - len);
  }
  layout.Used = offset[kMaxCodeLength + 1];
  layout.FirstLong = offset[code.RootBits + 1];
  layout.Complete = space == std::uint32_t(1) << kMaxCodeLength;
  for (unsigned s = 0; s < code.Count; ++s) {
    const unsigned len = code.Lengths[s];
    if (len == 0) continue;
    layout.Codes[offset[len]++] = {static_cast<std::uint16_t>(s), static_cast<std::uint8_t>(len),
                                   static_cast<std::uint16_t>(ReverseBits(nextCode[len]++, len))};
  }
}

// Adds a sub-table to layout.SubTables, kept in order of first-level index.
void InsertSubTable(CodeLayout& layout, const SubTable& sub) {
  unsigned at = layout.SubTableCount++;
  for (; at > 0 && layout.SubTables[at - 1].Index > sub.Index; --at) layout.SubTables[at] = layout.SubTables[at - 1];
  layout.SubTables[at] = sub;
}

// The sub-tables of the sorted codes (SortCodes) and the table's size. The codes longer than
// the first level come last in canonical order, and those that share their first RootBits bits
// are contiguous there (canonical codes increase from one to the next), the longest last. The
// sub-tables follow the first level in order of their first-level index.
void LayOutSubTables(const FastCode& code, CodeLayout& layout) {
  layout.SubTableCount = 0;
  const std::uint32_t rootMask = kBitMask[code.RootBits];
  for (unsigned i = layout.FirstLong; i < layout.Used;) {
    const unsigned index = layout.Codes[i].Reversed & rootMask;
    unsigned end = i + 1;
    while (end < layout.Used && (layout.Codes[end].Reversed & rootMask) == index) ++end;
    InsertSubTable(layout,
                   {static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(end),
                    static_cast<std::uint8_t>(layout.Codes[end - 1].Length - code.RootBits), 0});
    i = end;
  }
  unsigned size = 1u << code.RootBits;
  for (unsigned t = 0; t < layout.SubTableCount; ++t) {
    layout.SubTables[t].Offset = static_cast<std::uint16_t>(size);
    size += 1u << layout.SubTables[t].Width;
  }
  layout.Size = size;
}

// A symbol's entry for its code of `length` bits.
FastEntry EntryFor(const FastCode& code, unsigned symbol, unsigned length) {
  if (symbol < code.PlainCount) return MakeEntry(length, symbol < 256 ? FAST_OP_LITERAL : FAST_OP_SLOW, symbol);
  const unsigned extra = code.Extra[symbol - code.PlainCount];
  if (extra > FAST_OP_MAX_EXTRA) return MakeEntry(length, FAST_OP_SLOW, 0);
  return MakeEntry(length + extra, extra, code.Base[symbol - code.PlainCount]);
}

// Repeats the first `filled` entries of `table` (a power of two) until the first `span` are
// written: every copy lands at an index with the same low bits as its source. Returns the new
// written part.
std::uint32_t RepeatEntries(FastEntry* table, std::uint32_t filled, std::uint32_t span) {
  for (; filled < span; filled *= 2) std::memcpy(table + filled, table, filled * sizeof(FastEntry));
  return filled;
}

// Writes the entries of codes[first, end) into `table` of index width `width`, which begins
// `skip` bits into the codes (they share their first `skip` bits and are at most skip + width
// long, shortest first). A code of `rest` bits there writes its entry once among the first
// 2^rest, and the written part is repeated up to the next length and finally to the whole table,
// so that every index whose low `rest` bits are the code's holds its entry. An index that none
// of the codes reaches ends up with a copy of one with the same low bits that none reaches
// either: a slow entry if the table was filled with them, else bytes of no meaning at the
// indexes the caller writes afterwards (links).
void FillLevel(const FastCode& code, const CanonicalCode* codes, unsigned first, unsigned end, unsigned skip,
               FastEntry* table, unsigned width) {
  std::uint32_t filled = 0;  // the written part: no code has ended here yet
  unsigned i = first;
  while (i < end) {
    const unsigned rest = codes[i].Length - skip;
    const std::uint32_t span = std::uint32_t(1) << rest;
    filled = filled == 0 ? span : RepeatEntries(table, filled, span);
    for (; i < end && codes[i].Length - skip == rest; ++i)
      table[codes[i].Reversed >> skip] = EntryFor(code, codes[i].Symbol, codes[i].Length);
  }
  if (filled != 0) RepeatEntries(table, filled, std::uint32_t(1) << width);
}

// Fills `table` (layout.Size entries): first every entry slow (unless the code is complete),
// then the first level's codes, then each sub-table's link and codes (a code's entry takes its
// whole length in its bits, in a sub-table too).
void FillTable(const FastCode& code, const CodeLayout& layout, FastEntry* table) {
  if (!layout.Complete)
    for (unsigned i = 0; i < layout.Size; ++i) table[i] = MakeEntry(0, FAST_OP_SLOW, 0);
  FillLevel(code, layout.Codes, 0, layout.FirstLong, 0, table, code.RootBits);
  for (unsigned t = 0; t < layout.SubTableCount; ++t) {
    const SubTable& sub = layout.SubTables[t];
    table[sub.Index] = MakeEntry(sub.Width, FAST_OP_LINK, sub.Offset);
    FillLevel(code, layout.Codes, sub.First, sub.End, code.RootBits, table + sub.Offset, sub.Width);
  }
}

}  // namespace

bool FastCodeTables::Build(const std::uint8_t* literalLengths, unsigned literalCount,
                           const std::uint8_t* distanceLengths, unsigned distanceCount) {
  const FastCode literal{literalLengths, literalCount, 257, kLengthBase, kLengthExtra, kFastLiteralBits};
  const FastCode distance{distanceLengths, distanceCount, 0, kDistanceBase, kDistanceExtra, kFastDistanceBits};
  CodeLayout literalLayout, distanceLayout;
  SortCodes(literal, literalLayout);
  SortCodes(distance, distanceLayout);
  LayOutSubTables(literal, literalLayout);
  LayOutSubTables(distance, distanceLayout);
  if (literalLayout.Size > kFastLiteralEntries || distanceLayout.Size > kFastDistanceEntries) return false;
  FillTable(literal, literalLayout, literals_);
  FillTable(distance, distanceLayout, distances_);
  return true;
}
