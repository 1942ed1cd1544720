// Hand-made DEFLATE streams, written bit by bit, for every failure result and edge of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "setup/codec/inflate.h"
#include "setup/codec/inflate_fast_tables.h"
#include "setup/codec/inflate_tables.h"
#include "tests/host/codec/corpus.h"
#include "tests/host/codec/memory_io.h"

namespace {

// Writes DEFLATE fields: Bits() a field least significant bit first, Code() a prefix code most
// significant bit first (RFC 1951, 3.1.1).
struct BitWriter {
  Bytes Out;
  std::uint32_t Pending = 0;
  unsigned PendingBits = 0;
  BitWriter& Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      Pending |= ((value >> i) & 1u) << PendingBits;
      if (++PendingBits == 8) {
        Out.push_back(static_cast<unsigned char>(Pending));
        Pending = 0;
        PendingBits = 0;
      }
    }
    return *this;
  }
  BitWriter& Code(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bits((code >> i) & 1u, 1);
    return *this;
  }
  std::size_t Position() const { return Out.size() * 8 + PendingBits; }
  Bytes Done() {
    if (PendingBits > 0) Bits(0, 8 - PendingBits);
    return Out;
  }
};

// The canonical codes of `lengths` (RFC 1951, 3.2.2).
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[17] = {};
  for (int len : lengths) ++count[len];
  count[0] = 0;
  std::uint32_t next[17] = {}, code = 0;
  for (int bits = 1; bits <= 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// A code of `length` bits in arrival order: its first (most significant) bit becomes bit 0.
std::uint32_t ArrivalOrder(std::uint32_t code, unsigned length) {
  std::uint32_t bits = 0;
  for (unsigned i = 0; i < length; ++i) bits |= ((code >> (length - 1 - i)) & 1u) << i;
  return bits;
}

// A prefix code for writing symbols.
struct Code {
  std::vector<int> Lengths;
  std::vector<std::uint32_t> Codes;
  explicit Code(std::vector<int> lengths) : Lengths(std::move(lengths)), Codes(CanonicalCodes(Lengths)) {}
  void Put(BitWriter& w, int symbol) const { w.Code(Codes[symbol], Lengths[symbol]); }
};

std::vector<int> LengthsWith(std::size_t count, std::initializer_list<std::pair<int, int>> used) {
  std::vector<int> lengths(count, 0);
  for (auto [symbol, length] : used) lengths[symbol] = length;
  return lengths;
}

// The fixed literal/length code and the fixed distance code.
const Code& FixedLiterals() {
  static const Code code([] {
    std::vector<int> l(288);
    for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
  }());
  return code;
}
const Code& FixedDistances() {
  static const Code code(std::vector<int>(32, 5));
  return code;
}

// The code-length code these tests send: symbols 0-12 and the repeats 16, 17, 18, four bits each
// (a complete code of 16 codes).
const Code& LengthCode() {
  static const Code code([] {
    std::vector<int> l(19, 0);
    for (int s = 0; s <= 12; ++s) l[s] = 4;
    l[16] = l[17] = l[18] = 4;
    return l;
  }());
  return code;
}

// Dynamic block header fields: final flag, type 2, HLIT, HDIST, HCLEN, then the code-length
// code's lengths in the sending order (all 19, unless `lengthCount` says fewer).
void DynamicHeader(BitWriter& w, bool final, unsigned literals, unsigned distances,
                   const std::vector<int>& lengthLengths, unsigned lengthCount = 19) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Bits(final, 1).Bits(2, 2);
  w.Bits(literals - 257, 5).Bits(distances - 1, 5).Bits(lengthCount - 4, 4);
  for (unsigned i = 0; i < lengthCount; ++i) w.Bits(lengthLengths[order[i]], 3);
}

// A whole dynamic header: the lengths of both codes sent one code-length symbol each.
void DynamicBlock(BitWriter& w, const std::vector<int>& literals, const std::vector<int>& distances) {
  DynamicHeader(w, true, static_cast<unsigned>(literals.size()), static_cast<unsigned>(distances.size()),
                LengthCode().Lengths);
  for (int len : literals) LengthCode().Put(w, len);
  for (int len : distances) LengthCode().Put(w, len);
}

struct CraftedCase {
  const char* Name;               // what the stream holds
  std::function<Bytes()> Stream;  // the stream, field by field
  int Result;                     // InflateMember's result
  std::string Output;             // the bytes handed to the output buffer (none on a failure)
  std::uint64_t PastEnd;          // requests answered with no byte
};

const std::vector<CraftedCase>& Cases() {
  static const std::vector<CraftedCase> cases = {
      {"stored block of length 0 then a fixed block",
       [] {
         BitWriter w;
         w.Bits(0, 1).Bits(0, 2).Done();  // not final, stored; align
         w.Bits(0, 16).Bits(0xFFFF, 16);  // LEN 0, NLEN
         w.Bits(1, 1).Bits(1, 2);         // final, fixed
         FixedLiterals().Put(w, 'A');
         FixedLiterals().Put(w, 256);  // end of block
         return w.Done();
       },
       INFLATE_OK, "A", 0},
      {"stored block whose NLEN is not the complement of LEN",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(0, 2).Done();
         return w.Bits(5, 16).Bits(5, 16).Bits('x', 8).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"block type 3", [] { return BitWriter().Bits(1, 1).Bits(3, 2).Done(); }, INFLATE_BAD_CODE, "", 0},
      {"fixed literal/length symbol 286",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLiterals().Put(w, 286);
         return w.Bits(0, 16).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"fixed literal/length symbol 287",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLiterals().Put(w, 287);
         return w.Bits(0, 16).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"fixed distance code 30",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLiterals().Put(w, 'A');
         FixedLiterals().Put(w, 257);  // length 3
         FixedDistances().Put(w, 30);
         return w.Bits(0, 24).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"fixed distance code 31",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLiterals().Put(w, 'A');
         FixedLiterals().Put(w, 257);
         FixedDistances().Put(w, 31);
         return w.Bits(0, 24).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"distance before the first byte of the job's first member reads zeros",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         FixedLiterals().Put(w, 'A');
         FixedLiterals().Put(w, 257);  // length 3
         FixedDistances().Put(w, 13);  // distance 97 + 3 extra bits
         w.Bits(3, 6);                 // 100
         FixedLiterals().Put(w, 256);
         return w.Done();
       },
       INFLATE_OK, std::string("A\0\0\0", 4), 0},
      {"dynamic block with HLIT 30 (287 literal/length codes)",
       [] {
         BitWriter w;
         DynamicHeader(w, true, 287, 1, LengthCode().Lengths);
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"dynamic block with HDIST 30 (31 distance codes)",
       [] {
         BitWriter w;
         DynamicHeader(w, true, 257, 31, LengthCode().Lengths);
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"repeat code 18 running past the code lengths",
       [] {
         BitWriter w;
         DynamicHeader(w, true, 257, 1, LengthCode().Lengths);
         LengthCode().Put(w, 18);
         w.Bits(127, 7);  // 138 zeros
         LengthCode().Put(w, 18);
         w.Bits(127, 7);  // 138 more: 276 > 258
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"code 16 first repeats length 0; a repeat crosses into the distance lengths",
       [] {
         // Literal/length: 'A' 1 bit, 255 and 256 2 bits. Distance: 0 and 1 2 bits, 2 1 bit.
         BitWriter w;
         DynamicHeader(w, true, 257, 3, LengthCode().Lengths);
         const Code& cl = LengthCode();
         cl.Put(w, 16), w.Bits(0, 2);    // 3 x previous (0 at the start): 0-2
         cl.Put(w, 18), w.Bits(51, 7);   // 62 zeros: 3-64
         cl.Put(w, 1);                   // 'A'
         cl.Put(w, 18), w.Bits(127, 7);  // 138 zeros: 66-203
         cl.Put(w, 18), w.Bits(40, 7);   // 51 zeros: 204-254
         cl.Put(w, 2);                   // 255
         cl.Put(w, 16), w.Bits(0, 2);    // 3 x 2: 256, distance 0, distance 1
         cl.Put(w, 1);                   // distance 2
         const Code lit(LengthsWith(257, {{'A', 1}, {255, 2}, {256, 2}}));
         lit.Put(w, 'A'), lit.Put(w, 'A'), lit.Put(w, 255), lit.Put(w, 256);
         return w.Done();
       },
       INFLATE_OK, "AA\xff", 0},
      {"over-subscribed code-length code",
       [] {
         BitWriter w;
         std::vector<int> cl(19, 0);
         cl[0] = cl[1] = cl[2] = 1;
         DynamicHeader(w, true, 257, 1, cl);
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_CODE, "", 0},
      {"over-subscribed literal/length code",
       [] {
         BitWriter w;
         DynamicBlock(w, LengthsWith(257, {{'A', 1}, {'B', 1}, {256, 1}}), {1});
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_CODE, "", 0},
      {"incomplete literal/length code",
       [] {
         BitWriter w;
         DynamicBlock(w, LengthsWith(257, {{'A', 2}, {256, 2}}), {1});
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"incomplete distance code of two 2-bit codes",
       [] {
         BitWriter w;
         DynamicBlock(w, LengthsWith(257, {{'A', 1}, {256, 1}}), {2, 2});
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"distance code of one 1-bit code is accepted",
       [] {
         BitWriter w;
         const auto lengths = LengthsWith(258, {{'A', 2}, {256, 2}, {257, 1}});
         DynamicBlock(w, lengths, {1});
         const Code lit(lengths);
         lit.Put(w, 'A'), lit.Put(w, 257), w.Code(0, 1);  // length 3, distance 1
         lit.Put(w, 256);
         return w.Done();
       },
       INFLATE_OK, "AAAA", 0},
      {"the missing code of a one-code distance code is invalid",
       [] {
         BitWriter w;
         const auto lengths = LengthsWith(258, {{'A', 2}, {256, 2}, {257, 1}});
         DynamicBlock(w, lengths, {1});
         const Code lit(lengths);
         lit.Put(w, 'A'), lit.Put(w, 257), w.Code(1, 1);  // the unused distance code
         lit.Put(w, 256);
         return w.Bits(0, 16).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"empty code-length code (every length 0)",
       [] {
         BitWriter w;
         DynamicHeader(w, true, 257, 1, std::vector<int>(19, 0), 4);
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"empty literal/length code",
       [] {
         BitWriter w;
         DynamicBlock(w, std::vector<int>(257, 0), {1});
         return w.Bits(0, 32).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"empty distance code in a block of literals only",
       [] {
         BitWriter w;
         const auto lengths = LengthsWith(257, {{'A', 1}, {256, 1}});
         DynamicBlock(w, lengths, {0});
         const Code lit(lengths);
         lit.Put(w, 'A'), lit.Put(w, 256);
         return w.Done();
       },
       INFLATE_OK, "A", 0},
      {"empty distance code and a length symbol",
       [] {
         BitWriter w;
         const auto lengths = LengthsWith(258, {{'A', 2}, {256, 2}, {257, 1}});
         DynamicBlock(w, lengths, {0});
         const Code lit(lengths);
         lit.Put(w, 'A'), lit.Put(w, 257), lit.Put(w, 256);
         return w.Bits(0, 16).Done();
       },
       INFLATE_BAD_DATA, "", 0},
      {"a 258-byte match that fills the window exactly, then a literal and another match",
       [] {
         // 32510 literals, then length 258 (symbol 285) at distance 1: the match's last byte is
         // the window's last. The window must be flushed before the literal after it.
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         for (int i = 0; i < 32510; ++i) FixedLiterals().Put(w, 'A');
         FixedLiterals().Put(w, 285), FixedDistances().Put(w, 0);
         FixedLiterals().Put(w, 'B');
         FixedLiterals().Put(w, 285), FixedDistances().Put(w, 0);
         FixedLiterals().Put(w, 256);
         return w.Done();
       },
       INFLATE_OK, std::string(32768, 'A') + std::string(259, 'B'), 0},
      {"data ending inside the final block stops at the second request past the end",
       [] {
         BitWriter w;
         w.Bits(1, 1).Bits(1, 2);
         for (int i = 0; i < 4; ++i) FixedLiterals().Put(w, 'A');
         Bytes all = w.Done();
         return Bytes(all.begin(), all.begin() + 2);  // cut after 16 bits
       },
       INFLATE_BAD_DATA, "", 2},
      {"end of block in the last bit: the last lookup asks for one byte past the end",
       [] {
         // Literal/length: 256 1 bit, 'A' 2 bits, 'B' and 'C' 3 bits; lookup width 3.
         const auto lengths = LengthsWith(257, {{256, 1}, {'A', 2}, {'B', 3}, {'C', 3}});
         BitWriter w;
         DynamicBlock(w, lengths, {0});
         const Code lit(lengths);
         // Literals until the end-of-block bit is the last bit of a byte (for this header: 'B',
         // then 'A').
         while (w.Position() % 8 != 7) lit.Put(w, w.Position() % 2 == 0 ? 'B' : 'A');
         lit.Put(w, 256);
         EXPECT_EQ(w.PendingBits, 0u);
         return w.Done();
       },
       INFLATE_OK, "BA", 1},
  };
  return cases;
}

TEST(CodecInflateCrafted, EachCaseGivesItsResult) {
  // The fast loop's build with the vector registers' match copies where the processor runs it.
  struct Way {
    const char* Name;
    bool Fast, VectorCopies;
  };
  const bool canCopyWithVectors = InflateUseVectorCopies;
  for (const Way& way : {Way{" (fast loop)", true, false}, Way{" (fast loop, vector copies)", true, true},
                         Way{" (plain path)", false, false}}) {
    if (way.VectorCopies && !canCopyWithVectors) continue;
    for (const CraftedCase& c : Cases()) {
      SCOPED_TRACE(std::string(c.Name) + way.Name);
      const bool saved = Inflate.UseFastLoop;
      Inflate.UseFastLoop = way.Fast;
      InflateUseVectorCopies = way.VectorCopies;
      BeginMemoryJob();
      const Bytes stream = c.Stream();
      const int result = InflateMemory(stream);
      Inflate.UseFastLoop = saved;
      InflateUseVectorCopies = canCopyWithVectors;
      EXPECT_EQ(result, c.Result);
      EXPECT_EQ(Streams.RequestsPastEnd, c.PastEnd);
      EXPECT_EQ(std::string(Streams.Output.begin(), Streams.Output.end()), c.Output);
    }
  }
}

// A member of exactly 32768 bytes: one full window mid-stream, nothing at the end; the output
// reaches the engine in a full block of 28672 and the rest.
TEST(CodecInflateCrafted, MemberOfExactlyOneWindow) {
  const Bytes plain = SampleBinary(32768, 5);
  BeginMemoryJob();
  ASSERT_EQ(InflateMemory(ZlibDeflate(plain, 9, 0)), INFLATE_OK);
  EXPECT_EQ(Streams.Output, plain);
  EXPECT_EQ(Streams.Writes, (std::vector<std::uint32_t>{28672, 4096}));
}

// Table allocation failures: result 3, the message on standard error, nothing leaked (the leak
// checker of the sanitizer build fails the program otherwise).
int allocationsLeft = 0;
void* FailingAllocate(std::size_t bytes) { return allocationsLeft-- > 0 ? std::malloc(bytes) : nullptr; }

TEST(CodecInflateCrafted, OutOfMemoryWhileBuildingTables) {
  // Fixed literal/length tables have sub-tables, so a failure can hit the first level or a
  // later table of the chain; the distance table is the last allocation. A dynamic block builds
  // three codes (code lengths, literals and lengths, distances), each its list of codes first.
  BitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  FixedLiterals().Put(w, 'A');
  FixedLiterals().Put(w, 256);
  const Bytes dynamic = ZlibDeflate(SampleText(3000, 1), 9, 0);
  struct Case {
    const char* Name;
    Bytes Stream;
    int Allocations;  // at least this many before the stream decodes
  };
  const Case cases[] = {{"fixed", w.Done(), 3}, {"dynamic", dynamic, 6}};
  void* (*saved)(std::size_t) = CodeTableAllocate;
  for (const Case& c : cases) {
    for (int okBefore = 0;; ++okBefore) {
      SCOPED_TRACE(std::string(c.Name) + ", allocations before the failure: " + std::to_string(okBefore));
      allocationsLeft = okBefore;
      CodeTableAllocate = FailingAllocate;
      testing::internal::CaptureStderr();
      BeginMemoryJob();
      const int result = InflateMemory(c.Stream);
      const std::string err = testing::internal::GetCapturedStderr();
      CodeTableAllocate = saved;
      if (result == INFLATE_OK) {
        EXPECT_GE(okBefore, c.Allocations);
        break;
      }
      EXPECT_EQ(result, INFLATE_NO_MEMORY);
      EXPECT_EQ(err, "\n*** inflate out of memory *** ");
    }
  }
}

// The chain of tables of one code, released at the end of the test's scope.
class CodeTableHandle {
 public:
  CodeTableHandle() = default;
  ~CodeTableHandle() { ReleaseCodeTable(table_); }
  CodeTableHandle(const CodeTableHandle&) = delete;
  CodeTableHandle& operator=(const CodeTableHandle&) = delete;
  CodeTableEntry*& Table() { return table_; }
  const CodeTableEntry* Get() const { return table_; }

 private:
  CodeTableEntry* table_ = nullptr;
};

// Table shapes: first-level widths are bounded by the used lengths; longer codes hang in
// sub-tables whose entries consume the remaining bits.
TEST(CodecInflateCrafted, BuildCodeTableBoundsWidthsAndChainsSubTables) {
  std::uint8_t lengths[288];
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  CodeTableHandle fixed;
  unsigned width = 9;
  ASSERT_EQ(BuildCodeTable(lengths, 288, 257, kLengthBase, kLengthExtra, fixed.Table(), width), CODE_TABLE_COMPLETE);
  EXPECT_EQ(width, 9u);
  width = 7;
  CodeTableHandle fixed7;
  ASSERT_EQ(BuildCodeTable(lengths, 288, 257, kLengthBase, kLengthExtra, fixed7.Table(), width), CODE_TABLE_COMPLETE);
  EXPECT_EQ(width, 7u);
  // 'A' (65) is the 8-bit code 0x30 + 65 = 01110001. Its first seven bits in arrival order index
  // the root: 0b0001110. Only the 8-bit codes of 64 and 65 share them: a 1-bit sub-table.
  const CodeTableEntry& link = fixed7.Get()[0b0001110];
  EXPECT_EQ(link.Operation, CODE_OP_LINK_BASE + 1);
  EXPECT_EQ(link.Bits, 7);
  EXPECT_EQ(link.SubTable[1].Operation, CODE_OP_LITERAL);
  EXPECT_EQ(link.SubTable[1].Value, 65);
  EXPECT_EQ(link.SubTable[1].Bits, 1);
  EXPECT_EQ(link.SubTable[0].Value, 64);

  std::uint8_t two[2] = {3, 3};
  CodeTableHandle small;
  width = 9;
  EXPECT_EQ(BuildCodeTable(two, 2, 0, kDistanceBase, kDistanceExtra, small.Table(), width), CODE_TABLE_INCOMPLETE);
  EXPECT_EQ(width, 3u);
  std::uint8_t none[4] = {};
  CodeTableHandle empty;
  width = 6;
  EXPECT_EQ(BuildCodeTable(none, 4, 0, kDistanceBase, kDistanceExtra, empty.Table(), width), CODE_TABLE_COMPLETE);
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(empty.Get(), nullptr);
}

// The whole chain of tables of a code against a decoder of the canonical code: every entry of
// every table must say what the bits it stands for decode to (the code ending in them, or a link
// to the table of the codes continuing them), the chain must run in the order the tables are
// met in canonical order, and a build allocates its list of codes, then each table of the chain
// in turn.
struct ReferenceCode {
  unsigned Length;
  std::uint32_t Bits;    // in arrival order: the code's first bit is bit 0
  CodeTableEntry Entry;  // what a table entry that ends this code holds, but for its bits
};

struct ReferenceTable {
  std::size_t FirstCode;  // canonical position of its first code
  unsigned Depth;
  const CodeTableEntry* Table;
  unsigned Width;
};

struct ReferenceDecoder {
  std::vector<ReferenceCode> Codes;  // canonical order, then the missing codes
  unsigned RootWidth;
  std::vector<ReferenceTable> Tables;

  // Checks the table of the codes that begin with the `skip` bits of `prefix`, then its
  // sub-tables; false at the first wrong entry.
  bool Check(const CodeTableEntry* table, unsigned skip, unsigned width, std::uint32_t prefix, unsigned depth) {
    std::size_t firstCode = Codes.size();
    for (std::uint32_t index = 0; index < (1u << width); ++index) {
      const std::uint32_t bits = prefix | (index << skip);
      const unsigned known = skip + width;
      std::vector<std::size_t> matches;
      for (std::size_t c = 0; c < Codes.size(); ++c) {
        const std::uint32_t mask = (1u << std::min(Codes[c].Length, known)) - 1;
        if (((Codes[c].Bits ^ bits) & mask) == 0) matches.push_back(c);
      }
      const CodeTableEntry& got = table[index];
      SCOPED_TRACE("table at depth " + std::to_string(depth) + ", index " + std::to_string(index));
      if (matches.empty()) {
        ADD_FAILURE() << "no code matches";
        return false;
      }
      firstCode = std::min(firstCode, matches[0]);
      const ReferenceCode& code = Codes[matches[0]];
      if (code.Length <= known) {
        EXPECT_EQ(matches.size(), 1u);
        if (got.Operation != code.Entry.Operation || got.Bits != code.Length - skip || got.Value != code.Entry.Value ||
            got.SubTable != nullptr) {
          ADD_FAILURE() << "entry " << int(got.Operation) << "/" << int(got.Bits) << "/" << got.Value << ", expected "
                        << int(code.Entry.Operation) << "/" << code.Length - skip << "/" << code.Entry.Value;
          return false;
        }
        continue;
      }
      unsigned longest = 0;
      for (std::size_t c : matches) longest = std::max(longest, Codes[c].Length);
      const unsigned subWidth = std::min(RootWidth, longest - known);
      if (got.Operation != CODE_OP_LINK_BASE + subWidth || got.Bits != width || got.SubTable == nullptr) {
        ADD_FAILURE() << "link " << int(got.Operation) << "/" << int(got.Bits) << ", expected "
                      << CODE_OP_LINK_BASE + subWidth << "/" << width;
        return false;
      }
      if (!Check(got.SubTable, known, subWidth, bits, depth + 1)) return false;
    }
    Tables.push_back({firstCode, depth, table, width});
    return true;
  }
};

// The reference codes of `lengths` (canonical codes of RFC 1951, 3.2.2, then the codes left
// free at the longest length) with their entries.
ReferenceDecoder ReferenceFor(const std::vector<int>& lengths, unsigned plainCount, const std::uint16_t* base,
                              const std::uint8_t* extra, unsigned rootWidth) {
  const std::vector<std::uint32_t> canonical = CanonicalCodes(lengths);
  ReferenceDecoder ref{{}, rootWidth, {}};
  unsigned longest = 0;
  for (int len = 1; len <= 16; ++len)
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != len) continue;
      CodeTableEntry entry{};
      entry.Value = static_cast<std::uint16_t>(s);
      if (s < plainCount) {
        entry.Operation = s < 256 ? CODE_OP_LITERAL : CODE_OP_END_OF_BLOCK;
      } else {
        entry.Operation = extra[s - plainCount];
        entry.Value = base[s - plainCount];
      }
      ref.Codes.push_back({unsigned(len), ArrivalOrder(canonical[s], len), entry});
      longest = len;
    }
  // Missing codes: invalid, with the value of the code before them.
  CodeTableEntry missing{CODE_OP_INVALID, 0, ref.Codes.back().Entry.Value, nullptr};
  std::uint32_t lastCode = 0;
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] == int(longest)) lastCode = std::max(lastCode, canonical[s]);
  for (std::uint32_t code = lastCode + 1; code < (1u << longest); ++code)
    ref.Codes.push_back({longest, ArrivalOrder(code, longest), missing});
  return ref;
}

std::vector<std::size_t> allocationSizes;
void* LogAllocation(std::size_t bytes) {
  allocationSizes.push_back(bytes);
  return std::malloc(bytes);
}

// Lengths in runs of (count, length), the used ones spread over `count` symbols by a step prime
// to it, so that codes of every length fall on literals, the end of block and lengths alike.
std::vector<int> SpreadLengths(std::size_t count, std::size_t step, std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> lengths(count, 0);
  std::size_t n = 0;
  for (auto [repeat, length] : runs)
    for (int r = 0; r < repeat; ++r) lengths[(n++ * step) % count] = length;
  return lengths;
}

// A complete literal/length code of 6, 8 and 10 to 15 bits.
std::vector<int> LongCodeLengths() {
  return SpreadLengths(286, 97, {{60, 6}, {12, 8}, {8, 10}, {8, 11}, {8, 12}, {8, 13}, {8, 14}, {16, 15}});
}

// An incomplete distance code: one code of each length 1 to 15, one free code of 15 bits.
std::vector<int> OneCodeOfEachLength() {
  std::vector<int> lengths(30, 0);
  for (int len = 1; len <= 15; ++len) lengths[(len * 7) % 30] = len;
  return lengths;
}

TEST(CodecInflateCrafted, BuildCodeTableLaysOutEveryEntryOfTheChain) {
  const std::vector<int>& fixed = FixedLiterals().Lengths;
  // With a first level of 9 the long codes hang under eight prefixes in sub-tables of 1, 2, 3 and
  // 6 bits, with a first level of 6 in three levels.
  const std::vector<int> longCodes = LongCodeLengths();
  const std::vector<int> chain = OneCodeOfEachLength();
  struct Case {
    const char* Name;
    std::vector<int> Lengths;
    unsigned PlainCount;
    bool Distances;  // the distance tables, else the length tables
    unsigned RequestedWidth, Width;
    CodeTableResult Result;
  };
  const Case cases[] = {
      {"fixed literal/length code, first level 7", fixed, 257, false, 7, 7, CODE_TABLE_COMPLETE},
      {"fixed literal/length code, first level 9", fixed, 257, false, 9, 9, CODE_TABLE_COMPLETE},
      {"fixed distance code", std::vector<int>(30, 5), 0, true, 5, 5, CODE_TABLE_INCOMPLETE},
      {"literal/length code of 6 to 15 bits", longCodes, 257, false, 9, 9, CODE_TABLE_COMPLETE},
      {"the same, first level raised to the shortest length", longCodes, 257, false, 3, 6, CODE_TABLE_COMPLETE},
      {"incomplete distance code of 1 to 15 bits", chain, 0, true, 6, 6, CODE_TABLE_INCOMPLETE},
      {"incomplete code-length code", LengthsWith(19, {{0, 2}, {8, 2}, {16, 3}}), 19, false, 7, 3,
       CODE_TABLE_INCOMPLETE},
      {"one distance code of one bit", LengthsWith(2, {{1, 1}}), 0, true, 6, 1, CODE_TABLE_COMPLETE},
  };
  void* (*saved)(std::size_t) = CodeTableAllocate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::uint16_t* base = c.Distances ? kDistanceBase : kLengthBase;
    const std::uint8_t* extra = c.Distances ? kDistanceExtra : kLengthExtra;
    std::vector<std::uint8_t> lengths(c.Lengths.begin(), c.Lengths.end());
    CodeTableHandle built;
    unsigned width = c.RequestedWidth;
    allocationSizes.clear();
    CodeTableAllocate = LogAllocation;
    const CodeTableResult result =
        BuildCodeTable(lengths.data(), unsigned(lengths.size()), c.PlainCount, base, extra, built.Table(), width);
    CodeTableAllocate = saved;
    ASSERT_EQ(result, c.Result);
    ASSERT_EQ(width, c.Width);
    ReferenceDecoder ref = ReferenceFor(c.Lengths, c.PlainCount, base, extra, width);
    if (!ref.Check(built.Get(), 0, width, 0, 0)) continue;
    std::sort(ref.Tables.begin(), ref.Tables.end(), [](const ReferenceTable& a, const ReferenceTable& b) {
      return a.FirstCode != b.FirstCode ? a.FirstCode < b.FirstCode : a.Depth < b.Depth;
    });
    ASSERT_EQ(allocationSizes.size(), ref.Tables.size() + 1);
    const CodeTableEntry* front = built.Get() - 1;
    for (std::size_t t = 0; t < ref.Tables.size(); ++t) {
      ASSERT_NE(front, nullptr);
      EXPECT_EQ(front + 1, ref.Tables[t].Table) << "table " << t << " of the chain";
      EXPECT_EQ(allocationSizes[t + 1], ((std::size_t(1) << ref.Tables[t].Width) + 1) * sizeof(CodeTableEntry));
      front = front->SubTable;
    }
    EXPECT_EQ(front, nullptr);
  }
  // Over-subscribed: nothing allocated.
  const std::uint8_t three[3] = {1, 1, 1};
  CodeTableHandle none;
  unsigned width = 6;
  allocationSizes.clear();
  CodeTableAllocate = LogAllocation;
  EXPECT_EQ(BuildCodeTable(three, 3, 0, kDistanceBase, kDistanceExtra, none.Table(), width), CODE_TABLE_OVERSUBSCRIBED);
  CodeTableAllocate = saved;
  EXPECT_TRUE(allocationSizes.empty());
  EXPECT_EQ(none.Get(), nullptr);
}

// The fast loop's tables against the canonical codes, index by index: an index whose bits begin
// a code of at most the first level's width holds that code's entry (the code's bits, and of a
// length or distance also its extra bits, its base and extra-bit count; a literal; the end of
// block and the unusable length symbols slow), one whose bits begin longer codes links to their
// sub-table (as wide as the longest of them less the first level's width; the sub-tables follow
// the first level in order of first-level index), and one that begins no code is slow.
struct FastCodeExpectation {
  unsigned Length;
  std::uint32_t Bits;  // in arrival order
  FastEntry Entry;
};

std::vector<FastCodeExpectation> FastExpectations(const std::vector<int>& lengths, bool distances) {
  const std::vector<std::uint32_t> canonical = CanonicalCodes(lengths);
  std::vector<FastCodeExpectation> codes;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const auto len = static_cast<std::uint8_t>(lengths[s]);
    if (len == 0) continue;
    FastEntry entry{len, FAST_OP_LITERAL, static_cast<std::uint16_t>(s)};
    const std::size_t lengthSymbol = s - 257;
    if (distances)
      entry = {static_cast<std::uint8_t>(len + kDistanceExtra[s]), kDistanceExtra[s], kDistanceBase[s]};
    else if (s == 256)
      entry.Operation = FAST_OP_SLOW;
    else if (s > 256 && kLengthExtra[lengthSymbol] > FAST_OP_MAX_EXTRA)
      entry = {len, FAST_OP_SLOW, 0};
    else if (s > 256)
      entry = {static_cast<std::uint8_t>(len + kLengthExtra[lengthSymbol]), kLengthExtra[lengthSymbol],
               kLengthBase[lengthSymbol]};
    codes.push_back({unsigned(len), ArrivalOrder(canonical[s], len), entry});
  }
  return codes;
}

// The entry of an index standing for the `known` first bits `bits`.
FastEntry FastEntryAt(const std::vector<FastCodeExpectation>& codes, std::uint32_t bits, unsigned known) {
  for (const FastCodeExpectation& code : codes)
    if (code.Length <= known && ((code.Bits ^ bits) & ((1u << code.Length) - 1)) == 0) return code.Entry;
  return {0, FAST_OP_SLOW, 0};
}

bool SameFastEntry(const FastEntry& got, const FastEntry& expected, const std::string& where) {
  if (got.Bits == expected.Bits && got.Operation == expected.Operation && got.Value == expected.Value) return true;
  ADD_FAILURE() << where << ": " << int(got.Bits) << "/" << int(got.Operation) << "/" << got.Value << ", expected "
                << int(expected.Bits) << "/" << int(expected.Operation) << "/" << expected.Value;
  return false;
}

// Checks the table of `rootBits` at `table`; returns its size in entries, 0 at the first wrong one.
std::size_t CheckFastTable(const char* name, const std::vector<FastCodeExpectation>& codes, unsigned rootBits,
                           const FastEntry* table) {
  std::size_t next = std::size_t(1) << rootBits;  // where the next sub-table begins
  for (std::uint32_t index = 0; index < (1u << rootBits); ++index) {
    const std::string where = std::string(name) + ", index " + std::to_string(index);
    unsigned longest = 0;
    for (const FastCodeExpectation& code : codes)
      if (code.Length > rootBits && (code.Bits & ((1u << rootBits) - 1)) == index)
        longest = std::max(longest, code.Length);
    if (longest == 0) {
      if (!SameFastEntry(table[index], FastEntryAt(codes, index, rootBits), where)) return 0;
      continue;
    }
    const unsigned width = longest - rootBits;
    if (!SameFastEntry(table[index], {std::uint8_t(width), FAST_OP_LINK, std::uint16_t(next)}, where)) return 0;
    for (std::uint32_t sub = 0; sub < (1u << width); ++sub)
      if (!SameFastEntry(table[next + sub], FastEntryAt(codes, index | (sub << rootBits), longest),
                         where + ", sub-table index " + std::to_string(sub)))
        return 0;
    next += std::size_t(1) << width;
  }
  return next;
}

TEST(CodecInflateCrafted, FastCodeTablesHoldEveryCodeAtItsIndexes) {
  const std::vector<int>& fixed = FixedLiterals().Lengths;
  // The codes of 11 to 15 bits hang under the first level's prefixes in sub-tables of up to 5
  // bits; the distance code's sub-tables have slow entries.
  const std::vector<int> longCodes = LongCodeLengths();
  const std::vector<int> chain = OneCodeOfEachLength();
  struct Case {
    const char* Name;
    std::vector<int> Literals, Distances;
  };
  const Case cases[] = {
      {"fixed codes (the distance code incomplete)", fixed, std::vector<int>(30, 5)},
      {"literal/length code of 6 to 15 bits, incomplete distance code of 1 to 15 bits", longCodes, chain},
      {"one distance code of one bit", longCodes, LengthsWith(1, {{0, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::uint8_t> literals(c.Literals.begin(), c.Literals.end());
    const std::vector<std::uint8_t> distances(c.Distances.begin(), c.Distances.end());
    static FastCodeTables built;  // large for a test's stack
    ASSERT_TRUE(
        built.Build(literals.data(), unsigned(literals.size()), distances.data(), unsigned(distances.size())));
    const std::size_t literalSize =
        CheckFastTable("literals", FastExpectations(c.Literals, false), kFastLiteralBits, built.Literals());
    ASSERT_NE(literalSize, 0u);
    const std::size_t distanceSize =
        CheckFastTable("distances", FastExpectations(c.Distances, true), kFastDistanceBits, built.Distances());
    ASSERT_NE(distanceSize, 0u);
  }
}

}  // namespace
