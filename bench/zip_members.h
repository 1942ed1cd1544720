// The benchmarks' view of a ZIP archive: its whole bytes and its members as the central
// directory lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

using Bytes = std::vector<unsigned char>;

inline std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// One member as the central directory describes it.
struct Member {
  std::uint16_t Method, Flags, ModTime;
  std::uint32_t Crc, Stored, Size;
  std::size_t Data;  // offset of its stored data in the archive
};

inline Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<Member> Members(const Bytes& zip) {
  std::size_t end = zip.size() - 22;
  while (Le(zip, end, 4) != 0x06054b50) --end;
  std::size_t at = Le(zip, end + 16, 4);
  const unsigned count = Le(zip, end + 10, 2);
  std::vector<Member> out;
  for (unsigned i = 0; i < count; ++i) {
    Member m;
    m.Flags = static_cast<std::uint16_t>(Le(zip, at + 8, 2));
    m.Method = static_cast<std::uint16_t>(Le(zip, at + 10, 2));
    m.ModTime = static_cast<std::uint16_t>(Le(zip, at + 12, 2));
    m.Crc = Le(zip, at + 16, 4);
    m.Stored = Le(zip, at + 20, 4);
    m.Size = Le(zip, at + 24, 4);
    const std::size_t local = Le(zip, at + 42, 4);
    m.Data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    out.push_back(m);
    at += 46 + Le(zip, at + 28, 2) + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  return out;
}

}  // namespace bench
