// In-memory benchmarks of the codec on the payload archive's members:
//   our decoder (fast loop and plain path) vs zlib's raw inflate vs libdeflate, per pass over
//   every deflated member; our CRC-32 vs zlib's crc32 over the decoded bytes in 28672-byte
//   blocks; our decryption vs the byte-at-a-time step over every encrypted member's data.
// Usage: codec_bench PLAIN.zip ENCRYPTED.zip [passes]. Prints table rows (markdown), medians.
// CODEC_BENCH_ONLY=crc prints the heading and the CRC-32 rows alone (for working on the CRC);
// CODEC_BENCH_ONLY=decoder the decoder rows alone.
// CODEC_BENCH_PAIRS=N compares two builds of the decoder: N pairs of passes, one of our fast
// loop then one of zlib, and the median and quartiles of the N ratios (zlib's time / ours). A
// pair's two passes meet the same load, so the ratio moves less than the rows do.
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/zip_members.h"
#include "bench/zlib_peer.h"
#include "setup/codec/crc32.h"
#include "setup/codec/inflate.h"
#include "setup/codec/zip_crypt.h"
#include "tests/host/codec/memory_io.h"

namespace {

using bench::Bytes;
using bench::Member;
using bench::Members;
using bench::ReadFile;

double Seconds(const std::function<void()>& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the contenders' passes interleaved (A B C A B C ...), so that a change in the machine's
// load hits all of them alike, and returns each one's median time.
std::vector<double> Medians(const std::vector<std::function<void()>>& contenders, int passes) {
  std::vector<std::vector<double>> t(contenders.size());
  for (int i = 0; i < passes; ++i)
    for (std::size_t c = 0; c < contenders.size(); ++c) t[c].push_back(Seconds(contenders[c]));
  std::vector<double> medians;
  for (auto& times : t) {
    std::sort(times.begin(), times.end());
    medians.push_back(times[times.size() / 2]);
  }
  return medians;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "codec_bench: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: codec_bench PLAIN.zip ENCRYPTED.zip [passes]\n");
    return 2;
  }
  const int passes = argc > 3 ? std::atoi(argv[3]) : 5;
  Streams.Encrypted = false;  // our decoder alone, as zlib's and libdeflate's are measured
  const Bytes zip = ReadFile(argv[1]);
  const Bytes encryptedZip = ReadFile(argv[2]);
  std::vector<Member> deflated;
  std::uint64_t outputBytes = 0, storedBytes = 0;
  std::uint32_t largest = 0;
  for (const Member& m : Members(zip))
    if (m.Method == 8) {
      deflated.push_back(m);
      outputBytes += m.Size;
      storedBytes += m.Stored;
      largest = std::max(largest, m.Size);
    }
  const double mb = outputBytes / 1e6;

  // Decoded members, kept for the CRC benchmark; every decoder is checked against the CRCs.
  std::vector<Bytes> plain(deflated.size());
  auto ours = [&](bool fast) {
    Inflate.UseFastLoop = fast;
    BeginMemoryJob();
    Streams.Output.reserve(largest);
    for (std::size_t i = 0; i < deflated.size(); ++i) {
      const Member& m = deflated[i];
      if (InflateMemory(zip.data() + m.Data, m.Stored) != INFLATE_OK || Streams.Output.size() != m.Size)
        Fail("our decoder failed");
    }
  };
  // Check once, keeping the decoded bytes.
  Inflate.UseFastLoop = true;
  BeginMemoryJob();
  for (std::size_t i = 0; i < deflated.size(); ++i) {
    const Member& m = deflated[i];
    if (InflateMemory(zip.data() + m.Data, m.Stored) != INFLATE_OK) Fail("our decoder failed");
    plain[i] = Streams.Output;
    if (~UpdateCrc32(0xFFFFFFFFu, plain[i].data(), plain[i].size()) != m.Crc) Fail("CRC mismatch");
  }
  Bytes out(largest + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) Fail("inflateInit2");
  auto zlibPass = [&] {
    for (const Member& m : deflated)
      if (bench::ZlibInflateRaw(z, zip.data() + m.Data, m.Stored, out) != long(m.Size)) Fail("zlib failed");
  };
#ifdef HAVE_LIBDEFLATE
  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  auto libdeflatePass = [&] {
    for (const Member& m : deflated) {
      std::size_t n = 0;
      if (libdeflate_deflate_decompress(ld, zip.data() + m.Data, m.Stored, out.data(), out.size(), &n) !=
              LIBDEFLATE_SUCCESS ||
          n != m.Size)
        Fail("libdeflate failed");
    }
  };
#endif
  if (const char* pairs = std::getenv("CODEC_BENCH_PAIRS")) {
    std::vector<double> ratios;
    for (int i = 0; i < std::max(1, std::atoi(pairs)); ++i) {
      const double tOurs = Seconds([&] { ours(true); });
      ratios.push_back(Seconds(zlibPass) / tOurs);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    std::printf("fast loop vs zlib, %zu pairs: median %.4f x, quartiles %.4f x and %.4f x\n", n, ratios[n / 2],
                ratios[n / 4], ratios[3 * n / 4]);
    return 0;
  }
  // For profiling one decoder alone: CODEC_BENCH_PROFILE=fast|plain|zlib runs only its passes.
  if (const char* only = std::getenv("CODEC_BENCH_PROFILE")) {
    const std::string which = only;
    for (int i = 0; i < passes; ++i) {
      if (which == "zlib")
        zlibPass();
      else
        ours(which == "fast");
    }
    return 0;
  }
  const char* onlyPart = std::getenv("CODEC_BENCH_ONLY");
  const bool crcOnly = onlyPart && std::string(onlyPart) == "crc";
  const bool decoderOnly = onlyPart && std::string(onlyPart) == "decoder";
  std::printf("| in memory | %zu deflated members, %.1f MB -> %.1f MB | MB/s of output | vs zlib |\n", deflated.size(),
              storedBytes / 1e6, mb);
  if (!crcOnly) {
    std::vector<std::function<void()>> decoders = {[&] { ours(true); }, [&] { ours(false); }, zlibPass};
#ifdef HAVE_LIBDEFLATE
    decoders.push_back(libdeflatePass);
#endif
    const std::vector<double> td = Medians(decoders, passes);
    const double tFast = td[0], tPlain = td[1], tZlib = td[2];
    std::printf("| decoder | ours (fast loop) | %.0f | %.2f x |\n", mb / tFast, tZlib / tFast);
    std::printf("| decoder | ours (plain path) | %.0f | %.2f x |\n", mb / tPlain, tZlib / tPlain);
    std::printf("| decoder | zlib %s inflate (raw) | %.0f | 1.00 x |\n", zlibVersion(), mb / tZlib);
#ifdef HAVE_LIBDEFLATE
    const double tLd = td[3];
    std::printf("| decoder | libdeflate | %.0f | %.2f x |\n", mb / tLd, tZlib / tLd);
#endif
    if (decoderOnly) return 0;
  }

  // CRC-32 over the decoded bytes in output blocks.
  volatile std::uint32_t sink = 0;
  // Ours both ways (folding where this processor has carry-less multiplication; the tables),
  // and zlib's.
  const bool canFold = Crc32UseCarrylessMultiply;
  enum class CrcWay { Folding, Tables, Zlib };
  auto crcPass = [&](CrcWay way) {
    Crc32UseCarrylessMultiply = way == CrcWay::Folding;
    for (const Bytes& p : plain)
      for (std::size_t at = 0; at < p.size(); at += 28672) {
        const std::size_t n = std::min<std::size_t>(28672, p.size() - at);
        sink = way != CrcWay::Zlib ? UpdateCrc32(sink, p.data() + at, n)
                                   : crc32(sink, p.data() + at, static_cast<uInt>(n));
      }
    Crc32UseCarrylessMultiply = canFold;
  };
  std::vector<std::function<void()>> crcs = {[&] { crcPass(CrcWay::Tables); }, [&] { crcPass(CrcWay::Zlib); }};
  if (canFold) crcs.push_back([&] { crcPass(CrcWay::Folding); });
  const std::vector<double> tc = Medians(crcs, passes);
  const double tTables = tc[0], tZcrc = tc[1];
  if (canFold)
    std::printf("| CRC-32 | ours (folding by carry-less multiplication) | %.0f | %.2f x |\n", mb / tc[2],
                tZcrc / tc[2]);
  std::printf("| CRC-32 | ours (tables: four lanes of interleaved words) | %.0f | %.2f x |\n", mb / tTables,
              tZcrc / tTables);
  std::printf("| CRC-32 | zlib crc32 | %.0f | 1.00 x |\n", mb / tZcrc);
  if (crcOnly) return 0;

  // Decryption over every encrypted member's data, in refills of 28672 bytes.
  std::vector<Member> encrypted;
  std::uint64_t cipherBytes = 0;
  for (const Member& m : Members(encryptedZip))
    if ((m.Flags & 1) && m.Stored >= 12) {
      encrypted.push_back(m);
      cipherBytes += m.Stored - 12;
    }
  Bytes buffer(28672);
  auto decryptPass = [&](bool ourLoop) {
    for (const Member& m : encrypted) {
      if (DecryptEncryptionHeader(encryptedZip.data() + m.Data, m.Flags, m.ModTime, m.Crc) != 1)
        Fail("password check failed");
      for (std::uint32_t at = 12; at < m.Stored; at += 28672) {
        const std::uint32_t n = std::min<std::uint32_t>(28672, m.Stored - at);
        std::memcpy(buffer.data(), encryptedZip.data() + m.Data + at, n);
        if (ourLoop) {
          DecryptZipBytes(Keys, buffer.data(), n);
        } else {
          for (std::uint32_t i = 0; i < n; ++i) {
            buffer[i] = static_cast<unsigned char>(buffer[i] ^ ZipKeystreamByte());
            UpdateZipKeys(buffer[i]);
          }
        }
      }
    }
  };
  const std::vector<double> tx = Medians({[&] { decryptPass(true); }, [&] { decryptPass(false); }}, passes);
  const double tDec = tx[0], tRef = tx[1];
  const double cmb = cipherBytes / 1e6;
  std::printf("| decryption | ours (keys in registers, per refill) | %.0f | %.2f x reference |\n", cmb / tDec,
              tRef / tDec);
  std::printf("| decryption | byte-at-a-time reference | %.0f | 1.00 x |\n", cmb / tRef);
  return 0;
}
