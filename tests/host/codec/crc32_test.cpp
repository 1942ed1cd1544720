// CRC-32 against zlib's crc32, over lengths and alignments around every boundary of the loops:
// the byte steps up to a 4-byte boundary, the lanes (rounds of four words of 4 bytes on 32-bit
// builds, 8 bytes on 64-bit ones, from two rounds on) and the slicing-by-8 and byte steps of the
// rest; and, where the processor has carry-less multiplication, the folding (16-byte blocks,
// four at a time, from four on). Every case runs both ways. Then the choice of the way from the
// processor's CPUID bits and the operating system's answer.
#include <gtest/gtest.h>
#include <zlib.h>

#include "setup/codec/crc32.h"
#include "tests/host/codec/corpus.h"

namespace {

std::uint32_t Crc(const unsigned char* p, std::size_t n) { return ~UpdateCrc32(0xFFFFFFFFu, p, n); }

std::uint32_t ZlibCrc(const unsigned char* p, std::size_t n) { return crc32(0, p, static_cast<uInt>(n)); }

struct Case {
  std::size_t Length;
  const char* What;
};

// Round sizes of both builds: 16 bytes (four 4-byte words) and 32 (four 8-byte words).
const Case kCases[] = {
    {0, "empty"},
    {1, "one byte step"},
    {3, "fewer bytes than an alignment gap"},
    {7, "below one slicing step"},
    {8, "one slicing step"},
    {9, "one slicing step and a byte"},
    {15, "below one 32-bit round"},
    {16, "one 32-bit round, too short for the lanes"},
    {31, "below two 32-bit rounds"},
    {32, "two 32-bit rounds: the shortest run of the lanes there; one 64-bit round"},
    {33, "two 32-bit rounds and a byte"},
    {47, "three 32-bit rounds less a byte"},
    {48, "three 32-bit rounds"},
    {63, "below two 64-bit rounds"},
    {64, "two 64-bit rounds: the shortest run of the lanes there"},
    {65, "two 64-bit rounds and a byte"},
    {71, "two 64-bit rounds and a slicing step less a byte"},
    {72, "two 64-bit rounds and a slicing step"},
    {95, "three 64-bit rounds less a byte"},
    {96, "three 64-bit rounds"},
    {79, "four 16-byte blocks folded and a tail"},
    {80, "five 16-byte blocks: one folded after the four accumulators"},
    {127, "four 64-bit rounds less a byte"},
    {128, "eight 16-byte blocks: the four accumulators once round"},
    {129, "eight 16-byte blocks and a byte"},
    {191, "eleven 16-byte blocks and a tail"},
    {28671, "an output block less a byte"},
    {28672, "an output block"},
    {28673, "an output block and a byte"},
    {65537, "longer than two blocks"},
};

// The parameter: whether long runs are folded by carry-less multiplication (where the processor
// can; otherwise both runs take the tables).
class CodecCrc32 : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Crc32UseCarrylessMultiply = GetParam() && canFold_; }
  void TearDown() override { Crc32UseCarrylessMultiply = canFold_; }
  const bool canFold_ = Crc32UseCarrylessMultiply;
};

INSTANTIATE_TEST_SUITE_P(Ways, CodecCrc32, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Folding" : "Tables"; });

TEST_P(CodecCrc32, MatchesZlibAtEveryBoundaryAndAlignment) {
  const Bytes data = SampleRandom(70000, 8);
  for (const Case& c : kCases)
    for (std::size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(testing::Message() << c.What << ": " << c.Length << " bytes at offset " << offset);
      EXPECT_EQ(Crc(data.data() + offset, c.Length), ZlibCrc(data.data() + offset, c.Length));
    }
}

TEST_P(CodecCrc32, MatchesZlibOverEveryShortLength) {
  // Every length through five 64-bit rounds, at every offset within an 8-byte word.
  const Bytes data = SampleBinary(200, 5);
  for (std::size_t offset = 0; offset < 8; ++offset)
    for (std::size_t n = 0; offset + n <= 168; ++n) {
      SCOPED_TRACE(testing::Message() << n << " bytes at offset " << offset);
      EXPECT_EQ(Crc(data.data() + offset, n), ZlibCrc(data.data() + offset, n));
    }
}

TEST_P(CodecCrc32, RunsPieceByPieceAndKnowsTheCheckValue) {
  const unsigned char check[] = "123456789";
  EXPECT_EQ(Crc(check, 9), 0xCBF43926u);
  const Bytes data = SampleText(100000, 4);
  // Output blocks, and pieces that leave every later piece at another alignment.
  for (std::size_t piece : {28672, 97, 33, 1}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < data.size(); at += piece)
      reg = UpdateCrc32(reg, data.data() + at, std::min<std::size_t>(piece, data.size() - at));
    EXPECT_EQ(~reg, ZlibCrc(data.data(), data.size()));
  }
  EXPECT_EQ(Crc32Table[0], 0u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

// CPUID leaf 1 as processors report it: PCLMULQDQ is bit 1 of ECX, SSE2 bit 26 of EDX.
constexpr std::uint32_t kPclmulqdq = 1u << 1;
constexpr std::uint32_t kSse2 = 1u << 26;

struct Choice {
  std::uint32_t Ecx, Edx;
  bool SystemSavesVectorRegisters;
  bool Folds;
  const char* What;
};

const Choice kChoices[] = {
    {kPclmulqdq, kSse2, true, true, "carry-less multiplication on a system that saves the registers"},
    {kPclmulqdq, kSse2, false, false, "a system that does not save them, or cannot say"},
    {~kPclmulqdq, ~0u, true, false, "every other feature but no carry-less multiplication"},
    {kPclmulqdq, ~kSse2, true, false, "carry-less multiplication reported without SSE2"},
    {0, 0, true, false, "a processor without CPUID leaf 1"},
};

TEST(CodecCrc32Choice, FoldsOnlyWhereProcessorAndSystemAllow) {
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(CanFoldWithCarrylessMultiply(c.Ecx, c.Edx, c.SystemSavesVectorRegisters), c.Folds);
  }
}

}  // namespace
