// CRC-32 against zlib's crc32, over lengths and alignments that exercise both loops.
#include <gtest/gtest.h>
#include <zlib.h>

#include "setup/codec/crc32.h"
#include "tests/host/codec/corpus.h"

namespace {

std::uint32_t Crc(const unsigned char* p, std::size_t n) { return ~UpdateCrc32(0xFFFFFFFFu, p, n); }

TEST(CodecCrc32, MatchesZlibOverLengthsAndOffsets) {
  const Bytes data = SampleRandom(70000, 8);
  for (std::size_t offset : {0, 1, 3, 7})
    for (std::size_t n : {0, 1, 7, 8, 9, 63, 28672, 65537}) {
      SCOPED_TRACE(testing::Message() << offset << "+" << n);
      EXPECT_EQ(Crc(data.data() + offset, n), crc32(0, data.data() + offset, static_cast<uInt>(n)));
    }
}

TEST(CodecCrc32, RunsBlockByBlockAndKnowsTheCheckValue) {
  const unsigned char check[] = "123456789";
  EXPECT_EQ(Crc(check, 9), 0xCBF43926u);
  const Bytes data = SampleText(100000, 4);
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t at = 0; at < data.size(); at += 28672)
    reg = UpdateCrc32(reg, data.data() + at, std::min<std::size_t>(28672, data.size() - at));
  EXPECT_EQ(~reg, crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(Crc32Table[0], 0u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

}  // namespace
