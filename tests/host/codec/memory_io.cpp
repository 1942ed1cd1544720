// The in-memory engine side of the decoder (see memory_io.h and setup/codec/inflate_io.h).
#include "tests/host/codec/memory_io.h"

#include <cstdlib>
#include <cstring>

#include "setup/codec/crc32.h"
#include "setup/codec/inflate.h"
#include "setup/codec/inflate_io.h"

MemoryStreams Streams;

namespace {
constexpr std::uint32_t kOutputBlock = kOutputBlockBytes;

// The writer's side of the cipher: the stored byte of `plain`, the writer's keys advanced with it.
unsigned char EncryptByte(unsigned char plain) {
  ZipKeys probe = Streams.EncryptionKeys;
  const unsigned char stored = static_cast<unsigned char>(plain ^ DecryptZipByte(probe, 0));  // the keystream byte
  DecryptZipByte(Streams.EncryptionKeys, stored);  // advances the keys with `plain`
  return stored;
}

std::uint32_t FillInput() {
  const std::size_t left = Streams.Size - Streams.Read;
  const std::uint32_t n = left < Streams.RefillSize ? static_cast<std::uint32_t>(left) : Streams.RefillSize;
  if (n == 0) return 0;
  // Not encrypted: the refill is the data itself, and nothing is pending (so nothing written).
  unsigned char* const refillEnd = const_cast<unsigned char*>(Streams.Data + Streams.Read + n);
  Streams.InputPointer = Streams.Data + Streams.Read;
  Streams.ToDecrypt.Next = Streams.ToDecrypt.End = refillEnd;
  if (Streams.Encrypted) {
    if (Streams.RefillBufferSize != n) {
      Streams.RefillBuffer.reset(new unsigned char[n]);
      Streams.RefillBufferSize = n;
    }
    for (std::uint32_t i = 0; i < n; ++i) Streams.RefillBuffer[i] = EncryptByte(Streams.Data[Streams.Read + i]);
    Streams.InputPointer = Streams.RefillBuffer.get();
    Streams.ToDecrypt.Next = Streams.RefillBuffer.get();
    Streams.ToDecrypt.End = Streams.RefillBuffer.get() + n;
  }
  Streams.Read += n;
  Streams.Refills.push_back(n);
  Streams.RefillAt.push_back(Streams.Requests);
  return n;
}
}  // namespace

int NextArchiveByte(std::uint16_t& slot) {
  ++Streams.Requests;
  if (Streams.InputAvail == 0) {
    const std::uint32_t n = FillInput();
    if (n == 0) {
      ++Streams.RequestsPastEnd;
      return ARCHIVE_DATA_ENDED;
    }
    Streams.InputAvail = n;
  }
  --Streams.InputAvail;
  // A few bytes at a time, so that the fast loop often meets the end of the decrypted bytes.
  if (Streams.InputPointer == Streams.ToDecrypt.Next) {
    const std::uint32_t left = static_cast<std::uint32_t>(Streams.ToDecrypt.End - Streams.ToDecrypt.Next);
    DecryptPendingBytes(Streams.ToDecrypt, Streams.ToDecrypt.Next + (left < 3 ? left : 3));
  }
  slot = *Streams.InputPointer++;
  return ARCHIVE_BYTE_DELIVERED;
}

PendingDecryption& ArchiveDecryption() { return Streams.ToDecrypt; }

std::uint32_t BufferedArchiveBytes(const unsigned char*& next) {
  next = Streams.InputPointer;
  return Streams.InputAvail;
}

const unsigned char* TakeArchiveBytes(std::uint32_t count) {
  const unsigned char* const first = Streams.InputPointer;
  DecryptPendingBytes(Streams.ToDecrypt, first + count);
  Streams.InputPointer += count;
  Streams.InputAvail -= count;
  Streams.Requests += count;
  return first;
}

unsigned char* OutputBufferSpace(std::uint32_t& room) {
  room = kOutputBlock - Streams.OutputCount;
  return Streams.OutputBuffer + Streams.OutputCount;
}

void CommitOutputBytes(std::uint32_t count) { Streams.OutputCount += count; }

void WriteOutputBlock(const unsigned char* block) {
  Streams.Output.insert(Streams.Output.end(), block, block + kOutputBlock);
  Streams.Writes.push_back(kOutputBlock);
}

unsigned char* DecoderWindow() { return Streams.Window; }

void* AllocateDecoderMemory(std::size_t bytes) { return std::malloc(bytes); }
void ReleaseDecoderMemory(void* block) { std::free(block); }

void BeginMemoryJob() {
  std::memset(Streams.Window, 0, sizeof Streams.Window);
  Streams.Output.clear();
  Streams.Writes.clear();
}

int InflateMemory(const unsigned char* data, std::size_t size, std::uint32_t refillSize) {
  Streams.Data = data;
  Streams.Size = size;
  Streams.Read = 0;
  Streams.RefillSize = refillSize;
  Streams.InputPointer = nullptr;
  Streams.InputAvail = 0;
  InitZipKeys(reinterpret_cast<const unsigned char*>("memory"));
  Streams.EncryptionKeys = Keys;
  Streams.ToDecrypt = PendingDecryption{nullptr, nullptr, Keys};
  Streams.Requests = 0;
  Streams.RequestsPastEnd = 0;
  Streams.Refills.clear();
  Streams.RefillAt.clear();
  Streams.OutputCount = 0;
  Streams.Output.clear();
  Streams.Writes.clear();
  const int result = InflateMember();
  if (Streams.OutputCount > 0) {  // the engine's write of what is left in the buffer
    Streams.Output.insert(Streams.Output.end(), Streams.OutputBuffer, Streams.OutputBuffer + Streams.OutputCount);
    Streams.Writes.push_back(Streams.OutputCount);
  }
  return result;
}

Observed DecodeObserved(const unsigned char* data, std::size_t size, std::uint32_t refillSize, bool fast) {
  const bool saved = Inflate.UseFastLoop;
  Inflate.UseFastLoop = fast;
  Inflate.ByteSlot = 0;
  BeginMemoryJob();
  const int result = InflateMemory(data, size, refillSize);
  Inflate.UseFastLoop = saved;
  return Observed{result,           Streams.Output,   Streams.Writes,    Streams.Refills, Streams.RefillAt,
                  Streams.Requests, Inflate.ByteSlot, Inflate.BitBuffer, Inflate.BitCount};
}

// The codec's tests and benchmarks run on Linux or under Wine, which both save the vector
// registers: the CRC-32 folds wherever the processor can.
bool PlatformSavesVectorRegisters() { return true; }
