// SHA-256 against the standard's example messages, fed whole and in pieces of every size and
// split at every point, both through the portable rounds and, where the processor has them,
// through its SHA instructions; then the choice of the way from the processor's CPUID bits and
// the operating system's answer. (sha256_vs_hashlib checks every length across the padding's
// edges and a few megabytes of payload against Python's hashlib.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "setup/codec/sha256.h"
#include "tests/host/codec/corpus.h"

namespace {

std::string Hex(const unsigned char digest[SHA256_DIGEST_SIZE]) {
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// The digest of `data` fed in pieces of `piece` bytes (the whole at once when 0).
std::string Digest(const Bytes& data, std::size_t piece = 0) {
  Sha256 sha;
  Sha256Start(sha);
  if (piece == 0) piece = data.size() + 1;
  for (std::size_t at = 0; at < data.size(); at += piece)
    Sha256Update(sha, data.data() + at, std::min(piece, data.size() - at));
  unsigned char digest[SHA256_DIGEST_SIZE];
  Sha256Finish(sha, digest);
  return Hex(digest);
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Vector {
  Bytes Message;
  const char* Digest;
  const char* What;
};

// The standard's examples.
const Vector kVectors[] = {
    {Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "the empty message"},
    {Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "one block: \"abc\""},
    {Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "448 bits: the length no longer fits the first block"},
    {Of("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrs"
        "tu"),
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1", "896 bits"},
    {Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", "a million 'a'"},
};

// The parameter: whether the blocks go through the SHA instructions (where the processor has
// them; otherwise both runs take the portable rounds).
class CodecSha256 : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Sha256UseShaExtensions = GetParam() && canUse_; }
  void TearDown() override { Sha256UseShaExtensions = canUse_; }
  const bool canUse_ = Sha256UseShaExtensions;
};

INSTANTIATE_TEST_SUITE_P(Ways, CodecSha256, testing::Values(true, false), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "ShaExtensions" : "Portable";
});

TEST_P(CodecSha256, KnowsTheStandardsExamples) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.What);
    EXPECT_EQ(Digest(v.Message), v.Digest);
  }
}

TEST_P(CodecSha256, GivesTheSameDigestForPiecesOfEverySize) {
  // Every piece size up to past two blocks, over the 896-bit example and over a message of
  // several blocks and a tail; and pieces of a block and more over the million 'a'.
  const Vector& longExample = kVectors[3];
  const Bytes text = SampleText(1000, 7);
  const std::string whole = Digest(text);
  for (std::size_t piece = 1; piece <= 2 * SHA256_BLOCK_SIZE + 1; ++piece) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    EXPECT_EQ(Digest(longExample.Message, piece), longExample.Digest);
    EXPECT_EQ(Digest(text, piece), whole);
  }
  for (std::size_t piece : {1, 63, 64, 65, 4096, 28672}) {
    SCOPED_TRACE(testing::Message() << "a million 'a' in pieces of " << piece);
    EXPECT_EQ(Digest(kVectors[4].Message, piece), kVectors[4].Digest);
  }
}

TEST_P(CodecSha256, GivesTheSameDigestSplitAtEveryPoint) {
  // Two pieces, then three (a short middle piece that leaves the block pending, or completes it).
  const Bytes data = SampleBinary(3 * SHA256_BLOCK_SIZE + 5, 9);
  const std::string whole = Digest(data);
  for (std::size_t cut = 0; cut <= data.size(); ++cut)
    for (std::size_t middle : {0, 1, 63}) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut << ", middle piece of " << middle);
      const std::size_t second = std::min(cut + middle, data.size());
      Sha256 sha;
      Sha256Start(sha);
      Sha256Update(sha, data.data(), cut);
      Sha256Update(sha, data.data() + cut, second - cut);
      Sha256Update(sha, data.data() + second, data.size() - second);
      unsigned char digest[SHA256_DIGEST_SIZE];
      Sha256Finish(sha, digest);
      EXPECT_EQ(Hex(digest), whole);
    }
}

TEST_P(CodecSha256, StartsAgainAfterFinishing) {
  Sha256 sha;
  Sha256Start(sha);
  const Bytes first = SampleRandom(100, 3);
  Sha256Update(sha, first.data(), first.size());
  unsigned char digest[SHA256_DIGEST_SIZE];
  Sha256Finish(sha, digest);
  Sha256Update(sha, reinterpret_cast<const unsigned char*>("abc"), 3);
  Sha256Finish(sha, digest);
  EXPECT_EQ(Hex(digest), kVectors[1].Digest);
}

TEST(CodecSha256Ways, AgreeOverRandomLengths) {
  // The two ways side by side, where the processor has the instructions.
  if (!Sha256UseShaExtensions) GTEST_SKIP() << "the processor has no SHA instructions";
  const Bytes data = SampleRandom(70000, 5);
  for (std::size_t length : {0, 55, 56, 64, 119, 120, 128, 1000, 65536, 70000}) {
    SCOPED_TRACE(testing::Message() << length << " bytes");
    const Bytes message(data.begin(), data.begin() + length);
    const std::string withExtensions = Digest(message);
    Sha256UseShaExtensions = false;
    const std::string portable = Digest(message);
    Sha256UseShaExtensions = true;
    EXPECT_EQ(withExtensions, portable);
  }
}

// CPUID as processors report it: leaf 1 ECX bits 9 (SSSE3) and 19 (SSE4.1), EDX bit 26 (SSE2),
// leaf 7 EBX bit 29 (SHA).
constexpr std::uint32_t kSsse3 = 1u << 9;
constexpr std::uint32_t kSse41 = 1u << 19;
constexpr std::uint32_t kSse2 = 1u << 26;
constexpr std::uint32_t kSha = 1u << 29;

struct Choice {
  std::uint32_t Ecx, Edx, Leaf7Ebx;
  bool SystemSavesVectorRegisters;
  bool Uses;
  const char* What;
};

const Choice kChoices[] = {
    {kSsse3 | kSse41, kSse2, kSha, true, true, "SHA instructions on a system that saves the registers"},
    {kSsse3 | kSse41, kSse2, kSha, false, false, "a system that does not save them, or cannot say"},
    {~0u, ~0u, ~kSha, true, false, "every other feature but no SHA instructions"},
    {kSsse3 | kSse41, kSse2, 0, true, false, "a processor without CPUID leaf 7"},
    {kSse41, kSse2, kSha, true, false, "SHA reported without SSSE3"},
    {kSsse3, kSse2, kSha, true, false, "SHA reported without SSE4.1"},
    {kSsse3 | kSse41, ~kSse2, kSha, true, false, "SHA reported without SSE2"},
    {0, 0, 0, true, false, "a processor without CPUID leaf 1"},
};

TEST(CodecSha256Choice, UsesTheInstructionsOnlyWhereProcessorAndSystemAllow) {
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(CanHashWithShaExtensions(c.Ecx, c.Edx, c.Leaf7Ebx, c.SystemSavesVectorRegisters), c.Uses);
  }
}

}  // namespace
