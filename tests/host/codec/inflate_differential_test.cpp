// The decoder against zlib's streams, and its fast loop against its plain path.
#include <gtest/gtest.h>

#include <vector>

#include "setup/codec/inflate.h"
#include "tests/host/codec/corpus.h"
#include "tests/host/codec/memory_io.h"

namespace {

// Restores the fast loop setting at the end of a test.
struct FastLoopSetting {
  bool Saved = Inflate.UseFastLoop;
  ~FastLoopSetting() { Inflate.UseFastLoop = Saved; }
};

// Restores the match copies' setting at the end of a test.
struct VectorCopySetting {
  bool Saved = InflateUseVectorCopies;
  ~VectorCopySetting() { InflateUseVectorCopies = Saved; }
};

// The member decoded with the fast loop on or off.
Observed Decode(const Bytes& stored, bool fast, std::uint32_t refill) {
  return DecodeObserved(stored.data(), stored.size(), refill, fast);
}

// Every zlib stream decodes to its data; the bytes stored behind the stream are never requested
// (one byte of look-ahead at most); the output goes out in writes of 28672 bytes.
TEST(CodecInflateDifferential, DecodesEveryZlibStreamByteIdentical) {
  const Bytes trailer = {0xA5, 0x5A, 0xC3, 0x3C};
  for (const CorpusStream& stream : DifferentialCorpus()) {
    SCOPED_TRACE(stream.Name);
    Bytes stored = stream.Deflated;
    stored.insert(stored.end(), trailer.begin(), trailer.end());
    BeginMemoryJob();
    ASSERT_EQ(InflateMemory(stored), INFLATE_OK);
    ASSERT_EQ(Streams.Output, stream.Plain);
    EXPECT_LE(Streams.Requests, stream.Deflated.size() + 1);
    for (std::size_t i = 0; i + 1 < Streams.Writes.size(); ++i) ASSERT_EQ(Streams.Writes[i], 28672u);
  }
}

// The same stream without anything behind it: the last lookup may ask for one byte past the end.
TEST(CodecInflateDifferential, StreamEndingAtTheMembersEndNeedsAtMostOneByteMore) {
  for (const CorpusStream& stream : DifferentialCorpus()) {
    SCOPED_TRACE(stream.Name);
    BeginMemoryJob();
    ASSERT_EQ(InflateMemory(stream.Deflated), INFLATE_OK);
    ASSERT_EQ(Streams.Output, stream.Plain);
    EXPECT_LE(Streams.RequestsPastEnd, 1u);
  }
}

// The fast loop changes nothing the engine can see: same bytes, same requests and refills at the
// same points, same writes, same results and state, for whole, cut and damaged streams, with
// large and tiny refills; both of its builds where the processor runs both (the matches copied
// through the vector registers, and without).
TEST(CodecInflateDifferential, FastLoopAndPlainPathAgree) {
  VectorCopySetting keep;
  std::vector<bool> vectorCopies = {false};
  if (keep.Saved) vectorCopies.push_back(true);
  std::uint32_t seed = 12345;
  for (const CorpusStream& stream : DifferentialCorpus()) {
    SCOPED_TRACE(stream.Name);
    const bool big = stream.Plain.size() > 1000000;
    std::vector<Bytes> variants = {stream.Deflated};
    if (!stream.Deflated.empty()) {
      variants.push_back(Bytes(stream.Deflated.begin(), stream.Deflated.begin() + stream.Deflated.size() / 2));
      Bytes damaged = stream.Deflated;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        damaged[(seed >> 8) % damaged.size()] ^= static_cast<unsigned char>(1u << (seed % 8));
      }
      variants.push_back(damaged);
    }
    for (const Bytes& v : variants) {
      for (std::uint32_t refill : {28672u, 97u, 1u}) {
        if (big && refill < 97) continue;
        const Observed plain = Decode(v, false, refill);
        for (bool vectors : vectorCopies) {
          InflateUseVectorCopies = vectors;
          ASSERT_EQ(Decode(v, true, refill), plain) << "refill " << refill << (vectors ? ", vector copies" : "");
        }
      }
    }
  }
}

// Members of one job share the window: a distance that reaches before a member's first byte
// reads the previous member's bytes.
TEST(CodecInflateDifferential, WindowCarriesOverBetweenMembersOfAJob) {
  const Bytes first = SampleText(5000, 11);
  BeginMemoryJob();
  ASSERT_EQ(InflateMemory(ZlibDeflate(first, 6, 0)), INFLATE_OK);
  // Raw stream: one fixed block, a match of length 10 at distance 32768, end of block. The member
  // starts at window position 0, so the match reads window bytes 0-9: the first member's first 10.
  // Fixed codes: length 10 = symbol 264 = 7-bit code 0001000; distance 32768 = code 29 (base
  // 24577, 13 extra bits, 8191) = 5-bit code 11101.
  struct Bits {
    Bytes Out;
    std::uint32_t Acc = 0;
    int N = 0;
    void Put(std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) {
        Acc |= ((v >> i) & 1) << N;
        if (++N == 8) Out.push_back(static_cast<unsigned char>(Acc)), Acc = 0, N = 0;
      }
    }
    void Code(std::uint32_t c, int n) {
      for (int i = n - 1; i >= 0; --i) Put((c >> i) & 1, 1);
    }
  } w;
  w.Put(1, 1);           // final block
  w.Put(1, 2);           // fixed codes
  w.Code(0b0001000, 7);  // length symbol 264: length 10
  w.Code(0b11101, 5);    // distance code 29
  w.Put(8191, 13);       // 24577 + 8191 = 32768
  w.Code(0, 7);          // end of block
  w.Put(0, 7);
  ASSERT_EQ(InflateMemory(w.Out), INFLATE_OK);
  EXPECT_EQ(Streams.Output, Bytes(first.begin(), first.begin() + 10));

  // A literal, then a match of length 115 at distance 32767: its source (window position 2) lies
  // just ahead of its destination (1); each byte is read before it is overwritten, so the
  // output is 'Z' and the first member's bytes 2 to 116. Both paths, the fast one with a refill
  // large enough to run.
  Bits v;
  v.Put(1, 1);
  v.Put(1, 2);
  v.Code(0x30 + 'Z', 8);  // literal 'Z'
  v.Code(0b11000, 5);     // length symbol 280 is 8 bits: 11000000 = base 115, 4 extra bits
  v.Code(0b000, 3);
  v.Put(0, 4);                               // length 115
  v.Code(0b11101, 5);                        // distance code 29
  v.Put(8190, 13);                           // 24577 + 8190 = 32767
  v.Code(0, 7);                              // end of block
  for (int i = 0; i < 10; ++i) v.Put(0, 8);  // bytes behind the block: input for the fast loop
  Bytes expected = {'Z'};
  expected.insert(expected.end(), first.begin() + 2, first.begin() + 117);
  for (bool fast : {true, false}) {
    FastLoopSetting keep;
    Inflate.UseFastLoop = fast;
    BeginMemoryJob();
    ASSERT_EQ(InflateMemory(ZlibDeflate(first, 6, 0)), INFLATE_OK);
    ASSERT_EQ(InflateMemory(v.Out), INFLATE_OK);
    EXPECT_EQ(Streams.Output, expected) << (fast ? "fast loop" : "plain path");
  }
}

}  // namespace
