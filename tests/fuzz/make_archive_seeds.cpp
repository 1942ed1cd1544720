// Writes the archive fuzz target's seeds into the folder named by argv[1]: the crafted archives of
// the engine's tests and archives made by Info-ZIP zip, each behind a byte of request options,
// and the inputs of the folder argv[2] (found faults, kept as they are).
#include <string>
#include <vector>
#include "tests/host/unzip/unzip_test_support.h"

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
    for (char options : {'\0', '\1', '\2', '\5'}) WriteWholeFile(folder + "/seed" + std::to_string(n++), options + archive);
  RunShell("cp '" + std::string(argv[2]) + "'/* '" + folder + "'/");
  return 0;
}
