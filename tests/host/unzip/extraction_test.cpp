// Member extraction: refill and write sizes, progress reports, cancel, the failures that delete
// the half-written file, the CRC-32 check, decryption and the password in force.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "setup/codec/zip_crypt.h"
#include "setup/unzip/unzip.h"
#include "tests/host/unzip/unzip_test_support.h"

namespace {

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPosixHooks();
    RunShell("mkdir -p '" + target + "'");
  }
  void TearDown() override { ArchivePassword = builtIn; }
  JobOutcome Extract(const std::string& bytes, uint16_t crcMode = 0) {
    WriteWholeFile(archive, bytes);
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.CrcMode = crcMode;
    return RunJob(request);
  }
  ScratchFolder scratch;
  std::string archive = scratch / "test.zip";
  std::string target = scratch.Path() + "/out";
  const unsigned char* builtIn = ArchivePassword;
};

TEST_F(ExtractionTest, RefillsAndWritesComeInBlocksOf28672) {
  struct Case {
    size_t Size;                    // a stored member's size
    std::vector<uint32_t> Refills;  // reads of member data
    std::vector<uint32_t> Writes;   // writes to its file
  };
  const std::vector<Case> cases = {
      {0, {}, {}},
      {28672, {28672}, {28672}},
      {100000, {28672, 28672, 28672, 13984}, {28672, 28672, 28672, 13984}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    Hooks.RecordIo = true;
    const std::string content = RandomData(c.Size);
    JobOutcome outcome = Extract(CraftArchive({StoredMember("m.bin", content)}), 1);
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_EQ(ReadWholeFile(target + "/m.bin"), content);
    // signature, header, name; the refills; central header with its name; end record.
    std::vector<uint32_t> reads = {4, 26, 5};
    reads.insert(reads.end(), c.Refills.begin(), c.Refills.end());
    reads.insert(reads.end(), {4, 42, 5, 4, 18});
    EXPECT_EQ(outcome.Sizes(PosixEvent::Read), reads);
    EXPECT_EQ(outcome.Sizes(PosixEvent::Written), c.Writes);
  }
}

TEST_F(ExtractionTest, DeflatedOutputIsWrittenInBlocksOf28672) {
  Hooks.RecordIo = true;
  const std::string content = TextData(100000);
  JobOutcome outcome = Extract(CraftArchive({DeflatedMember("t.txt", content, 9)}), 1);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(outcome.Sizes(PosixEvent::Written), (std::vector<uint32_t>{28672, 28672, 28672, 13984}));
  EXPECT_EQ(ReadWholeFile(target + "/t.txt"), content);
}

TEST_F(ExtractionTest, ProgressCountsRefilledBytesInUnitsOf10240) {
  // Two members of 28672 and 5000 stored bytes: each start is a forced report; the first refill
  // (28672 bytes) reaches 2 units; the second (5000) stays below the next 10240.
  JobOutcome outcome =
      Extract(CraftArchive({StoredMember("a", RandomData(28672)), StoredMember("b", RandomData(5000))}));
  EXPECT_EQ(outcome.Progress(), (std::vector<uintptr_t>{0, 2, 2}));
  EXPECT_EQ(outcome.SetFiles(), (std::vector<std::string>{"a", "b"}));
  // The member's name goes first, then its forced report.
  std::vector<unsigned> sent;
  for (const PosixEvent& event : outcome.Events)
    if (event.What == PosixEvent::Sent) sent.push_back(event.Message);
  EXPECT_EQ(sent, (std::vector<unsigned>{WM_SETUP_SETFILE, WM_SETUP_PROGRESS, WM_SETUP_PROGRESS, WM_SETUP_SETFILE,
                                         WM_SETUP_PROGRESS}));
}

TEST_F(ExtractionTest, CancelDuringTheThirdOfFiveMembers) {
  // Five stored members of 50000 bytes: reports 1-3 belong to the first member (start, two
  // refills), 4-6 to the second, 7-9 to the third; at report 9 its first 28672 bytes are written.
  for (bool byFlag : {false, true}) {
    SCOPED_TRACE(byFlag ? "cancel flag set while the queue is drained" : "owner replies cancel");
    ResetPosixHooks();
    RunShell("rm -f '" + target + "'/*");
    int reports = 0;
    Hooks.Owner = [&](unsigned message, uintptr_t, intptr_t) -> intptr_t {
      if (message != WM_SETUP_PROGRESS || ++reports != 9) return 0;
      EXPECT_EQ(ReadWholeFile(target + "/m3").size(), 28672u);
      if (byFlag) Hooks.CancelRequested = 1;
      return byFlag ? 0 : 1;
    };
    std::vector<CraftedMember> members;
    for (int i = 1; i <= 5; ++i) members.push_back(StoredMember("m" + std::to_string(i), RandomData(50000, i)));
    JobOutcome outcome = Extract(CraftArchive(members));
    EXPECT_EQ(outcome.Returned, 1);
    EXPECT_EQ(outcome.Result, UNZIP_CANCELLED);
    EXPECT_TRUE(outcome.Messages.empty());
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(ReadWholeFile(target + "/m2"), RandomData(50000, 2));
  }
}

// A cancel at each report of a member deflated in several blocks leaves the job where the
// decoder holds its tables: the non-local exit does not unwind, and the job releases them
// (LeakSanitizer fails this program at its end otherwise).
TEST_F(ExtractionTest, CancelAtEveryReportOfADeflatedMemberReleasesEverything) {
  std::string content;  // text broken by random runs: dynamic blocks, and enough refills to stop in
  for (int i = 0; i < 40; ++i) content += TextData(6000) + RandomData(3000, i);
  const std::string archive = CraftArchive({DeflatedMember("big.bin", content, 9), StoredMember("after", "a")});
  int total = 0;
  Hooks.Owner = [&](unsigned message, uintptr_t, intptr_t) -> intptr_t {
    return message == WM_SETUP_PROGRESS ? ++total, 0 : 0;
  };
  ASSERT_EQ(Extract(archive).Result, 0);
  ASSERT_GT(total, 5);
  for (int at = 1; at <= total; ++at) {
    SCOPED_TRACE(at);
    ResetPosixHooks();
    int reports = 0;
    Hooks.Owner = [&](unsigned message, uintptr_t, intptr_t) -> intptr_t {
      return message == WM_SETUP_PROGRESS && ++reports == at;
    };
    JobOutcome outcome = Extract(archive);
    EXPECT_EQ(outcome.Result, UNZIP_CANCELLED);
    EXPECT_TRUE(outcome.Messages.empty());
  }
}

TEST_F(ExtractionTest, CancelFlagIsReadOnlyAfterAReportWhoseReplyIsZero) {
  // The flag set before the job is not seen until the first report has been answered.
  Hooks.CancelRequested = 1;
  int reports = 0;
  Hooks.Owner = [&](unsigned message, uintptr_t, intptr_t) -> intptr_t {
    return message == WM_SETUP_PROGRESS ? ++reports, 0 : 0;
  };
  JobOutcome outcome = Extract(CraftArchive({StoredMember("a", "x")}));
  EXPECT_EQ(outcome.Result, UNZIP_CANCELLED);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(ListFolder(target).empty());
}

// Failures while a member is written: one message, Result 2, the member's file deleted, the
// member before it kept.
TEST_F(ExtractionTest, FailuresDeleteTheHalfWrittenFile) {
  const std::string big = RandomData(100000);
  CraftedMember method12 = StoredMember("m.bin", big);
  method12.Method = 12;
  const std::string truncatedArchive =
      LocalRecord(StoredMember("keep", "k")) + LocalRecord(StoredMember("m.bin", big)).substr(0, 70000);
  struct Case {
    const char* Name;
    std::string Bytes;
    int FailWriteAt, ShortWriteAt;
    std::string Message;
  };
  const std::string keep = LocalRecord(StoredMember("keep", "k"));
  const std::vector<Case> cases = {
      {"1030 the output is a folder", keep + LocalRecord(StoredMember("sub", big)), 0, 0,
       "Can't create output file: " + Backslashed(target) + "\\sub"},
      {"1032 unknown compression", keep + LocalRecord(method12), 0, 0, "unknown compression"},
      {"1036 write fails", keep + LocalRecord(StoredMember("m.bin", big)), 3, 0,
       "Error writing to " + Backslashed(target) + "\\m.bin.  Possible cause: disk full"},
      {"1036 write is short", keep + LocalRecord(StoredMember("m.bin", big)), 0, 2,
       "Error writing to " + Backslashed(target) + "\\m.bin.  Possible cause: disk full"},
      {"1037 data ends early", truncatedArchive, 0, 0, "Error reading " + archive + ".  Possible cause: bad disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetPosixHooks();
    RunShell("rm -rf '" + target + "'/*; mkdir '" + target + "/sub'");
    Hooks.FailWriteAt = c.FailWriteAt;
    Hooks.ShortWriteAt = c.ShortWriteAt;
    JobOutcome outcome = Extract(c.Bytes + EndRecord(0));
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{c.Message});
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"keep", "sub"}));
  }
}

TEST_F(ExtractionTest, CrcModeOneStopsAtAMismatchAndKeepsThatFile) {
  CraftedMember bad = DeflatedMember("bad.txt", TextData(5000));
  bad.Crc = 0x12345678;
  const std::string bytes = CraftArchive({bad, StoredMember("next", "n")});
  JobOutcome outcome = Extract(bytes, 1);
  char expected[400];
  snprintf(expected, sizeof expected, "ZIP damaged: file %s\\bad.txt: Bad CRC %08x (should be 12345678)",
           Backslashed(target).c_str(), Crc32Of(TextData(5000)));
  EXPECT_EQ(outcome.Result, UNZIP_FAILED);
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{expected});
  EXPECT_EQ(ListFolder(target), std::vector<std::string>{"bad.txt"});
  EXPECT_EQ(ReadWholeFile(target + "/bad.txt"), TextData(5000));

  RunShell("rm -f '" + target + "'/*");
  for (uint16_t mode : {0, 2}) {
    outcome = Extract(bytes, mode);
    EXPECT_EQ(outcome.Result, 0) << mode;
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"bad.txt", "next"}));
  }
}

TEST_F(ExtractionTest, DamagedDeflateDataKeepsWhatWasDecodedAndTheWalkGoesOn) {
  // A deflated member whose data turns invalid halfway: with CrcMode 0 its file keeps the bytes
  // decoded before the damage and the next member is still found (by the scan).
  const std::string content = TextData(200000);
  CraftedMember damaged = DeflatedMember("damaged.txt", content, 1);
  for (size_t i = damaged.Stored.size() / 2; i < damaged.Stored.size() / 2 + 64; ++i) damaged.Stored[i] = char(0xFF);
  JobOutcome outcome = Extract(CraftArchive({damaged, StoredMember("next", "n")}));
  EXPECT_EQ(outcome.Result, 0);
  std::string written = ReadWholeFile(target + "/damaged.txt");
  // Damaged data may decode into wrong bytes for a while before an invalid code stops it; what
  // came before the damage is right.
  EXPECT_LT(written.size(), content.size());
  ASSERT_GT(written.size(), 1000u);
  EXPECT_TRUE(written.compare(0, 1000, content, 0, 1000) == 0);
  EXPECT_EQ(ReadWholeFile(target + "/next"), "n");
}

TEST_F(ExtractionTest, ExistingFilesAreOverwritten) {
  WriteWholeFile(target + "/a", std::string(100000, 'o'));
  EXPECT_EQ(Extract(CraftArchive({StoredMember("a", "new")})).Result, 0);
  EXPECT_EQ(ReadWholeFile(target + "/a"), "new");
}

TEST_F(ExtractionTest, ALinkAtAMembersNameIsReplacedNotWrittenThrough) {
  const std::string elsewhere = scratch / "elsewhere";
  struct Case {
    const char* Name;
    std::string Setup;  // what is made at the member's name, `target`/m (shell, in the scratch folder)
    bool Extracted;     // the member's file is there afterwards, a plain file of one name
  };
  const std::vector<Case> cases = {
      {"a symbolic link to a file", "ln -s ../elsewhere/victim out/m", true},
      {"a dangling symbolic link", "ln -s ../elsewhere/absent out/m", true},
      {"a symbolic link to a folder", "ln -s ../elsewhere out/m", true},
      {"a hard link", "ln elsewhere/victim out/m", true},
      {"a plain file", "echo old >out/m", true},
      {"a pipe", "mkfifo out/m", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunShell("cd '" + scratch.Path() + "' && rm -rf out elsewhere && mkdir out elsewhere && echo victim >elsewhere/victim && " + c.Setup);
    const JobOutcome outcome = Extract(CraftArchive({StoredMember("m", "new")}));
    EXPECT_EQ(outcome.Result, c.Extracted ? 0 : UNZIP_FAILED);
    EXPECT_EQ(ReadWholeFile(elsewhere + "/victim"), "victim\n");
    EXPECT_EQ(ListFolder(elsewhere), std::vector<std::string>{"victim"});
    if (c.Extracted) {
      struct stat info;
      ASSERT_EQ(lstat((target + "/m").c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1u);
      EXPECT_EQ(ReadWholeFile(target + "/m"), "new");
    }
  }
}

TEST_F(ExtractionTest, EncryptedMembersWithTheBuiltInPassword) {
  const std::string text = TextData(70000), data = RandomData(30000);
  CraftedMember stored = StoredMember("stored.bin", data), deflated = DeflatedMember("deflated.txt", text);
  EncryptMember(stored, BuiltInPassword());
  EncryptMember(deflated, BuiltInPassword());
  // With flag bit 3 the check byte is the time's high byte, not the crc's.
  CraftedMember described = DeflatedMember("described.txt", text);
  described.Time = 0xAB00 | (described.Crc >> 24 ^ 0x55);
  described.Flags |= 8;
  EncryptMember(described, BuiltInPassword());
  AddDataDescriptor(described, true);
  Hooks.RecordIo = true;
  JobOutcome outcome = Extract(CraftArchive({stored, deflated, described}), 1);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_TRUE(outcome.Messages.empty());
  EXPECT_EQ(ReadWholeFile(target + "/stored.bin"), data);
  EXPECT_EQ(ReadWholeFile(target + "/deflated.txt"), text);
  EXPECT_EQ(ReadWholeFile(target + "/described.txt"), text);
  // The encryption header is read apart and not counted: the stored member's refills are 28672
  // and 1328 bytes (30000 of data).
  std::vector<uint32_t> reads = outcome.Sizes(PosixEvent::Read);
  EXPECT_EQ(std::vector<uint32_t>(reads.begin() + 3, reads.begin() + 6), (std::vector<uint32_t>{12, 28672, 1328}));
}

TEST_F(ExtractionTest, PasswordFailures) {
  CraftedMember member = StoredMember("secret", "s");
  EncryptMember(member, "another password");
  const std::string bytes = CraftArchive({StoredMember("plain", "p"), member});
  JobOutcome outcome = Extract(bytes);
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{"INCORRECT PASSWORD"});
  EXPECT_EQ(outcome.Result, UNZIP_FAILED);
  EXPECT_EQ(ListFolder(target), std::vector<std::string>{"plain"});

  ArchivePassword = nullptr;
  outcome = Extract(bytes);
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{"NO PASSWORD"});

  // Fewer than 12 stored bytes cannot hold the encryption header: damaged.
  ArchivePassword = builtIn;
  CraftedMember tiny = StoredMember("tiny", "");
  tiny.Flags |= 1;
  tiny.Stored = "12345";
  tiny.CompressedSize = 5;
  outcome = Extract(CraftArchive({tiny}));
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"});
  EXPECT_TRUE(ListFolder(target).empty() || ListFolder(target) == std::vector<std::string>{"plain"});
}

TEST_F(ExtractionTest, APasswordGivenByOneJobStaysInForce) {
  CraftedMember member = StoredMember("secret", "s");
  EncryptMember(member, "job password");
  WriteWholeFile(archive, CraftArchive({member}));
  UnzipRequest first = MakeRequest(archive, target.c_str());
  first.UsePassword = 1;
  first.Password = "job password";
  EXPECT_EQ(RunJob(first).Result, 0);
  UnzipRequest second = MakeRequest(archive, target.c_str());
  JobOutcome outcome = RunJob(second);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_TRUE(outcome.Messages.empty());
  // An empty password is a password too.
  UnzipRequest third = MakeRequest(archive, target.c_str());
  third.UsePassword = 1;
  third.Password = "";
  EXPECT_EQ(RunJob(third).Messages, std::vector<std::string>{"INCORRECT PASSWORD"});
}

}  // namespace
