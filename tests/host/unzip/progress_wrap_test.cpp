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
  // One forced report at the start, then one for each of the 23406 refills of 28672 bytes (each
  // is 10240 or more); the last refill, of 2048 bytes, stays below the next unit. Refill k reports
  // 28672 * k / 10240 units: 2, 5, 8, 11 at the start; at the end 65531, 65534 and then, at
  // 671096832 bytes, 65536 units, whose low 16 bits are 0.
  std::vector<uintptr_t> units = outcome.Progress();
  ASSERT_EQ(units.size(), 23407u);
  EXPECT_EQ(std::vector<uintptr_t>(units.begin(), units.begin() + 5), (std::vector<uintptr_t>{0, 2, 5, 8, 11}));
  EXPECT_EQ(std::vector<uintptr_t>(units.end() - 3, units.end()), (std::vector<uintptr_t>{65531, 65534, 0}));
  size_t firstNotRising = 1;
  while (firstNotRising + 1 < units.size() && units[firstNotRising - 1] < units[firstNotRising]) ++firstNotRising;
  EXPECT_EQ(firstNotRising, units.size() - 1) << "the units rise until the wrap";
}
