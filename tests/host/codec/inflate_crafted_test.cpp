// Hand-made DEFLATE streams, written bit by bit, for every failure result and edge of the decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "setup/codec/inflate.h"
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
  std::string Output;             // the bytes handed to the output buffer (checked on result 0)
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
         // Literals until the end-of-block bit is the last bit of a byte.
         while (w.Position() % 8 != 7) lit.Put(w, w.Position() % 2 == 0 ? 'B' : 'A');
         lit.Put(w, 256);
         EXPECT_EQ(w.PendingBits, 0u);
         return w.Done();
       },
       INFLATE_OK, "", 1},
  };
  return cases;
}

TEST(CodecInflateCrafted, EachCaseGivesItsResult) {
  for (bool fast : {true, false}) {
    for (const CraftedCase& c : Cases()) {
      SCOPED_TRACE(std::string(c.Name) + (fast ? " (fast loop)" : " (plain path)"));
      const bool saved = Inflate.UseFastLoop;
      Inflate.UseFastLoop = fast;
      BeginMemoryJob();
      const Bytes stream = c.Stream();
      const int result = InflateMemory(stream);
      Inflate.UseFastLoop = saved;
      EXPECT_EQ(result, c.Result);
      EXPECT_EQ(Streams.RequestsPastEnd, c.PastEnd);
      if (c.Result == INFLATE_OK && c.Output != "") {
        EXPECT_EQ(std::string(Streams.Output.begin(), Streams.Output.end()), c.Output);
      }
    }
  }
}

// The one case whose output is the interesting part: the literals before the end-of-block bit.
TEST(CodecInflateCrafted, LookAheadCaseDecodesItsLiterals) {
  BeginMemoryJob();
  ASSERT_EQ(InflateMemory(Cases().back().Stream()), INFLATE_OK);
  EXPECT_FALSE(Streams.Output.empty());
  for (unsigned char c : Streams.Output) EXPECT_TRUE(c == 'A' || c == 'B');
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

}  // namespace
