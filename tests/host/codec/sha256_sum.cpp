// The codec's SHA-256 of files, for sha256_vs_hashlib to hold against Python's hashlib:
//
//   sha256_sum [--portable] [--piece N] [--prefixes] FILE...
//
// prints one hexadecimal digest a line: of each FILE, fed in pieces of N bytes (default 65536);
// with --prefixes, of every prefix of each FILE, the empty one first. --portable turns the
// processor's SHA instructions off; the first line says which way the blocks went.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup/codec/sha256.h"

namespace {

void PrintDigest(Sha256& sha) {
  unsigned char digest[SHA256_DIGEST_SIZE];
  Sha256Finish(sha, digest);
  for (unsigned char byte : digest) std::printf("%02x", byte);
  std::printf("\n");
}

bool ReadFile(const char* path, std::vector<unsigned char>& data) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

void HashInPieces(const std::vector<unsigned char>& data, std::size_t piece, std::size_t length) {
  Sha256 sha;
  Sha256Start(sha);
  for (std::size_t at = 0; at < length; at += piece)
    Sha256Update(sha, data.data() + at, length - at < piece ? length - at : piece);
  PrintDigest(sha);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t piece = 65536;
  bool prefixes = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--portable") == 0) {
      Sha256UseShaExtensions = false;
    } else if (std::strcmp(argv[arg], "--prefixes") == 0) {
      prefixes = true;
    } else if (std::strcmp(argv[arg], "--piece") == 0 && arg + 1 < argc && std::atoi(argv[arg + 1]) > 0) {
      piece = static_cast<std::size_t>(std::atoi(argv[++arg]));
    } else {
      std::fprintf(stderr, "sha256_sum: unknown option %s\n", argv[arg]);
      return 2;
    }
  }
  std::printf("%s\n", Sha256UseShaExtensions ? "sha-extensions" : "portable");
  for (; arg < argc; ++arg) {
    std::vector<unsigned char> data;
    if (!ReadFile(argv[arg], data)) {
      std::fprintf(stderr, "sha256_sum: cannot read %s\n", argv[arg]);
      return 1;
    }
    if (!prefixes) {
      HashInPieces(data, piece, data.size());
      continue;
    }
    for (std::size_t length = 0; length <= data.size(); ++length) HashInPieces(data, piece, length);
  }
  return 0;
}

// The program's codec runs on Linux or under Wine, which both save the vector registers.
bool PlatformSavesVectorRegisters() { return true; }
