// Constant tables of DEFLATE and the construction of lookup tables for one prefix code.
#include "setup/codec/inflate_tables.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "setup/codec/inflate_io.h"

const std::uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                       35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
// Symbols 286 and 287 carry the invalid operation, so that the fixed code rejects them.
// clang-format off
const std::uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, CODE_OP_INVALID, CODE_OP_INVALID};
// clang-format on
const std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const std::uint32_t kBitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
  std::array<std::uint8_t, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte)
    for (unsigned i = 0; i < 8; ++i) reversed[byte] |= static_cast<std::uint8_t>(((byte >> i) & 1) << (7 - i));
  return reversed;
}();

namespace {

constexpr unsigned kMaxCodeLength = 16;

// One code of the canonical code, in canonical order. Missing codes (those an incomplete code
// leaves unused at its longest length) are listed too, so that they get tables like real ones.
struct CanonicalCode {
  std::uint8_t Length;     // code length in bits
  bool Missing;            // an unused code: its entries are invalid
  std::uint16_t Symbol;    // the symbol (for a missing code: the last real symbol)
  std::uint32_t Reversed;  // the code's bits in arrival order: its first bit is bit 0
};

// What one build needs while it lays out the tables.
struct TableBuilder {
  unsigned RootWidth;             // the bounded first-level width: the width of every level
  unsigned PlainCount;            // symbols below this are plain
  const std::uint16_t* Base;      // bases of the other symbols
  const std::uint8_t* Extra;      // their extra-bit counts
  CodeTableEntry* LastAllocated;  // front entry of the newest table of the chain
  CodeTableEntry* First;          // the first allocation: the first-level table, start of the chain
  bool OutOfMemory;               // an allocation failed
};

CodeTableEntry EntryFor(const TableBuilder& b, const CanonicalCode& code, unsigned bits) {
  CodeTableEntry entry{};
  entry.Bits = static_cast<std::uint8_t>(bits);
  entry.Value = code.Symbol;
  if (code.Missing) {
    entry.Operation = CODE_OP_INVALID;
    if (code.Symbol >= b.PlainCount) entry.Value = b.Base[code.Symbol - b.PlainCount];
  } else if (code.Symbol < b.PlainCount) {
    entry.Operation = code.Symbol < 256 ? CODE_OP_LITERAL : CODE_OP_END_OF_BLOCK;
  } else {
    entry.Operation = b.Extra[code.Symbol - b.PlainCount];
    entry.Value = b.Base[code.Symbol - b.PlainCount];
  }
  return entry;
}

// Allocates a table of 2^width entries behind a front entry and links it into the chain.
CodeTableEntry* AllocateTable(TableBuilder& b, unsigned width) {
  std::size_t entries = (std::size_t(1) << width) + 1;
  auto* front = static_cast<CodeTableEntry*>(CodeTableAllocate(entries * sizeof(CodeTableEntry)));
  if (front == nullptr) {
    b.OutOfMemory = true;
    return nullptr;
  }
  // Only the front entry needs a value now: the code is complete (missing codes included), so
  // laying it out writes every other entry.
  front[0] = CodeTableEntry{};
  if (b.LastAllocated != nullptr) b.LastAllocated->SubTable = front;
  b.LastAllocated = front;
  if (b.First == nullptr) b.First = front + 1;
  return front + 1;
}

// Repeats the first `filled` entries of `table` (a power of two) until the first `span` are
// written: every copy lands at an index with the same low bits as its source. Entries not
// written yet (those of longer codes) are copied as they are, bytes of no meaning, and land only
// at indexes of longer codes, which are written later. Returns the new written part.
std::uint32_t RepeatEntries(CodeTableEntry* table, std::uint32_t filled, std::uint32_t span) {
  for (; filled < span; filled *= 2) std::memcpy(table + filled, table, filled * sizeof(CodeTableEntry));
  return filled;
}

// Lays out codes[first, end) (all sharing their first `skip` bits) in a new table of index width
// `width` that begins `skip` bits into the code. The codes that end in it come first (canonical
// order is by length): a code of `rest` remaining bits writes its entry once among the first
// 2^rest, and the written part is repeated up to the next length and finally to the whole table,
// so that every entry whose low `rest` bits are the code's decodes it. Codes too long for it go
// to sub-tables, one per group of codes sharing the table's index bits; those groups are
// contiguous in canonical order, and their links replace the repeated entries at their indexes.
CodeTableEntry* LayOutTable(TableBuilder& b, const CanonicalCode* codes, std::size_t first, std::size_t end,
                            unsigned skip, unsigned width) {
  CodeTableEntry* table = AllocateTable(b, width);
  if (table == nullptr) return nullptr;
  const std::uint32_t size = std::uint32_t(1) << width;
  std::size_t i = first;
  std::uint32_t filled = 0;  // the written part: no code has ended here yet
  while (i < end && codes[i].Length - skip <= width) {
    const unsigned rest = codes[i].Length - skip;
    const std::uint32_t span = std::uint32_t(1) << rest;
    filled = filled == 0 ? span : RepeatEntries(table, filled, span);
    for (; i < end && codes[i].Length - skip == rest; ++i)
      table[(codes[i].Reversed >> skip) & kBitMask[rest]] = EntryFor(b, codes[i], rest);
  }
  if (filled != 0) RepeatEntries(table, filled, size);
  while (i < end) {
    const std::uint32_t index = (codes[i].Reversed >> skip) & kBitMask[width];
    std::size_t groupEnd = i + 1;
    while (groupEnd < end && ((codes[groupEnd].Reversed >> skip) & kBitMask[width]) == index) ++groupEnd;
    // The group's last code is its longest.
    unsigned subWidth = codes[groupEnd - 1].Length - (skip + width);
    if (subWidth > b.RootWidth) subWidth = b.RootWidth;
    CodeTableEntry* sub = LayOutTable(b, codes, i, groupEnd, skip + width, subWidth);
    if (sub == nullptr) return nullptr;
    table[index] = CodeTableEntry{static_cast<std::uint8_t>(CODE_OP_LINK_BASE + subWidth),
                                  static_cast<std::uint8_t>(width), 0, sub};
    i = groupEnd;
  }
  return table;
}

// Owns the list of canonical codes of one build: released on every way out of the build.
class CodeList {
 public:
  explicit CodeList(std::size_t entries)
      : codes_(static_cast<CanonicalCode*>(CodeTableAllocate(entries * sizeof(CanonicalCode)))) {}
  ~CodeList() { ReleaseDecoderMemory(codes_); }
  CodeList(const CodeList&) = delete;
  CodeList& operator=(const CodeList&) = delete;
  CanonicalCode* Get() const { return codes_; }

 private:
  CanonicalCode* codes_;
};

void ReportOutOfMemory() { std::fputs("\n*** inflate out of memory *** ", stderr); }

}  // namespace

void* (*CodeTableAllocate)(std::size_t bytes) = AllocateDecoderMemory;

CodeTableResult BuildCodeTable(const std::uint8_t* lengths, unsigned count, unsigned plainCount,
                               const std::uint16_t* base, const std::uint8_t* extra, CodeTableEntry*& table,
                               unsigned& width) {
  table = nullptr;
  // 1. Count the lengths in use.
  unsigned lengthCount[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++lengthCount[lengths[s]];
  unsigned shortest = 0, longest = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    if (lengthCount[len] == 0) continue;
    if (shortest == 0) shortest = len;
    longest = len;
  }
  if (longest == 0) {
    width = 0;
    return CODE_TABLE_COMPLETE;
  }
  // 2. Bound the first-level width by the used lengths.
  if (width < shortest) width = shortest;
  if (width > longest) width = longest;
  // 3. Over-subscribed? The codes left free at the longest length are the missing ones.
  std::int64_t free = std::int64_t(1) << shortest;
  for (unsigned len = shortest; len <= longest; ++len) {
    free -= lengthCount[len];
    if (free < 0) return CODE_TABLE_OVERSUBSCRIBED;
    if (len < longest) free *= 2;
  }
  const unsigned missing = static_cast<unsigned>(free);
  // 4. The canonical codes in order of length, then symbol, followed by the missing codes.
  CodeList list(std::size_t(count) + missing);
  CanonicalCode* const codes = list.Get();
  if (codes == nullptr) {
    ReportOutOfMemory();
    return CODE_TABLE_NO_MEMORY;
  }
  std::uint32_t nextCode[kMaxCodeLength + 2] = {};
  std::uint32_t code = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + (len > 1 ? lengthCount[len - 1] : 0)) << 1;
    nextCode[len] = code;
  }
  // Sorted by length, then symbol: each length's codes start at its offset.
  std::size_t offset[kMaxCodeLength + 2] = {};
  for (unsigned len = shortest; len <= longest; ++len) offset[len + 1] = offset[len] + lengthCount[len];
  std::size_t used = offset[longest + 1];
  for (unsigned s = 0; s < count; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    codes[offset[len]++] = {static_cast<std::uint8_t>(len), false, static_cast<std::uint16_t>(s),
                            ReverseBits(nextCode[len]++, len)};
  }
  const std::uint16_t lastSymbol = codes[used - 1].Symbol;
  for (unsigned m = 0; m < missing; ++m)
    codes[used++] = {static_cast<std::uint8_t>(longest), true, lastSymbol, ReverseBits(nextCode[longest]++, longest)};
  // 5. and 6. Lay out the tables level by level; on a failed allocation keep nothing.
  TableBuilder builder{width, plainCount, base, extra, nullptr, nullptr, false};
  CodeTableEntry* first = LayOutTable(builder, codes, 0, used, 0, width);
  if (builder.OutOfMemory) {
    ReleaseCodeTable(builder.First);
    ReportOutOfMemory();
    return CODE_TABLE_NO_MEMORY;
  }
  table = first;
  // 7. Incomplete codes are reported, except a single one-bit code.
  return (missing > 0 && longest != 1) ? CODE_TABLE_INCOMPLETE : CODE_TABLE_COMPLETE;
}

void ReleaseCodeTable(CodeTableEntry* table) {
  if (table == nullptr) return;
  CodeTableEntry* front = table - 1;
  while (front != nullptr) {
    CodeTableEntry* next = front->SubTable;
    ReleaseDecoderMemory(front);
    front = next;
  }
}
