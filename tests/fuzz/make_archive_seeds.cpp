// Writes the archive fuzz target's seeds into the folder named by argv[1]: the crafted archives of
// the engine's tests, archives made by Info-ZIP zip, archives of the edge streams
// (edge_streams.h) and archives for the signature scan, each behind a byte of request options,
// and the inputs of the folder argv[2] (found faults, kept as they are).
#include <string>
#include <vector>
#include "tests/fuzz/edge_streams.h"
#include "tests/host/unzip/unzip_test_support.h"

namespace {

// Options bytes of the target (fuzz_archive.cpp).
constexpr char CRC_CHECKED = 4, WITH_PASSWORD = 16, CANCEL_AT_SECOND_DRAIN = 2 << 5;

CraftedMember EdgeMember(const std::string& name, const EdgeStream& edge) {
  CraftedMember member = StoredMember(name, edge.Plain);
  member.Method = 8;
  member.Stored = edge.Deflated;
  member.CompressedSize = uint32_t(edge.Deflated.size());
  return member;
}

// Archives of the edge streams, behind their options byte: each stream as a member; three in a
// row (the window kept from one member to the next); members whose stored size lies to the walk
// (too small, too large: the next header is taken as data), with data descriptors, encrypted with
// the build's password.
std::vector<std::string> EdgeArchives() {
  const std::vector<EdgeStream>& edges = EdgeStreams();
  std::vector<std::string> archives;
  for (const EdgeStream& edge : edges) archives.push_back(CRC_CHECKED + CraftArchive({EdgeMember("e", edge)}));
  for (size_t i = 0; i + 2 < edges.size(); i += 3)
    archives.push_back(CRC_CHECKED + CraftArchive({EdgeMember("a", edges[i]), EdgeMember("b", edges[i + 1]),
                                                   EdgeMember("c", edges[i + 2])}));
  const CraftedMember next = StoredMember("next", TextData(100));
  for (size_t i : {size_t(0), edges.size() / 2, edges.size() - 1}) {
    const CraftedMember member = EdgeMember("lie", edges[i]);
    const uint32_t size = member.CompressedSize;
    for (uint32_t lie : {size - 1, size / 2, size + 1, size + 40}) {
      CraftedMember lying = member;
      lying.CompressedSize = lie;
      archives.push_back(CRC_CHECKED + CraftArchive({lying, next}));
    }
    for (bool withSignature : {false, true}) {
      CraftedMember described = member;
      AddDataDescriptor(described, withSignature);
      archives.push_back(CRC_CHECKED + CraftArchive({described, next}));
      described.CompressedSize = size - 1;
      archives.push_back(char(0) + CraftArchive({described, next}));
    }
    CraftedMember encrypted = member, describedEncrypted = member;
    EncryptMember(encrypted, BuiltInPassword());
    AddDataDescriptor(describedEncrypted, true);
    EncryptMember(describedEncrypted, BuiltInPassword());
    for (char options : {char(CRC_CHECKED | WITH_PASSWORD), CRC_CHECKED})
      archives.push_back(options + CraftArchive({encrypted, describedEncrypted, next}));
  }
  return archives;
}

// Archives for the scan for the next signature, which reads in blocks and drains the queue every
// 64 KB it scans: runs of zeros between records up to past a drain, the next signature split
// over the edges of the first two blocks (a block: UNZIP_BLOCK_SIZE bytes, the next one from 3
// bytes before its end) and near 64 KB, junk tails with no end record, a signature or part of one
// as the file's last bytes, and a scan that starts from a member's data end (a descriptor
// without signature).
std::vector<std::string> ScanArchives() {
  constexpr size_t BLOCK = 28672, STEP = BLOCK - 3;
  const CraftedMember a = StoredMember("a", TextData(300)), b = DeflatedMember("b", TextData(2000));
  CraftedMember aBare = a;
  AddDataDescriptor(aBare, false);
  const std::string rest = LocalRecord(b) + CentralRecord(a) + CentralRecord(b) + EndRecord(2);
  std::vector<std::string> archives;
  for (size_t zeros : {size_t(1), size_t(3), size_t(100), STEP, size_t(65536), size_t(66000)})
    archives.push_back(CRC_CHECKED + LocalRecord(a) + std::string(zeros, '\0') + rest);
  // Cancelled at the second drain: a's report is the first, the scan's after 64 KB the second.
  for (size_t zeros : {size_t(66000), size_t(131000)})
    archives.push_back(char(CANCEL_AT_SECOND_DRAIN | CRC_CHECKED) + LocalRecord(a) + std::string(zeros, '\0') + rest);
  // The next signature's first byte lies `junk` bytes after a's record; the scan's first
  // candidate is its second byte.
  for (size_t edge : {STEP, 2 * STEP, size_t(65536)})
    for (size_t split = 0; split < 4; ++split) {
      const size_t junk = edge + split;
      archives.push_back(CRC_CHECKED + LocalRecord(a) + std::string(junk, 'P') + rest);
      archives.push_back(char(2) + LocalRecord(aBare) + std::string(junk - 12, '\0') + rest);
    }
  for (const char* tail : {"", "PK", "PK\x05", "PK\x01\x02", "PK\x03\x04", "PK\x05\x06"}) {
    archives.push_back(CRC_CHECKED + LocalRecord(a) + LocalRecord(b) + std::string(BLOCK, '\0') + tail);
    archives.push_back(CRC_CHECKED + LocalRecord(a) + std::string(STEP - 1, 'K') + tail);
  }
  archives.push_back(CRC_CHECKED + CraftArchive({a, b}) + std::string(70000, '\0'));
  return archives;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string folder = argv[1];
  RunShell("mkdir -p '" + folder + "'");
  const std::string text = TextData(5000), data = RandomData(3000);
  CraftedMember stored = StoredMember("dir/a.txt", text), deflated = DeflatedMember("b.bin", text + data, 9);
  CraftedMember encrypted = DeflatedMember("c.txt", text), described = StoredMember("d", data);
  EncryptMember(encrypted, BuiltInPassword());
  AddDataDescriptor(described, false);
  CraftedMember junk = StoredMember("/e", "x");
  junk.After = "JUNK";
  CraftedMember folderEntry = StoredMember("folder/", "");
  CraftedMember up = StoredMember("../up", "u");
  std::vector<std::string> archives = {
      CraftArchive({stored, deflated}),
      CraftArchive({encrypted, described, junk}),
      CraftArchive({folderEntry, up, StoredMember("", "")}),
      LocalRecord(stored) + "garbage",
  };
  // Info-ZIP zip: stored, deflated with encryption, and streamed to a pipe.
  ScratchFolder scratch;
  WriteWholeFile(scratch / "t.txt", text);
  WriteWholeFile(scratch / "r.bin", data);
  const std::string cd = "cd '" + scratch.Path() + "' && ";
  RunShell(cd + "zip -q -0 z0.zip t.txt r.bin && zip -q -9 -P '" + BuiltInPassword() + "' z9e.zip t.txt r.bin" +
           " && zip -q -0 - t.txt | cat > zp.zip");
  for (const char* name : {"z0.zip", "z9e.zip", "zp.zip"}) archives.push_back(ReadWholeFile(scratch / name));
  int n = 0;
  for (const std::string& archive : archives)
    for (char options : {'\0', '\1', '\2', '\5', '\x14'})
      WriteWholeFile(folder + "/seed" + std::to_string(n++), options + archive);
  for (const std::string& seed : EdgeArchives()) WriteWholeFile(folder + "/edge" + std::to_string(n++), seed);
  for (const std::string& seed : ScanArchives()) WriteWholeFile(folder + "/scan" + std::to_string(n++), seed);
  RunShell("cp '" + std::string(argv[2]) + "'/* '" + folder + "'/");
  return 0;
}
