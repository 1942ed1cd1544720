// One build of the decoder as a loadable module (a .so natively, a .dll for i686), so that
// decoder_bench can run several builds side by side in one process. Compiled against the
// headers and the in-memory byte source (tests/host/codec/memory_io) of the tree it measures;
// each module holds its own copy of the decoder's state.
#include "setup/codec/crc32.h"
#include "setup/codec/inflate.h"
#include "tests/host/codec/memory_io.h"

#if defined(_WIN32)
#define DECODER_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define DECODER_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A fresh job with the fast loop on, members not encrypted (as zlib and libdeflate see them),
// room for the largest member's output.
DECODER_MODULE_EXPORT void DecoderModuleBegin(unsigned largest) {
  Streams.Encrypted = false;
  Inflate.UseFastLoop = true;
  BeginMemoryJob();
  Streams.Output.reserve(largest);
}

// Decodes one member's stored bytes: the bytes produced, or -1 when the decoder failed. With
// `crc` set, also the CRC-32 of the output.
DECODER_MODULE_EXPORT long DecoderModuleInflate(const unsigned char* data, unsigned size, unsigned* crc) {
  if (InflateMemory(data, size) != INFLATE_OK) return -1;
  if (crc != nullptr) *crc = ~UpdateCrc32(0xFFFFFFFFu, Streams.Output.data(), Streams.Output.size());
  return static_cast<long>(Streams.Output.size());
}
