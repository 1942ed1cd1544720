// Test data and zlib streams for the codec tests.
#include "tests/host/codec/corpus.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Builds repeatable test inputs and compresses them with zlib, so a decoder can be compared with
// known plain bytes. A small generator, seeded by the caller, drives three makers: word text,
// executable-like binary and noise. The corpus builder runs each maker at several sizes, passes
// the result through the raw-deflate helper at varying levels and strategies, and keeps the name,
// plain bytes and stream together. The same size and seed give the same bytes, provided the order
// of generator draws stays unchanged.
struct Lcg {
  std::uint32_t State;
  std::uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    // The lowest bits of a power-of-two generator cycle quickly (bit 0 just alternates), so they
    // are dropped before callers take small remainders; 24 bits remain.
    return State >> 8;
  }
};

// The table's length is the modulus of the word draw, so adding, removing or reordering words
// changes the text made from a given seed.
const char* const kWords[] = {"the",   "archive", "member", "window",   "of", "and",  "a",     "decoder", "block",
                              "setup", "install", "folder", "to",       "is", "file", "with",  "Kavrin",  "data",
                              "table", "code",    "length", "distance", "in", "for",  "bytes", "output"};

}  // namespace

Bytes SampleText(std::size_t size, std::uint32_t seed) {
  Lcg rng{seed};
  Bytes out;
  out.reserve(size + 16);
  while (out.size() < size) {
    const char* word = kWords[rng.Next() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    const std::uint32_t r = rng.Next() % 16;
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
  }
  // The last word may overshoot by a few bytes; cutting it gives exactly `size`, and an empty
  // result for 0.
  out.resize(size);
  return out;
}

Bytes SampleBinary(std::size_t size, std::uint32_t seed) {
  // Records of small integers, repeated opcodes and runs of zeros, as an executable holds.
  Lcg rng{seed};
  Bytes out;
  out.reserve(size + 64);
  while (out.size() < size) {
    switch (rng.Next() % 4) {
      case 0: out.insert(out.end(), rng.Next() % 64, 0); break;
      case 1:
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<unsigned char>(rng.Next() % 8));
        break;
      case 2: {
        static const unsigned char op[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0xE8};
        out.insert(out.end(), op, op + sizeof op);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(rng.Next()));
        break;
      }
      default:
        // Until 300 bytes are exceeded this case adds nothing, and the loop draws again.
        if (out.size() > 300) {
          // Repeat an earlier stretch from somewhere in the last 32 KB.
          const std::size_t back = 1 + rng.Next() % (out.size() < 32768 ? out.size() : 32768);
          const std::size_t len = 3 + rng.Next() % 200;
          // The source index moves on as the output grows, so a stretch may overlap itself: with
          // back 2 and len 5, a tail "ab" gains "ababa".
          for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - back]);
        }
    }
  }
  out.resize(size);
  return out;
}

Bytes SampleRandom(std::size_t size, std::uint32_t seed) {
  Lcg rng{seed};
  Bytes out(size);
  // Each byte is bits 8 to 15 of the state, so the sequence repeats after 65536 bytes, beyond the
  // 32768-byte reach of a deflate match.
  for (auto& b : out) b = static_cast<unsigned char>(rng.Next());
  return out;
}

Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KB window, without zlib header or checksum.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // The bound must leave room for the whole stream, because a single Z_FINISH call has to reach
  // its end.
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::vector<CorpusStream>& DifferentialCorpus() {
  // Built once, on the first call; later calls return the same vector.
  static const std::vector<CorpusStream> corpus = [] {
    struct Strategy {
      int Value;
      const char* Name;
    };
    const Strategy strategies[] = {{Z_DEFAULT_STRATEGY, "default"},
                                   {Z_FILTERED, "filtered"},
                                   {Z_HUFFMAN_ONLY, "huffman"},
                                   {Z_RLE, "rle"},
                                   {Z_FIXED, "fixed"}};
    struct Kind {
      const char* Name;
      Bytes (*Make)(std::size_t, std::uint32_t);
    };
    const Kind kinds[] = {{"text", SampleText}, {"binary", SampleBinary}, {"random", SampleRandom}};
    std::vector<CorpusStream> out;
    for (const Kind& kind : kinds) {
      for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(100000)}) {
        const Bytes plain = kind.Make(size, static_cast<std::uint32_t>(size) + 7);
        for (int level = 0; level <= 9; ++level)
          for (const Strategy& s : strategies)
            out.push_back(
                {std::string(kind.Name) + "-" + std::to_string(size) + "-level" + std::to_string(level) + "-" + s.Name,
                 plain, ZlibDeflate(plain, level, s.Value)});
      }
      // Several megabytes: many windows, output blocks and refills.
      const Bytes big = kind.Make(3 * 1024 * 1024 + 12345, 99);
      for (int level : {1, 9})
        out.push_back({std::string(kind.Name) + "-big-level" + std::to_string(level) + "-default", big,
                       ZlibDeflate(big, level, Z_DEFAULT_STRATEGY)});
      out.push_back({std::string(kind.Name) + "-big-level6-fixed", big, ZlibDeflate(big, 6, Z_FIXED)});
    }
    return out;
  }();
  return corpus;
}
