// Fuzz target: the decoder over one raw DEFLATE member.
// Input: one byte choosing the refill size, then the member's stored bytes.
// Checks: no crash or sanitizer report; the fast loop and the plain path show the engine the
// same bytes, requests, refills, writes, result and state; a stream that zlib decodes to its end
// decodes to the same bytes with result 0.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup/codec/inflate.h"
#include "tests/host/codec/memory_io.h"

namespace {

// zlib's raw inflate of the whole input: true with `out` when it reached the end of the stream.
bool ZlibInflate(const std::uint8_t* data, std::size_t size, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  unsigned char chunk[16384];
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (out.size() > (64u << 20)) break;
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t refill = 1 + (std::uint32_t(data[0]) * 113u) % 28672u;
  ++data;
  --size;
  const Observed fast = DecodeObserved(data, size, refill, true);
  const Observed plain = DecodeObserved(data, size, refill, false);
  if (!(fast == plain)) std::abort();
  std::vector<unsigned char> expected;
  if (ZlibInflate(data, size, expected) && (fast.Result != INFLATE_OK || fast.Output != expected)) std::abort();
  return 0;
}
