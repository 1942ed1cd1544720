// The edge streams: fixed-code blocks and stored blocks written symbol by symbol, with the
// decoded bytes kept beside them.
#include "tests/fuzz/edge_streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kWindowSize = 32768;
constexpr unsigned kOutputBlock = 28672;
constexpr unsigned kLongestMatch = 258;
constexpr unsigned kPrefixSize = 300;   // varied literals that open every stream
constexpr unsigned kTailLiterals = 40;  // literals that end a stream after its edge

const unsigned kLengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned kDistanceBases[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

unsigned LengthExtraBits(unsigned index) { return index < 8 || index == 28 ? 0 : (index - 4) / 4; }
unsigned DistanceExtraBits(unsigned index) { return index < 4 ? 0 : index / 2 - 1; }

// The largest index whose base is at most value.
template <unsigned N>
unsigned BaseIndex(const unsigned (&bases)[N], unsigned value) {
  unsigned index = 0;
  while (index + 1 < N && bases[index + 1] <= value) ++index;
  return index;
}

// Writes a DEFLATE stream and decodes it as it goes: Plain is the output so far.
class StreamWriter {
 public:
  std::string Plain;

  void BeginFixedBlock(bool final) {
    PutBits(final ? 1 : 0, 1);
    PutBits(1, 2);
  }
  void EndBlock() { PutSymbol(256); }

  void Literal(unsigned char byte) {
    PutSymbol(byte);
    Plain += char(byte);
  }

  // A match of `length` (3..258) at `distance` (1..32768, within the output so far).
  void Match(unsigned length, unsigned distance) {
    if (length < 3 || length > kLongestMatch || distance < 1 || distance > kWindowSize || distance > Plain.size()) {
      std::fprintf(stderr, "bad match %u at %u\n", length, distance);
      std::exit(1);
    }
    const unsigned lengthIndex = BaseIndex(kLengthBases, length);
    PutSymbol(257 + lengthIndex);
    PutBits(length - kLengthBases[lengthIndex], LengthExtraBits(lengthIndex));
    const unsigned distanceIndex = BaseIndex(kDistanceBases, distance);
    PutCode(distanceIndex, 5);
    PutBits(distance - kDistanceBases[distanceIndex], DistanceExtraBits(distanceIndex));
    for (unsigned i = 0; i < length; ++i) Plain += Plain[Plain.size() - distance];
  }

  // A whole stored block of `data` (at most 65535 bytes).
  void StoredBlock(bool final, const std::string& data) {
    PutBits(final ? 1 : 0, 1);
    PutBits(0, 2);
    AlignToByte();
    PutBits(std::uint32_t(data.size()), 16);
    PutBits(~std::uint32_t(data.size()) & 0xFFFF, 16);
    out_ += data;
    Plain += data;
  }

  // Matches at `distance` (or the whole output so far, when shorter) up to exactly `position`
  // bytes of output; the last two or fewer bytes as literals.
  void AdvanceTo(std::size_t position, unsigned distance) {
    while (Plain.size() < position) {
      const std::size_t left = position - Plain.size();
      const unsigned d = Plain.size() < distance ? unsigned(Plain.size()) : distance;
      if (left < 3 || d == 0)
        Literal(VariedByte(Plain.size()));
      else if (left > kLongestMatch + 3)
        Match(kLongestMatch, d);
      else if (left > kLongestMatch)
        Match(unsigned(left - 3), d);
      else
        Match(unsigned(left), d);
    }
  }

  // Varied literals up to exactly `position` bytes of output.
  void LiteralsTo(std::size_t position) {
    while (Plain.size() < position) Literal(VariedByte(Plain.size()));
  }

  std::string Finish() {
    AlignToByte();
    return out_;
  }

  static unsigned char VariedByte(std::size_t i) { return static_cast<unsigned char>((i * 7 + i / 13) % 251); }

 private:
  std::string out_;
  std::uint32_t pending_ = 0;
  unsigned pendingBits_ = 0;

  // `count` bits of `value`, its lowest bit first.
  void PutBits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      pending_ |= ((value >> i) & 1u) << pendingBits_;
      if (++pendingBits_ == 8) {
        out_ += char(pending_);
        pending_ = 0;
        pendingBits_ = 0;
      }
    }
  }
  // A prefix code of `length` bits, its highest bit first.
  void PutCode(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) PutBits((code >> i) & 1u, 1);
  }
  // A symbol of the fixed literal/length code.
  void PutSymbol(unsigned symbol) {
    if (symbol < 144)
      PutCode(0x30 + symbol, 8);
    else if (symbol < 256)
      PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280)
      PutCode(symbol - 256, 7);
    else
      PutCode(0xC0 + symbol - 280, 8);
  }
  void AlignToByte() {
    if (pendingBits_ > 0) PutBits(0, 8 - pendingBits_);
  }
};

// What follows an edge: two literals, a 258-byte match and enough literals that the decoder's
// fast loop, which needs some input in hand, still runs at the edge.
void PutTail(StreamWriter& w) {
  w.Literal('x');
  w.Literal('y');
  w.Match(kLongestMatch, 1);
  w.LiteralsTo(w.Plain.size() + kTailLiterals);
}

std::string Signed(int delta) { return (delta < 0 ? "-" : "+") + std::to_string(std::abs(delta)); }

EdgeStream Done(std::string name, StreamWriter& w) {
  std::string plain = w.Plain;
  return {std::move(name), w.Finish(), std::move(plain)};
}

// A match of `length` at `distance` that ends at `edge` + `delta`; then either the end of the
// stream or the tail.
EdgeStream MatchAtEdge(unsigned edge, int delta, unsigned length, unsigned distance, bool last) {
  StreamWriter w;
  w.BeginFixedBlock(true);
  w.LiteralsTo(kPrefixSize);
  w.AdvanceTo(edge + delta - length, kPrefixSize);
  w.Match(length, distance);
  if (!last) PutTail(w);
  w.EndBlock();
  return Done("match" + std::to_string(length) + "-to-" + std::to_string(edge) + Signed(delta) + "-dist" +
                  std::to_string(distance) + (last ? "-last" : ""),
              w);
}

// Literals only up to `edge` + `delta`, then the tail: the input position runs with the output,
// so the edge lies near the same offset of the stream (the input's refills).
EdgeStream LiteralsToEdge(unsigned edge, int delta) {
  StreamWriter w;
  w.BeginFixedBlock(true);
  w.LiteralsTo(edge + delta);
  PutTail(w);
  w.EndBlock();
  return Done("literals-to-" + std::to_string(edge) + Signed(delta), w);
}

// Past the window's end, a 258-byte match at window position `position` whose source lies
// `distance` back: it wraps around the window's end when distance > position.
EdgeStream WrappedMatch(unsigned position, unsigned distance) {
  StreamWriter w;
  w.BeginFixedBlock(true);
  w.LiteralsTo(kPrefixSize);
  w.AdvanceTo(kWindowSize + position, kPrefixSize);
  w.Match(kLongestMatch, distance);
  w.Match(kLongestMatch, kWindowSize);
  PutTail(w);
  w.EndBlock();
  return Done("wrapped-at-" + std::to_string(position) + "-dist" + std::to_string(distance), w);
}

// A stored block of `size` bytes that ends at `edge` + `delta`, between two fixed blocks; the
// second copies across the stored bytes, then the tail.
EdgeStream StoredAtEdge(unsigned edge, int delta, unsigned size) {
  StreamWriter w;
  w.BeginFixedBlock(false);
  w.LiteralsTo(kPrefixSize);
  w.AdvanceTo(edge + delta - size, kPrefixSize);
  w.EndBlock();
  std::string data;
  for (unsigned i = 0; i < size; ++i) data += char(StreamWriter::VariedByte(i * 3 + 1));
  w.StoredBlock(false, data);
  w.BeginFixedBlock(true);
  w.Match(kLongestMatch, size < kLongestMatch ? kLongestMatch : size);
  PutTail(w);
  w.EndBlock();
  return Done("stored" + std::to_string(size) + "-to-" + std::to_string(edge) + Signed(delta), w);
}

// One final stored block of `size` bytes, the whole stream.
EdgeStream StoredOnly(unsigned size) {
  StreamWriter w;
  std::string data;
  for (unsigned i = 0; i < size; ++i) data += char(StreamWriter::VariedByte(i));
  w.StoredBlock(true, data);
  return Done("stored-only-" + std::to_string(size), w);
}

std::vector<EdgeStream> MakeEdgeStreams() {
  std::vector<EdgeStream> streams;
  for (unsigned edge : {kOutputBlock, kWindowSize, 2 * kWindowSize})
    for (int delta : {-1, 0, 1}) {
      for (unsigned length : {kLongestMatch, 3u})
        for (unsigned distance : {1u, kPrefixSize})
          streams.push_back(MatchAtEdge(edge, delta, length, distance, false));
      streams.push_back(MatchAtEdge(edge, delta, kLongestMatch, 1, true));
      if (edge == 2 * kWindowSize)
        streams.push_back(MatchAtEdge(edge, delta, kLongestMatch, kWindowSize, false));
      else
        streams.push_back(LiteralsToEdge(edge, delta));
    }
  for (unsigned position : {1u, 10u, 257u})
    for (unsigned extra : {1u, 200u}) streams.push_back(WrappedMatch(position, position + extra));
  for (unsigned edge : {kOutputBlock, kWindowSize})
    for (int delta : {-1, 0, 1})
      for (unsigned size : {1u, 1000u}) streams.push_back(StoredAtEdge(edge, delta, size));
  for (unsigned size : {kOutputBlock, kWindowSize - 1, kWindowSize, kWindowSize + 1})
    streams.push_back(StoredOnly(size));
  return streams;
}

}  // namespace

const std::vector<EdgeStream>& EdgeStreams() {
  static const std::vector<EdgeStream> streams = MakeEdgeStreams();
  return streams;
}
