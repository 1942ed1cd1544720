// Progress units wrap at 16 bits: a member of 65537 units of stored bytes, tested only. Kept in
// its own program because it pushes 671 MB through the engine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include "tests/host/unzip/unzip_test_support.h"

TEST(ProgressWrap, UnitsWrapAfter65535) {
  ResetPosixHooks();
  ScratchFolder scratch;
  const std::string archive = scratch / "zeros.zip";
  const uint32_t size = 65537u * 10240u;
  CraftedMember zeros = StoredMember("zeros", "");
  zeros.CompressedSize = zeros.Size = size;
  const std::string head = LocalRecord(zeros), tail = CentralRecord(zeros) + EndRecord(1);
  // The data: a hole of zeros in a sparse file.
  WriteWholeFile(archive, head);
  ASSERT_EQ(truncate(archive.c_str(), off_t(head.size()) + size), 0);
  int fd = open(archive.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
  close(fd);

  UnzipRequest request = MakeRequest(archive, nullptr);
  JobOutcome outcome = RunJob(request);
  EXPECT_EQ(outcome.Result, 0);
  // One forced report at the start, then one per refill of 28672 bytes (each is 10240 or more);
  // the last refill (2048 bytes) stays below the next unit.
  std::vector<uintptr_t> expected = {0};
  for (uint64_t read = 28672; read <= size; read += 28672) expected.push_back((read / 10240) & 0xFFFF);
  std::vector<uintptr_t> units = outcome.Progress();
  EXPECT_TRUE(units == expected) << units.size() << " reports, last " << units.back();
  EXPECT_EQ(units.back(), 0u);  // 671096832 / 10240 = 65536, low 16 bits 0
}
