// Builds of our decoder side by side with zlib and libdeflate in one process, for figures that
// can tell a few per cent from the machine's noise.
//
// Usage: decoder_bench PLAIN.zip ROUNDS NAME=MODULE [NAME=MODULE...]
// Each MODULE is a build of bench/decoder_module.cpp (a .so, or a .dll under Windows), loaded
// by its path; give the same build twice under two file names for a control, which should read
// 1.00 x of its twin. Every contender decodes every deflated member of the archive once per
// round, in an order shuffled afresh each round (the same sequence in every run), so that no
// contender always follows the same one. Each round gives every contender a ratio against zlib (zlib's time /
// its time) and against the first module (that module's time / its time); the rows print the
// median and the quartiles of those per-round ratios, which move far less with the load than
// the times themselves. A first round, not counted, checks every contender's output (sizes and
// CRC-32s against the central directory).
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/zip_members.h"
#include "bench/zlib_peer.h"

namespace {

using bench::Bytes;
using bench::Member;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "decoder_bench: %s\n", what.c_str());
  std::exit(1);
}

// The two entry points of a decoder module (decoder_module.cpp).
struct DecoderModule {
  void (*Begin)(unsigned largest);
  long (*Inflate)(const unsigned char* data, unsigned size, unsigned* crc);
};

DecoderModule LoadModule(const std::string& path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) Fail("cannot load " + path);
  auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); };
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Fail("cannot load " + path + ": " + dlerror());
  auto find = [&](const char* name) { return dlsym(library, name); };
#endif
  DecoderModule module;
  module.Begin = reinterpret_cast<void (*)(unsigned)>(find("DecoderModuleBegin"));
  module.Inflate = reinterpret_cast<long (*)(const unsigned char*, unsigned, unsigned*)>(find("DecoderModuleInflate"));
  if (module.Begin == nullptr || module.Inflate == nullptr) Fail(path + " is not a decoder module");
  return module;
}

// A contender's pass over every member; with `check` set it also checks sizes and CRC-32s.
struct Contender {
  std::string Name;
  std::function<void(bool check)> Pass;
  std::vector<double> Seconds;  // one per counted round
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median and quartiles of per-round ratios a[i] / b[i].
struct Spread {
  double Low, Median, High;
};
Spread RatioSpread(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
  std::sort(r.begin(), r.end());
  const std::size_t n = r.size();
  return Spread{r[n / 4], r[n / 2], r[(3 * n) / 4]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: decoder_bench PLAIN.zip ROUNDS NAME=MODULE [NAME=MODULE...]\n");
    return 2;
  }
  const Bytes zip = bench::ReadFile(argv[1]);
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::vector<Member> deflated;
  std::uint64_t outputBytes = 0, storedBytes = 0;
  std::uint32_t largest = 0;
  for (const Member& m : bench::Members(zip))
    if (m.Method == 8) {
      deflated.push_back(m);
      outputBytes += m.Size;
      storedBytes += m.Stored;
      largest = std::max(largest, m.Size);
    }
  Bytes out(largest + 1);
  auto checkMember = [&](const std::string& who, const Member& m, std::size_t size, std::uint32_t crc) {
    if (size != m.Size || crc != m.Crc) Fail(who + ": wrong output");
  };

  std::vector<Contender> contenders;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) Fail("inflateInit2");
  contenders.push_back({"zlib", [&](bool check) {
                          for (const Member& m : deflated) {
                            const long n = bench::ZlibInflateRaw(z, zip.data() + m.Data, m.Stored, out);
                            if (n < 0) Fail("zlib failed");
                            if (check) checkMember("zlib", m, n, crc32(0, out.data(), static_cast<uInt>(n)));
                          }
                        }, {}});
#ifdef HAVE_LIBDEFLATE
  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  contenders.push_back({"libdeflate", [&](bool check) {
                          for (const Member& m : deflated) {
                            std::size_t n = 0;
                            if (libdeflate_deflate_decompress(ld, zip.data() + m.Data, m.Stored, out.data(),
                                                              out.size(), &n) != LIBDEFLATE_SUCCESS)
                              Fail("libdeflate failed");
                            if (check) checkMember("libdeflate", m, n, crc32(0, out.data(), static_cast<uInt>(n)));
                          }
                        }, {}});
#endif
  const std::size_t firstModule = contenders.size();
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) Fail("not NAME=MODULE: " + arg);
    const std::string name = arg.substr(0, eq);
    const DecoderModule module = LoadModule(arg.substr(eq + 1));
    contenders.push_back({name, [&, module, name](bool check) {
                            module.Begin(largest);
                            for (const Member& m : deflated) {
                              unsigned crc = 0;
                              const long n = module.Inflate(zip.data() + m.Data, m.Stored, check ? &crc : nullptr);
                              if (n < 0) Fail(name + " failed");
                              if (check) checkMember(name, m, static_cast<std::size_t>(n), crc);
                            }
                          }, {}});
  }

  for (Contender& c : contenders) c.Pass(true);
  const std::size_t n = contenders.size();
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::minstd_rand shuffle(29);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t k : order) {
      Contender& c = contenders[k];
      const auto start = std::chrono::steady_clock::now();
      c.Pass(false);
      c.Seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }

  const double mb = outputBytes / 1e6;
  const Contender& zlib = contenders[0];
  const Contender& base = contenders[firstModule < n ? firstModule : 0];
  std::printf("| decoder, %d rounds in one process | %zu deflated members, %.1f MB -> %.1f MB | MB/s (median) "
              "| vs zlib: median (quartiles) | vs %s: median (quartiles) |\n",
              rounds, deflated.size(), storedBytes / 1e6, mb, base.Name.c_str());
  std::printf("|---|---|---|---|---|\n");
  for (const Contender& c : contenders) {
    const Spread z = RatioSpread(zlib.Seconds, c.Seconds);
    const Spread b = RatioSpread(base.Seconds, c.Seconds);
    std::printf("| decoder | %s | %.0f | %.3f x (%.3f-%.3f) | %.3f x (%.3f-%.3f) |\n", c.Name.c_str(),
                mb / Median(c.Seconds), z.Median, z.Low, z.High, b.Median, b.Low, b.High);
  }
  return 0;
}
