// Raw DEFLATE streams written symbol by symbol to meet the decoder's edges: matches and stored
// blocks that end at, just before and just after the end of the 32768-byte window and of the
// 28672-byte output block, matches whose source wraps around the window's end, and 258-byte
// matches that end a stream. Shared by the seed programs of both fuzz targets.
#pragma once

#include <string>
#include <vector>

struct EdgeStream {
  std::string Name;      // what the stream meets, e.g. "match258-at-32768+1-dist1"
  std::string Deflated;  // the raw DEFLATE stream
  std::string Plain;     // what it decodes to
};

const std::vector<EdgeStream>& EdgeStreams();
