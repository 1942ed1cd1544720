// The job around the archive: the guard against a second job, allocation failures, the
// archive's name and opening, the offset, and a complete job's result.
#include <gtest/gtest.h>
#include "tests/host/unzip/unzip_test_support.h"

namespace {

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPosixHooks();
    RunShell("mkdir -p '" + target + "'");
    WriteWholeFile(archive, CraftArchive({StoredMember("a", TextData(40000)), StoredMember("b", "b")}));
  }
  ScratchFolder scratch;
  std::string archive = scratch / "test.zip";
  std::string target = scratch.Path() + "/out";
};

TEST_F(JobTest, ACompleteJobLeavesResultAtZero) {
  UnzipRequest request = MakeRequest(archive, target.c_str());
  JobOutcome outcome = RunJob(request);
  EXPECT_EQ(outcome.Returned, 1);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"a", "b"}));
}

TEST_F(JobTest, ACallDuringARunningJobIsRefused) {
  UnzipRequest inner = MakeRequest(archive, target.c_str());
  inner.Result = 1234;
  int innerReturned = -1;
  Hooks.Pump = [&] {
    if (innerReturned == -1) innerReturned = UnzipArchive(inner);
  };
  UnzipRequest outer = MakeRequest(archive, target.c_str());
  JobOutcome outcome = RunJob(outer);
  EXPECT_EQ(innerReturned, 0);
  EXPECT_EQ(inner.Result, 1234);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(outcome.SetFiles(), (std::vector<std::string>{"a", "b"}));
  // Once the job has ended, the next call runs.
  Hooks.Pump = nullptr;
  inner.Result = 0;
  EXPECT_EQ(RunJob(inner).Returned, 1);
}

TEST_F(JobTest, AMissingBufferOrPasswordCopyIsInsufficientMemory) {
  // Allocations in order: window, input buffer, output buffer, password copy.
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    ResetPosixHooks();
    Hooks.FailAllocationAt = failing;
    Hooks.RecordIo = true;
    std::string missing = scratch / "missing.zip";
    UnzipRequest request = MakeRequest(failing == 4 ? archive : missing, target.c_str());
    request.UsePassword = failing == 4;
    request.Password = "x";
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Returned, 1);
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Insufficient memory"});
    EXPECT_TRUE(outcome.Sizes(PosixEvent::Read).empty()) << "the archive was read";
  }
  ResetPosixHooks();
}

TEST_F(JobTest, ATableThatCannotBeAllocatedIsInsufficientMemory) {
  // A member of dynamic blocks: after the job's three buffers, every allocation of its table
  // building is made to fail in turn, until the member decodes.
  WriteWholeFile(archive, CraftArchive({DeflatedMember("d.txt", TextData(20000), 9)}));
  for (int failing = 4;; ++failing) {
    SCOPED_TRACE(failing);
    ResetPosixHooks();
    RunShell("rm -f '" + target + "'/*");
    Hooks.FailAllocationAt = failing;
    UnzipRequest request = MakeRequest(archive, target.c_str());
    testing::internal::CaptureStderr();
    JobOutcome outcome = RunJob(request);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.Returned, 1);
    if (outcome.Result == 0) {
      EXPECT_GT(failing, 9) << "fewer allocations than three codes take";
      break;
    }
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Insufficient memory"});
    EXPECT_TRUE(ListFolder(target).empty()) << "the member's file was kept";
  }
  ResetPosixHooks();
}

TEST_F(JobTest, ArchiveNames) {
  WriteWholeFile(scratch / "plain.ZIP", ReadWholeFile(archive));
  RunShell("mkdir '" + scratch.Path() + "/dir.d' && cp '" + archive + "' '" + scratch.Path() + "/dir.d/noext'");
  struct Case {
    std::string Path;     // ArchivePath
    std::string Message;  // "" when the archive opens
  };
  const std::string tooLong = scratch.Path() + "/" + std::string(300, 'x') + ".zip";
  const std::string noRoom = scratch.Path() + "/" + std::string(256 - scratch.Path().size(), 'y');
  const std::vector<Case> cases = {
      {scratch / "plain", ""},        // no dot: ".ZIP" appended
      {scratch / "dir.d/noext", ""},  // a dot in a folder name: opened unchanged
      {scratch / "none.zip", "Can't open input file: " + scratch / "none.zip"},
      {scratch / "nodot", "Can't open input file: " + scratch / "nodot.ZIP"},
      // Paths that do not fit (".ZIP" included) are never opened cut short.
      {tooLong, "Can't open input file: " + tooLong.substr(0, 259)},
      {noRoom, "Can't open input file: " + (noRoom + ".ZIP").substr(0, 259)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    UnzipRequest request = MakeRequest(c.Path, nullptr);
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Result, c.Message.empty() ? 0 : UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages, c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
  }
}

TEST_F(JobTest, TheWalkStartsAtTheOffset) {
  const std::string inner = ReadWholeFile(archive);
  WriteWholeFile(archive, std::string(1000, 'S') + inner);
  for (int32_t offset : {1000, 990, -5}) {
    SCOPED_TRACE(offset);
    UnzipRequest request = MakeRequest(archive, nullptr);
    request.ArchiveOffset = offset;
    // 990 and -5 land in the stub: the scan finds the first record; an offset past the end
    // is a read error.
    EXPECT_EQ(RunJob(request).Result, 0);
  }
  UnzipRequest beyond = MakeRequest(archive, nullptr);
  beyond.ArchiveOffset = 1 << 30;
  EXPECT_EQ(RunJob(beyond).Messages.at(0), "Error reading " + archive + ".  Possible cause: bad disk");
}

}  // namespace
