// The payload check's cost: SHA-256 (setup/codec/sha256) of a file read in 28672-byte pieces,
// as the installer checks setup.kv against its medium's digest.
// Usage: payload_check FILE [passes]. Prints the median seconds of a pass and the digest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "setup/codec/sha256.h"

// The benchmark runs on Linux or under Wine, which both save the vector registers.
bool PlatformSavesVectorRegisters() { return true; }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: payload_check FILE [passes]\n");
    return 2;
  }
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<unsigned char> piece(28672);
  unsigned char digest[SHA256_DIGEST_SIZE];
  std::vector<double> seconds;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
      std::fprintf(stderr, "payload_check: cannot read %s\n", argv[1]);
      return 1;
    }
    Sha256 sha;
    Sha256Start(sha);
    std::size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), file)) > 0) Sha256Update(sha, piece.data(), n);
    std::fclose(file);
    Sha256Finish(sha, digest);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.4f ", seconds[seconds.size() / 2]);
  for (unsigned char b : digest) std::printf("%02x", b);
  std::printf(" %s\n", Sha256UseShaExtensions ? "sha-extensions" : "portable");
  return 0;
}
