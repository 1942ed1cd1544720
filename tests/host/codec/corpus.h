// Test data and raw DEFLATE streams made by zlib (windowBits -15), shared by the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Deterministic samples: English-like text, executable-like binary, random bytes.
Bytes SampleText(std::size_t size, std::uint32_t seed = 1);
Bytes SampleBinary(std::size_t size, std::uint32_t seed = 2);
Bytes SampleRandom(std::size_t size, std::uint32_t seed = 3);

// zlib's raw DEFLATE of `data` at `level` with `strategy` (Z_DEFAULT_STRATEGY, Z_FILTERED, ...).
Bytes ZlibDeflate(const Bytes& data, int level, int strategy);

struct CorpusStream {
  std::string Name;  // "<kind>-<size>-level<L>-<strategy>"
  Bytes Plain;       // the data
  Bytes Deflated;    // zlib's stream of it
};

// Every level 0-9 with every strategy over text, binary and random data from empty to 100000
// bytes, and a few streams of several megabytes.
const std::vector<CorpusStream>& DifferentialCorpus();
