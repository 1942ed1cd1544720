// Google Benchmark micro-benchmarks of the codec on generated samples: the decoder on a zlib
// stream, CRC-32 over one output block, decryption over one refill.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "setup/codec/crc32.h"
#include "setup/codec/inflate.h"
#include "setup/codec/zip_crypt.h"
#include "tests/host/codec/corpus.h"
#include "tests/host/codec/memory_io.h"

namespace {

// Argument 0 picks the sample (0 text, otherwise binary), argument 1 the decoder path (0 plain,
// otherwise fast). Sampling and deflating come before the loop, so they are not timed.
void BM_Inflate(benchmark::State& state) {
  const Bytes plain = state.range(0) == 0 ? SampleText(1 << 20) : SampleBinary(1 << 20);
  const Bytes stream = ZlibDeflate(plain, 9, Z_DEFAULT_STRATEGY);
  Inflate.UseFastLoop = state.range(1) != 0;
  Streams.Encrypted = false;  // the decoder alone
  for (auto _ : state) {
    BeginMemoryJob();
    benchmark::DoNotOptimize(InflateMemory(stream));
  }
  // The switch is global and outlives this run, so a run with it off must not leave it off for
  // later ones.
  Inflate.UseFastLoop = true;
  state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(BM_Inflate)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"binary", "fast"});

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes plain = state.range(0) == 0 ? SampleText(1 << 20) : SampleBinary(1 << 20);
  const Bytes stream = ZlibDeflate(plain, 9, Z_DEFAULT_STRATEGY);
  Bytes out(plain.size());
  z_stream z{};
  // Negative window bits select raw deflate: no zlib header or checksum is expected around the
  // data.
  inflateInit2(&z, -15);
  for (auto _ : state) {
    // The reset keeps the allocated state and raw mode, so iterations don't pay for setup. It
    // leaves the buffer pointers and counts alone, hence the four assignments below.
    inflateReset(&z);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
  }
  inflateEnd(&z);
  state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->ArgName("binary");

void BM_Crc32(benchmark::State& state) {
  const Bytes block = SampleRandom(28672);
  std::uint32_t crc = 0xFFFFFFFFu;
  // Each call continues from the previous result, so successive iterations depend on one another.
  for (auto _ : state) benchmark::DoNotOptimize(crc = UpdateCrc32(crc, block.data(), block.size()));
  state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_Crc32);

void BM_ZlibCrc32(benchmark::State& state) {
  const Bytes block = SampleRandom(28672);
  // zlib inverts the value on entry and exit itself, hence 0 here against all ones in BM_Crc32.
  uLong crc = 0;
  for (auto _ : state) benchmark::DoNotOptimize(crc = crc32(crc, block.data(), static_cast<uInt>(block.size())));
  state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_ZlibCrc32);

void BM_Decrypt(benchmark::State& state) {
  // Not const: decryption is in place, so each later iteration works on the previous one's output.
  Bytes block = SampleRandom(28672);
  const unsigned char password[] = "benchmark";
  InitZipKeys(password);
  for (auto _ : state) {
    DecryptZipBytes(Keys, block.data(), static_cast<std::uint32_t>(block.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_Decrypt);

}  // namespace

BENCHMARK_MAIN();
