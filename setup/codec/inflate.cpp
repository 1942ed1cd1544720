// DEFLATE decoder: bit input, window output, symbol loop and the three block types.
#include "setup/codec/inflate.h"

#include <cstddef>
#include <cstring>

#include "setup/codec/inflate_fast_tables.h"
#include "setup/codec/inflate_io.h"
#include "setup/codec/inflate_tables.h"
#include "setup/codec/zip_crypt.h"

#ifdef __i386__
#include <cpuid.h>

#include "setup/codec/crc32.h"  // PlatformSavesVectorRegisters
// The fast loop is built twice on i686, for processors without SSE2 and for those with it,
// chosen at run time (InflateUseVectorCopies). The SSE2 build moves a match's words through a
// vector register: eight bytes in one load and one store, where the plain build needs two general
// registers, which then go to the stack around the copy. Its vector values are those 8-byte
// moves alone and never go to the stack, so unlike the CRC's folding (crc32.cpp) it needs no
// realigned stack, whose frame pointer would take a register from the loop.
#define SETUP_FAST_LOOP_SSE2 __attribute__((target("sse2")))
// The loop's body, inlined into each build.
#define SETUP_FAST_LOOP [[gnu::always_inline]] inline
#else
#define SETUP_FAST_LOOP [[gnu::noinline]]
#endif

InflateState Inflate = {0, 0, 0, 0, 0, 0, true, nullptr, {}, {}};

namespace {

// The window is a ring of kHistory bytes, laid out twice over: the ring as it stood when the
// member began, or when the ring last wrapped (the history, from 0), then the bytes decoded since
// at their ring index + kHistory, up to kWindowEnd, and a few bytes of room for the fast loop's
// copies (kDecoderWindowBytes in all). The byte `distance` back from the write position, in the
// ring at (index - distance) modulo kHistory, is then always at position - distance: the
// member's own byte, or the history's byte of that index, which the member has not yet
// overwritten. So the source of a match always lies behind it, and whatever lies ahead of the
// write position is scratch. When the ring wraps (the position reaches kWindowEnd), and when a
// member begins, the bytes decoded since go to the start as the new history (KeepHistory).
constexpr unsigned kHistory = 32768;
constexpr unsigned kWindowEnd = 2 * kHistory;
static_assert(kWindowEnd + 16 <= kDecoderWindowBytes, "the fast loop's copies run up to 16 bytes past a match");

// Local copies of the bit state for the length of one block function; stored back at its end.
struct BitInput {
  std::uint32_t Buffer;  // as InflateState::BitBuffer
  unsigned Count;        // as InflateState::BitCount
};

BitInput LoadBits() { return BitInput{Inflate.BitBuffer, Inflate.BitCount}; }

void StoreBits(const BitInput& in) {
  Inflate.BitBuffer = in.Buffer;
  Inflate.BitCount = in.Count;
}

// Need n bits (n <= 16): requests bytes one at a time until the buffer holds n bits. A request
// past the member's data brings no byte; the slot's old value goes in and counts as 8 bits all
// the same. The first such request is the look-ahead complete data may need; a second one means
// the data ended early, and the member is abandoned: returns false.
bool NeedBits(BitInput& in, unsigned n) {
  while (in.Count < n) {
    if (NextArchiveByte(Inflate.ByteSlot) == ARCHIVE_DATA_ENDED && ++Inflate.BytesPastEnd > 1) return false;
    in.Buffer |= std::uint32_t(Inflate.ByteSlot) << in.Count;
    in.Count += 8;
  }
  return true;
}

void DropBits(BitInput& in, unsigned n) {
  in.Buffer >>= n;
  in.Count -= n;
}

// Reads an n-bit field: need, take the low n bits, drop them.
bool ReadBits(BitInput& in, unsigned n, unsigned& value) {
  if (!NeedBits(in, n)) return false;
  value = in.Buffer & kBitMask[n];
  DropBits(in, n);
  return true;
}

// Hands on the decoded bytes up to `end`, after those carried from the last wrap (which lie
// just before kHistory): every whole output block is written from the window; the rest is
// carried (Carried).
void HandOnBlocks(unsigned end) {
  const unsigned char* block = Inflate.Window + kHistory - Inflate.Carried;
  unsigned count = Inflate.Carried + (end - kHistory);
  for (; count >= kOutputBlockBytes; count -= kOutputBlockBytes, block += kOutputBlockBytes) WriteOutputBlock(block);
  Inflate.Carried = count;
}

// Puts the carried bytes, which end at `end`, into the output buffer (empty until now), for the
// engine to write.
void PassOnCarried(unsigned end) {
  std::uint32_t room;
  std::memcpy(OutputBufferSpace(room), Inflate.Window + end - Inflate.Carried, Inflate.Carried);
  CommitOutputBytes(Inflate.Carried);
  Inflate.Carried = 0;
}

// Writes the bytes decoded since the history into it, at their ring indexes; decoding goes on
// at ring index 0 (kHistory).
void KeepHistory(unsigned& position) {
  std::memcpy(Inflate.Window, Inflate.Window + kHistory, position - kHistory);
  position = kHistory;
}

// Puts one decoded byte into the window; when the ring wraps, its whole blocks are handed on.
void PutWindowByte(unsigned& position, unsigned char byte) {
  Inflate.Window[position++] = byte;
  if (position == kWindowEnd) {
    HandOnBlocks(kWindowEnd);
    KeepHistory(position);
  }
}

// Copies a match of `length` bytes from `distance` back, byte by byte upward, so that a distance
// shorter than the length repeats the last distance bytes.
void CopyMatch(unsigned& position, unsigned length, unsigned distance) {
  for (; length > 0; --length) PutWindowByte(position, Inflate.Window[position - distance]);
}

// Decodes one symbol of `table` (first-level width `width`) into `entry`, following links into
// sub-tables. Returns false on an invalid code, an empty table or exhausted input.
bool DecodeEntry(BitInput& in, const CodeTableEntry* table, unsigned width, const CodeTableEntry*& entry) {
  // A code without any used length has no table; no symbol can be decoded from it.
  if (table == nullptr) return false;
  if (!NeedBits(in, width)) return false;
  entry = table + (in.Buffer & kBitMask[width]);
  while (entry->Operation > CODE_OP_LINK_BASE) {
    if (entry->Operation == CODE_OP_INVALID) return false;
    const unsigned subWidth = entry->Operation - CODE_OP_LINK_BASE;
    DropBits(in, entry->Bits);
    if (!NeedBits(in, subWidth)) return false;
    entry = entry->SubTable + (in.Buffer & kBitMask[subWidth]);
  }
  DropBits(in, entry->Bits);
  return true;
}

// The state the symbol loop works on: the block's tables and the local bit and window state.
struct SymbolLoop {
  const CodeTableEntry* Literals;   // literal/length table
  const CodeTableEntry* Distances;  // distance table (null when the code is empty)
  unsigned LiteralWidth;            // its first-level width
  unsigned DistanceWidth;
  BitInput In;        // bit state
  unsigned Position;  // window position
};

enum class SymbolStep { Next, EndOfBlock, Failed };

// One symbol of the plain path: every byte through NextArchiveByte, every window byte checked
// for the window's end.
SymbolStep PlainSymbol(SymbolLoop& s) {
  const CodeTableEntry* entry;
  if (!DecodeEntry(s.In, s.Literals, s.LiteralWidth, entry)) return SymbolStep::Failed;
  if (entry->Operation == CODE_OP_LITERAL) {
    PutWindowByte(s.Position, static_cast<unsigned char>(entry->Value));
    return SymbolStep::Next;
  }
  if (entry->Operation == CODE_OP_END_OF_BLOCK) return SymbolStep::EndOfBlock;
  unsigned extra;
  if (!ReadBits(s.In, entry->Operation, extra)) return SymbolStep::Failed;
  const unsigned length = entry->Value + extra;
  if (!DecodeEntry(s.In, s.Distances, s.DistanceWidth, entry)) return SymbolStep::Failed;
  if (!ReadBits(s.In, entry->Operation, extra)) return SymbolStep::Failed;
  CopyMatch(s.Position, length, entry->Value + extra);
  return SymbolStep::Next;
}

// ---- The fast loop ----

// The longest match. The fast loop runs only while one fits before the window's end: between
// symbols the window position is always below kWindowEnd (the plain path hands a full window
// on as soon as it fills), so a symbol of the fast loop may not fill the window either.
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kFastWindowLimit = kWindowEnd - kMaxMatch;  // positions below it run fast

// The fast loop's bit buffer is a machine word. A refill tops it up with whole bytes to at least
// kRefillBits: 56 on a 64-bit machine, a whole symbol (at most 15 + 5 + 15 + 13 = 48 bits); 24
// on a 32-bit one, enough for a code and its extra bits (15 + 5, or a distance code of 15), so
// there a match refills before its distance code and before the distance's extra bits.
using BitWord = std::uintptr_t;
constexpr unsigned kWordBits = sizeof(BitWord) * 8;
// The index of the literal/length table's first level: the low kFastLiteralBits bits.
constexpr BitWord kFastLiteralMask = (BitWord(1) << kFastLiteralBits) - 1;
constexpr unsigned kRefillBits = kWordBits - 8;
constexpr bool kRefillPerField = kWordBits < 64;
// Input the fast loop keeps ahead of itself: one symbol's bytes (6) and a word's load.
constexpr std::uint32_t kFastInputMargin = 16;
// Plain input the fast loop keeps ahead of itself at the least (a symbol's bytes and a word's
// load, with room to spare, so the decoder rarely waits for a byte just decrypted).
constexpr std::ptrdiff_t kDecryptedAhead = 32;

inline BitWord LoadWord(const unsigned char* p) {
  BitWord v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = kWordBits == 64 ? BitWord(__builtin_bswap64(v)) : BitWord(__builtin_bswap32(std::uint32_t(v)));
#endif
  return v;
}

// Moves 8 bytes, read whole before written.
inline void MoveWord(unsigned char* to, const unsigned char* from) {
  unsigned char chunk[8];
  std::memcpy(chunk, from, 8);
  std::memcpy(to, chunk, 8);
}

// For a distance below 8: the smallest multiple of it that is 8 or more.
constexpr std::uint8_t kRepeatStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// A match of the fast loop: the same bytes as a copy byte by byte upward (so a distance shorter
// than the length repeats the last distance bytes), in words. Its source lies behind it in the
// window and the bytes after it are scratch, so the last word may run up to 15 bytes past the
// match's end. Returns the match's end.
[[gnu::always_inline]] inline unsigned char* CopyMatchFast(unsigned char* to, unsigned length, unsigned distance) {
  const unsigned char* from = to - distance;
  if (distance >= 8) {
    // Whole words from the start give the bytes of a copy byte by byte: the first two always.
    MoveWord(to, from);
    MoveWord(to + 8, from + 8);
    for (unsigned done = 16; done < length; done += 8) MoveWord(to + done, from + done);
  } else {
    // The first word byte by byte, then whole words from as many periods back as make a word.
    for (unsigned i = 0; i < 8; ++i) to[i] = from[i];
    const unsigned period = kRepeatStep[distance];
    for (unsigned done = 8; done < length; done += 8) MoveWord(to + done, to + done - period);
  }
  return to + length;
}

// The fast loop's input: a word of bits and the bytes they come from.
struct FastInput {
  BitWord Bits;               // the next bit of the stream at bit 0; above Count, the bits of
                              // the bytes from Next on (so a refill may OR them in again)
  unsigned Count;             // bits of Bits not consumed; on a 64-bit machine in its low 6
                              // bits only (DropEntry), read through CountOf
  const unsigned char* Next;  // the first byte not yet in Count
};

[[gnu::always_inline]] inline unsigned CountOf(const FastInput& in) {
  return kWordBits == 64 ? in.Count & (kWordBits - 1) : in.Count;
}

// Tops the bits up to at least kRefillBits with whole bytes. (Shifts take their count modulo
// the word's width, and 63 - count is its complement in 6 bits.)
[[gnu::always_inline]] inline void Refill(FastInput& in) {
  in.Bits |= LoadWord(in.Next) << CountOf(in);
  in.Next += (kWordBits == 64 ? (kWordBits - 1) & ~in.Count : kWordBits - 1 - in.Count) >> 3;
  in.Count |= kRefillBits;
}

// Drops n (below the word's width) bits.
[[gnu::always_inline]] inline void Drop(FastInput& in, std::uint8_t n) {
  in.Bits >>= n;
  in.Count -= n;
}

// Makes what follows wait for a drop before it: an empty statement that takes and gives the
// bits and their count, no instruction, so the compiler does the drop first.
[[gnu::always_inline]] inline void AfterDrop(FastInput& in) { asm("" : "+r"(in.Bits), "+r"(in.Count)); }

// The loop holds a FastEntry as one 32-bit word, Bits in its low byte, Operation in the next,
// Value in the high half, so that an entry takes one register (i686 has few).
using EntryWord = std::uint32_t;
[[gnu::always_inline]] inline std::uint8_t BitsOf(EntryWord e) { return static_cast<std::uint8_t>(e); }
[[gnu::always_inline]] inline std::uint8_t OperationOf(EntryWord e) { return static_cast<std::uint8_t>(e >> 8); }
[[gnu::always_inline]] inline unsigned ValueOf(EntryWord e) { return e >> 16; }
// Whether the entry's Operation is the flag `operation` (FAST_OP_LITERAL or _LINK; _SLOW of an
// entry that is neither). A 64-bit build tests the flag's bit in the word (no shift, no copy of
// the entry); a 32-bit one compares the Operation byte: each measured faster so.
[[gnu::always_inline]] inline bool Is(EntryWord e, std::uint8_t operation) {
  if (kWordBits == 64) return (e & EntryWord(operation) << 8) != 0;
  if (operation == FAST_OP_SLOW) return OperationOf(e) > FAST_OP_MAX_EXTRA;
  return OperationOf(e) == operation;
}

// Drops the bits of an entry's code (and extra bits). A 64-bit build takes the whole entry
// from the count: the bits below its 6 are those of the count less the entry's Bits (a borrow
// only goes up), which is all that shifts and CountOf look at, and it saves the extraction of
// Bits at every symbol.
[[gnu::always_inline]] inline void DropEntry(FastInput& in, EntryWord e) {
  in.Bits >>= BitsOf(e);
  in.Count -= kWordBits == 64 ? e : BitsOf(e);
}

[[gnu::always_inline]] inline EntryWord EntryAt(const FastEntry* table, BitWord index) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const FastEntry& entry = table[index];
  return entry.Bits | EntryWord(entry.Operation) << 8 | EntryWord(entry.Value) << 16;
#else
  static_assert(sizeof(FastEntry) == 4, "an entry is a word");
  EntryWord e;
  std::memcpy(&e, table + index, sizeof e);
  return e;
#endif
}

// The entry of the next code of a fast table with a first level of rootBits; its bits are not
// dropped yet.
[[gnu::always_inline]] inline EntryWord Lookup(const FastEntry* table, unsigned rootBits, BitWord bits) {
  const EntryWord entry = EntryAt(table, bits & ((BitWord(1) << rootBits) - 1));
  if (!Is(entry, FAST_OP_LINK)) return entry;
  return EntryAt(table, ValueOf(entry) + ((bits >> rootBits) & kBitMask[BitsOf(entry)]));
}

// Takes a length's or distance's code and extra bits: its base plus the extra bits.
[[gnu::always_inline]] inline unsigned TakeBaseAndExtra(FastInput& in, EntryWord entry) {
  const BitWord held = in.Bits;
  DropEntry(in, entry);
  const unsigned extra = OperationOf(entry);
  return ValueOf(entry) + static_cast<unsigned>((held >> (BitsOf(entry) - extra)) & kBitMask[extra]);
}

// The fast loop's inline form of DecryptPendingBytes: the pending decryption with its keys in
// registers, a byte at a time.
struct FastDecryption {
  unsigned char* Next;
  unsigned char* const End;
  ZipKeys Keys;
};

[[gnu::always_inline]] inline void DecryptOne(FastDecryption& d) {
  if (d.Next != d.End) {
    *d.Next = DecryptZipByte(d.Keys, *d.Next);
    ++d.Next;
  }
}

// Before a refill: a byte, and as many more as keep kDecryptedAhead plain bytes ahead of `next`.
[[gnu::always_inline]] inline void DecryptAhead(FastDecryption& d, const unsigned char* next) {
  DecryptOne(d);
  while (d.Next != d.End && d.Next - next < kDecryptedAhead) DecryptOne(d);
}

// Tops the bits up for the next symbol, decrypting ahead first.
template <bool decrypting>
[[gnu::always_inline]] inline void TopUp(FastInput& in, FastDecryption& d) {
  if (decrypting) DecryptAhead(d, in.Next);
  Refill(in);
}

// Tops the bits up for the next symbol and looks its code up.
template <bool decrypting>
[[gnu::always_inline]] inline EntryWord NextSymbol(FastInput& in, FastDecryption& d, const FastEntry* literals) {
  TopUp<decrypting>(in, d);
  return Lookup(literals, kFastLiteralBits, in.Bits);
}

// Leaves the fast loop with `left` bits not consumed: the last bits of those the plain path held
// at its start (`held`), followed by the bytes the loop took from `start` to `next`. Gives back
// the whole bytes among them, takes the others from the engine, and returns the bit state the
// plain path goes on with: the bits of a partly consumed byte, or the unconsumed part of `held`.
BitInput LeaveFastLoop(const BitInput& held, const unsigned char* start, const unsigned char* next, unsigned left) {
  const unsigned takenBits = 8 * static_cast<unsigned>(next - start);
  if (left >= takenBits) {
    const unsigned fromHeld = left - takenBits;
    return BitInput{held.Buffer >> (held.Count - fromHeld), fromHeld};
  }
  next -= left / 8;
  const unsigned partial = left % 8;
  Inflate.ByteSlot = next[-1];  // NextArchiveByte leaves the last byte in the slot
  TakeArchiveBytes(static_cast<std::uint32_t>(next - start));
  return BitInput{partial == 0 ? 0u : static_cast<std::uint32_t>(next[-1]) >> (8 - partial), partial};
}

// The fast loop: the plain path's steps over the part of the current refill that is already in
// the input buffer, without a request per byte. It runs while 16 bytes are buffered ahead and
// the window has room for the longest match, so no refill, no end of input and no window flush
// can happen inside.
//
// It reads ahead: the bit buffer is topped up for each symbol and its code looked up as the
// symbol before ends. On the way out it gives back every whole byte it has not consumed, so the
// engine has delivered exactly the bytes whose bits were used. The plain path may have asked for
// more by then (the look-ahead of a lookup), but every such look-ahead is needed again by a later
// lookup: a literal/length lookup reaches at least as far as any lookup or field before it, as
// long as the literal/length width is not below the distance width (sub-tables are never wider
// than their first level). The plain path then requests the given-back bytes again, in the same
// order, before the same refill. The one lookup with no later one is that of the block's end
// code; so is a failing symbol's. The fast loop leaves both symbols, undecoded, to the plain
// path, which makes exactly their requests. So the bytes, the requests, the refills, the byte
// slot and the final bit state are those of the plain path.
//
// `decrypting`: some of the refill is still to decrypt (an encrypted member). The loop then
// decrypts as it goes, about as many bytes per symbol as a symbol takes (a literal about one, a
// match about two), so that the decryption's serial chain runs beside the decoding of bytes
// decrypted earlier. The loop for a member without encryption does without these steps.
template <bool decrypting>
SETUP_FAST_LOOP SymbolStep FastSymbols(SymbolLoop& s) {
  const unsigned char* start;
  const std::uint32_t buffered = BufferedArchiveBytes(start);
  if (buffered < kFastInputMargin || s.Position >= kFastWindowLimit || s.LiteralWidth < s.DistanceWidth)
    return SymbolStep::Next;
  const unsigned char* const last = start + (buffered - kFastInputMargin);  // the last symbol start
  // The tables at their fixed address (Inflate.FastTables): on i686 a lookup then needs no
  // register for the table.
  const FastEntry* const literals = Inflate.FastTables.Literals();
  const FastEntry* const distances = Inflate.FastTables.Distances();
  unsigned char* const window = Inflate.Window;
  unsigned char* out = window + s.Position;
  unsigned char* const outLimit = window + kFastWindowLimit;
  FastInput in{s.In.Buffer, s.In.Count, start};
  PendingDecryption& pending = ArchiveDecryption();
  FastDecryption d{pending.Next, pending.End, pending.Keys};

  unsigned left;  // the bits not consumed when the loop ends
  EntryWord entry = NextSymbol<decrypting>(in, d, literals);
  for (;;) {
    if (in.Next > last || out >= outLimit) {
      left = CountOf(in);
      break;
    }
    if (Is(entry, FAST_OP_LITERAL)) {
      // (Spelled out: with DropEntry's own choice here GCC assigns the 32-bit loop's registers
      // less well.)
      if (kWordBits == 64)
        DropEntry(in, entry);
      else
        Drop(in, BitsOf(entry));
      *out++ = static_cast<unsigned char>(ValueOf(entry));
      // The following symbol's first-level entry is looked up in the bits left while they hold
      // its index: on a 64-bit machine always, at least 56 - 15 bits are left, and after a
      // second literal still 56 - 30; on a 32-bit one after all literals but those of 15 bits
      // (24 - 14). A literal among them is decoded at once, without a refill or loop test (the
      // window has room for 258 more bytes): up to two more on a 64-bit machine, one on a
      // 32-bit one. On a 64-bit machine any other entry but a link is the next symbol's: the
      // refill only adds bits above those of its index. (A 32-bit build looks it up again after
      // the refill: with one lookup less GCC keeps fewer of the loop's values in registers,
      // and the loop measured no faster.)
      EntryWord following = 0;
      bool known = false;  // `following` is the next symbol's entry
      if (kWordBits == 64 || CountOf(in) >= kFastLiteralBits) {
        following = EntryAt(literals, in.Bits & kFastLiteralMask);
        known = true;
        if (Is(following, FAST_OP_LITERAL)) {
          if (decrypting) DecryptOne(d);
          DropEntry(in, following);
          *out++ = static_cast<unsigned char>(ValueOf(following));
          known = false;
          if (kWordBits == 64) {
            following = EntryAt(literals, in.Bits & kFastLiteralMask);
            known = true;
            if (Is(following, FAST_OP_LITERAL)) {
              DropEntry(in, following);
              *out++ = static_cast<unsigned char>(ValueOf(following));
              known = false;
            }
          }
        }
      }
      if (kWordBits == 64 && known && !Is(following, FAST_OP_LINK)) {
        TopUp<decrypting>(in, d);
        entry = following;
      } else {
        entry = NextSymbol<decrypting>(in, d, literals);
      }
      continue;
    }
    if (Is(entry, FAST_OP_SLOW)) {  // end of block, or a code the plain path reports
      left = CountOf(in);
      break;
    }
    if (decrypting) DecryptOne(d);
    const unsigned length = TakeBaseAndExtra(in, entry);
    if (kRefillPerField) Refill(in);
    const EntryWord distance = Lookup(distances, kFastDistanceBits, in.Bits);
    if (Is(distance, FAST_OP_SLOW)) {  // the whole symbol goes to the plain path
      left = CountOf(in) + BitsOf(entry);
      break;
    }
    unsigned back;
    if (kRefillPerField) {
      // A distance's code and extra bits (up to 28) may not fit the refill of a 32-bit word.
      Drop(in, static_cast<std::uint8_t>(BitsOf(distance) - OperationOf(distance)));
      // Left to itself GCC computes the refill's shift first and keeps the drop's shift count
      // on the stack meanwhile (both need cl), in the path of the distance's extra bits.
      AfterDrop(in);
      Refill(in);
      back = ValueOf(distance) + static_cast<unsigned>(in.Bits & kBitMask[OperationOf(distance)]);
      Drop(in, OperationOf(distance));
    } else {
      back = TakeBaseAndExtra(in, distance);
    }
    // A 32-bit build refills and looks the next symbol's code up before the copy. A 64-bit one
    // refills after it, and looks the code up before it where the bits left hold its index
    // (nearly always): each measured faster so.
    if (kRefillPerField) {
      entry = NextSymbol<decrypting>(in, d, literals);
      out = CopyMatchFast(out, length, back);
    } else {
      const bool known = CountOf(in) >= kFastLiteralBits;
      const EntryWord following = EntryAt(literals, in.Bits & kFastLiteralMask);
      out = CopyMatchFast(out, length, back);
      if (known && !Is(following, FAST_OP_LINK)) {
        TopUp<decrypting>(in, d);
        entry = following;
      } else {
        entry = NextSymbol<decrypting>(in, d, literals);
      }
    }
  }

  pending.Next = d.Next;
  pending.Keys = d.Keys;
  s.In = LeaveFastLoop(s.In, start, in.Next, left);
  s.Position = static_cast<unsigned>(out - window);
  return SymbolStep::Next;
}

#ifdef __i386__
// The loop's two builds (SETUP_FAST_LOOP_SSE2).
template <bool decrypting>
[[gnu::noinline]] SymbolStep FastSymbolsPlain(SymbolLoop& s) {
  return FastSymbols<decrypting>(s);
}

template <bool decrypting>
[[gnu::noinline]] SETUP_FAST_LOOP_SSE2 SymbolStep FastSymbolsSse2(SymbolLoop& s) {
  return FastSymbols<decrypting>(s);
}

// Asks the processor (CPUID leaf 1, bit 26 of edx; __get_cpuid fails on one without CPUID or
// that leaf) and the operating system.
bool MayCopyWithSse2Here() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) d = 0;
  return (d & bit_SSE2) != 0 && PlatformSavesVectorRegisters();
}
#endif

// The fast loop for the current refill: with or without its decryption steps.
SymbolStep FastSymbolsOfRefill(SymbolLoop& s) {
  const PendingDecryption& pending = ArchiveDecryption();
  const bool decrypting = pending.Next != pending.End;
#ifdef __i386__
  if (InflateUseVectorCopies) return decrypting ? FastSymbolsSse2<true>(s) : FastSymbolsSse2<false>(s);
  return decrypting ? FastSymbolsPlain<true>(s) : FastSymbolsPlain<false>(s);
#else
  return decrypting ? FastSymbols<true>(s) : FastSymbols<false>(s);
#endif
}

// Decodes a compressed block's symbols up to its end-of-block code, through the fast loop where
// `fast` (the block's fast tables, FastTablesFor) is not null. 0, or 1 on bad data.
int DecodeSymbols(const CodeTableEntry* literals, const CodeTableEntry* distances, unsigned literalWidth,
                  unsigned distanceWidth, const FastCodeTables* fast) {
  SymbolLoop s{literals, distances, literalWidth, distanceWidth, LoadBits(), Inflate.WindowPosition};
  for (;;) {
    SymbolStep step = SymbolStep::Next;
    if (fast != nullptr) step = FastSymbolsOfRefill(s);
    if (step == SymbolStep::Next) step = PlainSymbol(s);
    if (step == SymbolStep::Failed) return INFLATE_BAD_DATA;
    if (step == SymbolStep::EndOfBlock) break;
  }
  StoreBits(s.In);
  Inflate.WindowPosition = s.Position;
  return INFLATE_OK;
}

// The fast loop's tables of a block's two codes (Inflate.FastTables), when the fast loop is on
// and the block has a literal/length table; null when they cannot be built, and the plain path
// then decodes the whole block, to the same result.
const FastCodeTables* FastTablesFor(const std::uint8_t* literalLengths, unsigned literalCount,
                                    const std::uint8_t* distanceLengths, unsigned distanceCount) {
  FastCodeTables& tables = Inflate.FastTables;
  if (!Inflate.UseFastLoop || Inflate.Tables.Literals == nullptr) return nullptr;
  if (!tables.Build(literalLengths, literalCount, distanceLengths, distanceCount)) return nullptr;
  return &tables;
}

// What a code that BuildCodeTable refused makes of the block: an incomplete code is bad data, an
// over-subscribed one a bad code.
int RefusedCodeResult(CodeTableResult result) {
  switch (result) {
    case CODE_TABLE_INCOMPLETE: return INFLATE_BAD_DATA;
    case CODE_TABLE_OVERSUBSCRIBED: return INFLATE_BAD_CODE;
    case CODE_TABLE_NO_MEMORY: return INFLATE_NO_MEMORY;
    case CODE_TABLE_COMPLETE: break;
  }
  return INFLATE_OK;
}

// Frees every table the block holds (BlockTables).
void ReleaseBlockTables() {
  BlockTables& tables = Inflate.Tables;
  ReleaseCodeTable(tables.LengthCode);
  ReleaseCodeTable(tables.Literals);
  ReleaseCodeTable(tables.Distances);
  tables.LengthCode = tables.Literals = tables.Distances = nullptr;
}

// Stored block: align to a byte, LEN and its complement NLEN, then LEN bytes as they come.
int DecodeStoredBlock() {
  BitInput in = LoadBits();
  DropBits(in, in.Count % 8);
  unsigned length, complement;
  if (!ReadBits(in, 16, length)) return INFLATE_BAD_DATA;
  if (!NeedBits(in, 16)) return INFLATE_BAD_DATA;
  complement = in.Buffer & 0xFFFF;
  if (length != (~complement & 0xFFFF)) return INFLATE_BAD_DATA;
  DropBits(in, 16);
  unsigned position = Inflate.WindowPosition;
  while (length > 0) {
    // Whole bytes still in the bit buffer go first; once it is empty each byte is exactly one
    // request, so the buffered part of the refill can be copied at once.
    if (in.Count == 0 && Inflate.UseFastLoop) {
      const unsigned char* next;
      std::uint32_t run = BufferedArchiveBytes(next);
      if (run > length) run = length;
      if (run > kWindowEnd - position) run = kWindowEnd - position;
      if (run > 1) {
        --run;  // the last byte of the run is taken the plain way, which also sets the slot
        std::memcpy(Inflate.Window + position, TakeArchiveBytes(run), run);
        position += run;
        length -= run;
        continue;
      }
    }
    unsigned byte;
    if (!ReadBits(in, 8, byte)) return INFLATE_BAD_DATA;
    PutWindowByte(position, static_cast<unsigned char>(byte));
    --length;
  }
  StoreBits(in);
  Inflate.WindowPosition = position;
  return INFLATE_OK;
}

// Fixed block: the code of RFC 1951, built for the block (and released after it by DecodeBlock).
int DecodeFixedBlock() {
  std::uint8_t lengths[288];
  for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::uint8_t distanceLengths[30];
  for (unsigned s = 0; s < 30; ++s) distanceLengths[s] = 5;
  BlockTables& tables = Inflate.Tables;
  unsigned literalWidth = 7, distanceWidth = 5;
  CodeTableResult result = BuildCodeTable(lengths, 288, 257, kLengthBase, kLengthExtra, tables.Literals, literalWidth);
  if (result != CODE_TABLE_COMPLETE) return RefusedCodeResult(result);
  // 30 of 32 five-bit codes: incomplete by nature; codes 30 and 31 decode as invalid.
  result = BuildCodeTable(distanceLengths, 30, 0, kDistanceBase, kDistanceExtra, tables.Distances, distanceWidth);
  if (result != CODE_TABLE_COMPLETE && result != CODE_TABLE_INCOMPLETE) return RefusedCodeResult(result);
  return DecodeSymbols(tables.Literals, tables.Distances, literalWidth, distanceWidth,
                       FastTablesFor(lengths, 288, distanceLengths, 30));
}

// Dynamic block: the code-length code, the code lengths, then the two codes of the block.
int DecodeDynamicBlock() {
  BitInput in = LoadBits();
  unsigned literalCount, distanceCount, lengthCount;
  if (!ReadBits(in, 5, literalCount) || !ReadBits(in, 5, distanceCount) || !ReadBits(in, 4, lengthCount))
    return INFLATE_BAD_DATA;
  literalCount += 257;
  distanceCount += 1;
  lengthCount += 4;
  if (literalCount > 286 || distanceCount > 30) return INFLATE_BAD_DATA;

  std::uint8_t lengths[286 + 30] = {};
  for (unsigned i = 0; i < lengthCount; ++i) {
    unsigned length;
    if (!ReadBits(in, 3, length)) return INFLATE_BAD_DATA;
    lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  BlockTables& tables = Inflate.Tables;
  unsigned lengthWidth = 7;
  CodeTableResult result = BuildCodeTable(lengths, 19, 19, nullptr, nullptr, tables.LengthCode, lengthWidth);
  if (result != CODE_TABLE_COMPLETE) return RefusedCodeResult(result);

  // The literal/length and distance lengths form one sequence: repeats may cross between them.
  const unsigned total = literalCount + distanceCount;
  std::memset(lengths, 0, sizeof lengths);
  unsigned previous = 0;
  for (unsigned i = 0; i < total;) {
    const CodeTableEntry* entry;
    if (!DecodeEntry(in, tables.LengthCode, lengthWidth, entry)) return INFLATE_BAD_DATA;
    const unsigned symbol = entry->Value;
    unsigned repeat, value;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    if (symbol == 16) {
      if (!ReadBits(in, 2, repeat)) return INFLATE_BAD_DATA;
      repeat += 3;
      value = previous;
    } else if (symbol == 17) {
      if (!ReadBits(in, 3, repeat)) return INFLATE_BAD_DATA;
      repeat += 3;
      value = previous = 0;
    } else {
      if (!ReadBits(in, 7, repeat)) return INFLATE_BAD_DATA;
      repeat += 11;
      value = previous = 0;
    }
    if (i + repeat > total) return INFLATE_BAD_DATA;
    while (repeat-- > 0) lengths[i++] = static_cast<std::uint8_t>(value);
  }
  ReleaseCodeTable(tables.LengthCode);  // no longer needed: the two codes' tables take its place
  tables.LengthCode = nullptr;
  StoreBits(in);

  unsigned literalWidth = kLiteralLookupBits, distanceWidth = kDistanceLookupBits;
  result = BuildCodeTable(lengths, literalCount, 257, kLengthBase, kLengthExtra, tables.Literals, literalWidth);
  if (result != CODE_TABLE_COMPLETE) return RefusedCodeResult(result);
  // An incomplete distance code is rejected, except one made of a single one-bit code (which
  // BuildCodeTable does not report).
  result = BuildCodeTable(lengths + literalCount, distanceCount, 0, kDistanceBase, kDistanceExtra, tables.Distances,
                          distanceWidth);
  if (result != CODE_TABLE_COMPLETE) return RefusedCodeResult(result);
  return DecodeSymbols(tables.Literals, tables.Distances, literalWidth, distanceWidth,
                       FastTablesFor(lengths, literalCount, lengths + literalCount, distanceCount));
}

// Block header: the last-block flag and the block type, then the block; whatever the block's
// result, the tables it built are released here.
int DecodeBlock(bool& last) {
  BitInput in = LoadBits();
  unsigned flag, type;
  if (!ReadBits(in, 1, flag) || !ReadBits(in, 2, type)) return INFLATE_BAD_DATA;
  StoreBits(in);
  last = flag != 0;
  int result = INFLATE_BAD_CODE;
  switch (type) {
    case 0: result = DecodeStoredBlock(); break;
    case 1: result = DecodeFixedBlock(); break;
    case 2: result = DecodeDynamicBlock(); break;
  }
  ReleaseBlockTables();
  return result;
}

}  // namespace

#ifdef __i386__
bool InflateUseVectorCopies = MayCopyWithSse2Here();
#else
bool InflateUseVectorCopies = false;
#endif

void InflateReleaseTables() { ReleaseBlockTables(); }

int InflateMember() {
  Inflate.Window = DecoderWindow();
  // Every member starts at ring index 0, over the ring the members before it left (zeros in a
  // fresh job's window).
  if (Inflate.WindowPosition > kHistory) KeepHistory(Inflate.WindowPosition);
  Inflate.WindowPosition = kHistory;
  Inflate.Carried = 0;  // the engine's output buffer is empty
  Inflate.BitBuffer = 0;
  Inflate.BitCount = 0;
  Inflate.BytesPastEnd = 0;
  bool last = false;
  do {
    const int result = DecodeBlock(last);
    if (result != INFLATE_OK) {
      PassOnCarried(kHistory);
      return result;
    }
  } while (!last);
  HandOnBlocks(Inflate.WindowPosition);
  PassOnCarried(Inflate.WindowPosition);
  return INFLATE_OK;
}
