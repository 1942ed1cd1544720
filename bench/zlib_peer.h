// zlib's raw inflate as the benchmarks run it: one member's stored bytes into `out` at once.
#pragma once

#include <zlib.h>

#include <vector>

namespace bench {

// Decodes one raw DEFLATE stream with `z` (set up by inflateInit2 with -15): the bytes produced,
// or -1 when zlib did not reach the stream's end.
inline long ZlibInflateRaw(z_stream& z, const unsigned char* data, unsigned size, std::vector<unsigned char>& out) {
  inflateReset(&z);
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = size;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) return -1;
  return static_cast<long>(z.total_out);
}

}  // namespace bench
