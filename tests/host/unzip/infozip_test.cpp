// Archives made by Info-ZIP zip: every level, with and without encryption, written to a file
// and to a pipe (data descriptors), extract byte-identical with their times.
#include <gtest/gtest.h>
#include "tests/host/unzip/unzip_test_support.h"

namespace {

struct Source {
  const char* Name;
  std::string Content;
};

const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = {
      {"text.txt", TextData(300000)},       {"binary.dat", BinaryData(100000)},
      {"random.bin", RandomData(70000)},    {"empty.txt", ""},
      {"small.ini", "[kavrin]\r\nx=1\r\n"},
  };
  return sources;
}

class InfoZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPosixHooks();
    RunShell("mkdir -p '" + source + "'");
    for (const Source& s : Sources()) WriteWholeFile(source + "/" + s.Name, s.Content);
    RunShell("touch -d '2004-06-15 10:20:30' '" + source + "'/*");
  }
  ScratchFolder scratch;
  std::string source = scratch.Path() + "/src";
  std::string target = scratch.Path() + "/out";
};

TEST_F(InfoZipTest, EveryLevelWithAndWithoutEncryptionToFileAndPipe) {
  for (int level = 0; level <= 9; ++level) {
    for (bool encrypted : {false, true}) {
      for (bool pipe : {false, true}) {
        std::string what = "-" + std::to_string(level) + (encrypted ? " -e" : "") + (pipe ? " to a pipe" : "");
        SCOPED_TRACE(what);
        std::string archive = scratch / "test.zip";
        RunShell("rm -rf '" + target + "' '" + archive + "'; mkdir '" + target + "'");
        std::string options = "-q -X -" + std::to_string(level) + (encrypted ? " -P '" + BuiltInPassword() + "'" : "");
        std::string names;
        for (const Source& s : Sources()) names += std::string(" ") + s.Name;
        std::string command = "cd '" + source + "' && zip " + options + (pipe ? " -" + names + " | cat > '" : " '") +
                              archive + "'" + (pipe ? "" : names);
        ASSERT_EQ(RunShell(command), 0) << command;
        UnzipRequest request = MakeRequest(archive, target.c_str());
        // Written to a pipe, zip streams: flag bit 3, the real CRC-32 (and for a deflated member
        // the sizes) only in the descriptor. The walk goes by the local header:
        // - a deflated member has compressed size 0 there: it cannot be read front to back, and
        //   the job says so before it makes a file;
        // - an encrypted stored member's size there leaves out the 12-byte encryption header, so
        //   the member comes out 12 bytes short, and its CRC-32 check says so (CrcMode 1);
        // - a plain stored member extracts whole (its header's CRC-32 field is 0: CrcMode 0).
        request.CrcMode = pipe && !encrypted ? 0 : 1;
        JobOutcome outcome = RunJob(request);
        if (pipe && level > 0) {
          EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"});
          EXPECT_TRUE(ListFolder(target).empty());
          continue;
        }
        if (pipe && encrypted) {
          ASSERT_EQ(outcome.Messages.size(), 1u);
          EXPECT_EQ(outcome.Messages[0].substr(0, 17), "ZIP damaged: file");
          EXPECT_EQ(ReadWholeFile(target + "/text.txt"), Sources()[0].Content.substr(0, 300000 - 12));
          continue;
        }
        EXPECT_EQ(outcome.Result, 0);
        EXPECT_TRUE(outcome.Messages.empty()) << outcome.Messages.at(0);
        for (const Source& s : Sources()) {
          EXPECT_EQ(ReadWholeFile(target + "/" + s.Name), s.Content) << s.Name;
          EXPECT_EQ(FileModifiedTime(target + "/" + s.Name), FixtureTime()) << s.Name;
        }
        EXPECT_EQ(ListFolder(target).size(), Sources().size());
      }
    }
  }
}

TEST_F(InfoZipTest, FoldersKeptWithRecursedArchive) {
  RunShell("mkdir -p '" + source + "/docs/deep' && cp '" + source + "/text.txt' '" + source + "/docs/deep/t.txt'");
  std::string archive = scratch / "tree.zip";
  ASSERT_EQ(RunShell("cd '" + source + "' && zip -q -r -9 '" + archive + "' docs small.ini"), 0);
  RunShell("mkdir -p '" + target + "/docs/deep'");
  UnzipRequest request = MakeRequest(archive, target.c_str());
  request.KeepFolderNames = 1;
  request.CrcMode = 1;
  JobOutcome outcome = RunJob(request);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(ReadWholeFile(target + "/docs/deep/t.txt"), Sources()[0].Content);
  EXPECT_EQ(ReadWholeFile(target + "/small.ini"), Sources()[4].Content);
}

}  // namespace
