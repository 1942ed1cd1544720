// An in-memory extraction engine for the decoder: the byte source, the output buffer and the
// window, with a record of every request, refill and write, so that tests can compare runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "setup/codec/inflate_io.h"
#include "setup/codec/zip_crypt.h"

struct MemoryStreams {
  // Input: the member's stored bytes, delivered in refills of at most RefillSize bytes.
  const unsigned char* Data = nullptr;          // stored bytes of the member
  std::size_t Size = 0;                         // their number
  std::size_t Read = 0;                         // bytes read by refills so far
  std::uint32_t RefillSize = 28672;             // bytes per refill
  const unsigned char* InputPointer = nullptr;  // next byte of the current refill
  std::uint32_t InputAvail = 0;                 // bytes of the current refill not yet delivered
  // With Encrypted set the member is encrypted as the engine meets it: each refill is a copy of
  // exactly the refill's size, encrypted with the keys of the password "memory" (set up by
  // InflateMemory), and Keys decrypt it as the decoder takes it (PendingDecryption), so a look
  // at a byte not yet decrypted, or a decryption out of order, decodes wrongly.
  bool Encrypted = true;
  std::unique_ptr<unsigned char[]> RefillBuffer;
  std::uint32_t RefillBufferSize = 0;
  ZipKeys EncryptionKeys = {};       // the writer's keys, one byte ahead of each refill
  PendingDecryption ToDecrypt = {};  // the part of the current refill still encrypted
  // Record of the byte source.
  std::uint64_t Requests = 0;           // bytes requested: NextArchiveByte calls plus taken bytes
  std::uint64_t RequestsPastEnd = 0;    // NextArchiveByte calls that returned 0
  std::vector<std::uint32_t> Refills;   // size of each refill
  std::vector<std::uint64_t> RefillAt;  // Requests at each refill
  // Output: the engine's 28672-byte buffer, and what was "written".
  unsigned char OutputBuffer[28692] = {};
  std::uint32_t OutputCount = 0;
  std::vector<unsigned char> Output;  // bytes written: the blocks and the last bytes
  std::vector<std::uint32_t> Writes;  // size of each write
  // The job's window: zero-filled by BeginJob, kept between members.
  unsigned char Window[kDecoderWindowBytes] = {};
};

extern MemoryStreams Streams;

// A fresh job: zero window, nothing recorded.
void BeginMemoryJob();

// One member as the engine runs it: input set, InflateMember, then what is left in the output
// buffer passed on. Returns InflateMember's result; the member's bytes are in Streams.Output.
int InflateMemory(const unsigned char* data, std::size_t size, std::uint32_t refillSize = 28672);

inline int InflateMemory(const std::vector<unsigned char>& data, std::uint32_t refillSize = 28672) {
  return InflateMemory(data.data(), data.size(), refillSize);
}

// Everything one member's decoding shows to the engine: compared between the fast loop and the
// plain path, which must agree on all of it.
struct Observed {
  int Result;                           // InflateMember's result
  std::vector<unsigned char> Output;    // the member's bytes
  std::vector<std::uint32_t> Writes;    // size of each write
  std::vector<std::uint32_t> Refills;   // size of each refill
  std::vector<std::uint64_t> RefillAt;  // Requests at each refill
  std::uint64_t Requests;               // bytes requested of the byte source
  std::uint16_t ByteSlot;               // the decoder's look-ahead byte slot at the end
  std::uint32_t BitBuffer;              // its bit buffer at the end
  unsigned BitCount;                    // and the bits in it
  bool operator==(const Observed&) const = default;
};

// One member decoded in a fresh job, with the fast loop on or off (the setting is restored).
Observed DecodeObserved(const unsigned char* data, std::size_t size, std::uint32_t refillSize, bool fast);
