// Writes the seed corpus of the decoder's fuzz target, each seed behind the target's refill-size
// byte: zlib streams of small samples at several levels and strategies, and the edge streams
// (edge_streams.h) behind bytes that give refills of 1, 16386 and 28590 bytes.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fuzz/edge_streams.h"
#include "tests/host/codec/corpus.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int n = 0;
  const Bytes samples[] = {SampleText(3000, 1), SampleBinary(5000, 2), SampleRandom(300, 3), Bytes{}};
  for (const Bytes& plain : samples)
    for (int level : {0, 1, 6, 9})
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        Bytes seed = {static_cast<unsigned char>(n * 37)};
        const Bytes deflated = ZlibDeflate(plain, level, strategy);
        seed.insert(seed.end(), deflated.begin(), deflated.end());
        std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), seed.size());
      }
  for (const EdgeStream& edge : EdgeStreams())
    for (char refill : {'\0', '\x91', '\xFD'})
      std::ofstream(dir / ("edge-" + edge.Name + "-" + std::to_string(unsigned(static_cast<unsigned char>(refill)))),
                    std::ios::binary)
          << refill << edge.Deflated;
  return 0;
}
