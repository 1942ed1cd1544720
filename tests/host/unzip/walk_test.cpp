// The walk over an archive's records: crafted archives for resync, descriptors, truncation,
// unknown signatures, folder entries, member selection, output paths and stored names.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <map>
#include "setup/unzip/unzip_state.h"
#include "tests/host/unzip/unzip_test_support.h"

namespace {

using Files = std::map<std::string, std::string>;

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPosixHooks(); }
  // Writes the archive, extracts it into the target folder with the request as adjusted.
  JobOutcome Extract(const std::string& bytes, void (*adjust)(UnzipRequest&) = nullptr) {
    WriteWholeFile(archive, bytes);
    UnzipRequest request = MakeRequest(archive, target.c_str());
    if (adjust) adjust(request);
    return RunJob(request);
  }
  Files Extracted() const {
    Files files;
    for (const std::string& name : ListFolder(target)) files[name] = ReadWholeFile(target + "/" + name);
    return files;
  }
  ScratchFolder scratch;
  std::string archive = scratch / "test.zip";
  std::string target = scratch.Path() + "/out";
  void MakeTarget() { RunShell("mkdir -p '" + target + "'"); }
};

const std::string ONE = TextData(3000);
const std::string TWO = BinaryData(40000);

// Archives that extract completely: every member reaches its file whatever lies between records.
struct WalkCase {
  const char* Name;   // what the archive shows
  std::string Bytes;  // the archive
};

std::vector<WalkCase> CompleteArchives() {
  CraftedMember a = StoredMember("a.txt", ONE), b = DeflatedMember("b.bin", TWO);
  CraftedMember aSigned = a, aBare = a, bBare = b;
  AddDataDescriptor(aSigned, true);
  AddDataDescriptor(aBare, false);
  AddDataDescriptor(bBare, false);
  CraftedMember aJunk = a;
  aJunk.After = "JUNK";
  CraftedMember withExtra = a;
  withExtra.Extra = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);
  return {
      {"stored and deflated with directory", CraftArchive({a, b})},
      {"four junk bytes between members", CraftArchive({aJunk, b})},
      {"descriptor with signature", CraftArchive({aSigned, b})},
      {"descriptor without signature", CraftArchive({aBare, b})},
      {"descriptors without signature on both", CraftArchive({aBare, bBare})},
      {"extra field skipped", CraftArchive({withExtra, b})},
      {"junk before the first record", "XYZ" + CraftArchive({a, b})},
      {"no central directory", LocalRecord(a) + LocalRecord(b) + EndRecord(0)},
  };
}

TEST_F(WalkTest, EveryMemberReachesItsFileWhateverLiesBetweenRecords) {
  MakeTarget();
  for (const WalkCase& c : CompleteArchives()) {
    SCOPED_TRACE(c.Name);
    RunShell("rm -f '" + target + "'/*");
    JobOutcome outcome = Extract(c.Bytes, [](UnzipRequest& r) { r.CrcMode = 1; });
    EXPECT_EQ(outcome.Returned, 1);
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_TRUE(outcome.Messages.empty()) << outcome.Messages[0];
    EXPECT_EQ(Extracted(), (Files{{"a.txt", ONE}, {"b.bin", TWO}}));
    EXPECT_EQ(outcome.SetFiles(), (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(FileModifiedTime(target + "/a.txt"), FixtureTime());
  }
}

TEST_F(WalkTest, TruncationAnywhereIsAReadErrorAndKeepsFinishedMembers) {
  MakeTarget();
  CraftedMember a = StoredMember("a.txt", "first"), b = DeflatedMember("b.txt", ONE);
  CraftedMember c = StoredMember("c.txt", "third");
  EncryptMember(c, BuiltInPassword());
  const std::string whole = CraftArchive({a, b, c});
  const size_t firstEnd = LocalRecord(a).size();
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    RunShell("rm -f '" + target + "'/*");
    JobOutcome outcome = Extract(whole.substr(0, length));
    ASSERT_EQ(outcome.Result, UNZIP_FAILED);
    ASSERT_EQ(outcome.Messages, std::vector<std::string>{"Error reading " + archive + ".  Possible cause: bad disk"});
    // The member being written when the data ran out is deleted; finished ones stay.
    std::vector<std::string> expected;
    if (length >= firstEnd) expected.push_back("a.txt");
    if (length >= firstEnd + LocalRecord(b).size()) expected.push_back("b.txt");
    if (length >= firstEnd + LocalRecord(b).size() + LocalRecord(c).size()) expected.push_back("c.txt");
    ASSERT_EQ(ListFolder(target), expected);
  }
}

TEST_F(WalkTest, NoKnownSignatureFailsWithInvalidHeader) {
  MakeTarget();
  for (const std::string& bytes : {std::string("this is not a zip file at all"), std::string("PK\x03"),
                                   LocalRecord(StoredMember("a", "x")) + "garbage after the member"}) {
    JobOutcome outcome = Extract(bytes);
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    // A record shorter than a signature is a read error; anything longer is scanned.
    if (bytes.size() < 4)
      EXPECT_EQ(outcome.Messages.at(0).substr(0, 13), "Error reading");
    else
      EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"});
  }
}

// The scan for the next signature reads the archive in blocks; what it finds, and where the
// walk goes on, must not depend on where they meet. Behind a member comes junk that holds pieces
// of signatures but none whole, then one of three tails, its first byte on every candidate
// around the ends of the first three blocks (and on the first few candidates): the next member
// (found: both members made), a signature as the file's last 4 bytes (found: its record cannot
// be read, 1037) or 3 bytes of one (not found: 1034).
TEST_F(WalkTest, TheScanFindsTheSameSignatureWhereverItsBlocksMeet) {
  MakeTarget();
  const CraftedMember a = StoredMember("a.txt", ONE), b = DeflatedMember("b.bin", TWO);
  CraftedMember aBare = a;
  AddDataDescriptor(aBare, false);
  const std::string readError = "Error reading " + archive + ".  Possible cause: bad disk";
  const struct {
    const char* What;
    CraftedMember First;
    long FirstCandidate;  // where the scan's first candidate lies, from the end of First's record
    size_t FewestJunk;    // junk bytes the walk needs before the tail to read 4 of them and scan
  } firsts[] = {
      {"after a member", a, 1, 1},  // 3 bytes back from the end of the 4 bytes read
      // The walk passes over 16 bytes of descriptor where there are 12 and reads 4 bytes beyond
      // them; the scan goes back 20, to the end of the member's data.
      {"after a member with a descriptor without signature", aBare, -12, 8},
  };
  const struct {
    const char* What;
    std::string Bytes;
    int Result;
    std::vector<std::string> Messages;
    Files Made;
  } tails[] = {
      {"the next member",
       LocalRecord(b) + CentralRecord(a) + CentralRecord(b) + EndRecord(2),
       0,
       {},
       Files{{"a.txt", ONE}, {"b.bin", TWO}}},
      {"a signature that ends the file", "PK\x01\x02", UNZIP_FAILED, {readError}, Files{{"a.txt", ONE}}},
      {"a partial signature at the end of the file",
       "PK\x05",
       UNZIP_FAILED,
       {"Invalid Zipfile Header"},
       Files{{"a.txt", ONE}}},
  };
  // Candidates from the first one on: the first few, then around the last of each block (a
  // block's candidates are its bytes but its last 3, and the next block starts at the first
  // candidate left): wholly inside, the last, split 3/1, 2/2 and 1/3 over the edge, beyond.
  std::vector<size_t> candidates = {0, 1, 2, 3, 4, 5, 6, 7};
  for (size_t block = 0; block < 3; ++block)
    for (size_t d = 0; d < 8; ++d) candidates.push_back(block * (UNZIP_BLOCK_SIZE - 3) + UNZIP_BLOCK_SIZE - 7 + d);
  std::string pieces;  // no whole signature, whatever follows: no byte 1 to 6 but 5
  while (pieces.size() < 4 * UNZIP_BLOCK_SIZE) pieces += "PKPK\x05\x05KP";
  for (const auto& first : firsts)
    for (const auto& tail : tails)
      for (size_t candidate : candidates) {
        const long junk = first.FirstCandidate + long(candidate);
        if (junk < long(first.FewestJunk)) continue;
        SCOPED_TRACE(testing::Message() << first.What << ", " << tail.What << " at candidate " << candidate);
        RunShell("rm -f '" + target + "'/*");
        JobOutcome outcome = Extract(LocalRecord(first.First) + pieces.substr(0, junk) + tail.Bytes);
        ASSERT_EQ(outcome.Result, tail.Result);
        ASSERT_EQ(outcome.Messages, tail.Messages);
        ASSERT_EQ(Extracted(), tail.Made);
      }
}

// The bytes the engine asked to read, by the Read events recorded.
size_t BytesAsked(const std::vector<PosixEvent>& events) {
  size_t total = 0;
  for (const PosixEvent& event : events)
    if (event.What == PosixEvent::Read) total += event.Count;
  return total;
}

// A long stretch without a signature (a damaged download's zeros) keeps the installer's windows
// answering: the scan drains the queue as it goes, and a cancel there ends the job as a cancel
// does (no message, the members before it kept), soon after it was asked for.
TEST_F(WalkTest, ACancelDuringALongScanEndsTheJob) {
  MakeTarget();
  const std::string before = LocalRecord(StoredMember("a.txt", ONE));
  const size_t cancelAfter = before.size() + (1 << 20);  // bytes read when the user cancels
  const std::string bytes = before + std::string(4 << 20, '\0') + CraftArchive({StoredMember("b.txt", "b")});
  Hooks.RecordIo = true;
  Hooks.Pump = [&] {
    if (BytesAsked(Hooks.Events) >= cancelAfter) Hooks.CancelRequested = 1;
  };
  JobOutcome outcome = Extract(bytes);
  EXPECT_EQ(outcome.Returned, 1);
  EXPECT_EQ(outcome.Result, UNZIP_CANCELLED);
  EXPECT_TRUE(outcome.Messages.empty());
  EXPECT_EQ(Extracted(), (Files{{"a.txt", ONE}}));
  EXPECT_LT(BytesAsked(outcome.Events), cancelAfter + 128 * 1024) << "the cancel was seen late in the scan";
  // Without the cancel the scan runs on to the member behind the zeros.
  ResetPosixHooks();
  RunShell("rm -f '" + target + "'/*");
  outcome = Extract(bytes);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(Extracted(), (Files{{"a.txt", ONE}, {"b.txt", "b"}}));
}

// How stored names become files, by request: selection, folders kept or dropped, names that
// would lead out of the target folder, and the edge cases of names.
struct NameCase {
  const char* Name;                 // what the case shows
  std::vector<std::string> Stored;  // stored names, in archive order; member i holds "member i"
  int KeepFolderNames;              // request field
  std::vector<std::string> List;    // MemberList names, none: all
  Files Expected;                   // relative path in target -> content
};

TEST_F(WalkTest, StoredNamesBecomeOutputPathsInsideTheTarget) {
  const std::vector<NameCase> cases = {
      {"folder entries make nothing", {"dir/", "dir\\", "dir/f"}, 0, {}, {{"f", "member 2"}}},
      {"last component; the second same name overwrites", {"a/x.txt", "b/x.txt"}, 0, {}, {{"x.txt", "member 1"}}},
      {"leading separators and drive prefixes dropped",
       {"/r1", "C:r2", "\\\\srv\\share\\r3", "/C:/r4"},
       0,
       {},
       {{"r1", "member 0"}, {"r2", "member 1"}, {"r3", "member 2"}, {"r4", "member 3"}}},
      {"selection by whole name, slashes and case",
       {"DOCS\\README.TXT", "docs/other.txt", "readme.txt"},
       0,
       {"docs/readme.txt"},
       {{"README.TXT", "member 0"}}},
      {"a backslash in the list matches nothing", {"DOCS\\README.TXT"}, 0, {"docs\\readme.txt"}, {}},
      {"list order does not matter",
       {"one", "two", "three"},
       0,
       {"three", "ONE"},
       {{"one", "member 0"}, {"three", "member 2"}}},
      {"folders kept; one leading slash dropped",
       {"/bin/tool.exe", "bin/b.txt"},
       1,
       {},
       {{"bin/tool.exe", "member 0"}, {"bin/b.txt", "member 1"}}},
      {"names leading out are passed over",
       {"../up", "bin/../../up2", "//srv/x", "C:/x", "\\\\srv\\share\\x", "/C:/x", "bin\\ok"},
       1,
       {},
       {{"bin/ok", "member 6"}}},
      {"a name of length 0 is passed over", {"", "after"}, 0, {}, {{"after", "member 1"}}},
      {"a file name part that is empty is passed over", {"C:", "ok"}, 0, {}, {{"ok", "member 1"}}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RunShell("rm -rf '" + target + "'; mkdir -p '" + target + "/bin'");
    std::vector<CraftedMember> members;
    for (size_t i = 0; i < c.Stored.size(); ++i)
      members.push_back(StoredMember(c.Stored[i], "member " + std::to_string(i)));
    std::vector<MemberListNode> nodes(c.List.size());
    for (size_t i = 0; i < c.List.size(); ++i) {
      snprintf(nodes[i].Name, sizeof nodes[i].Name, "%s", c.List[i].c_str());
      nodes[i].Next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    WriteWholeFile(archive, CraftArchive(members));
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.KeepFolderNames = c.KeepFolderNames;
    request.MemberList = nodes.empty() ? nullptr : &nodes[0];
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_TRUE(outcome.Messages.empty());
    Files files;
    for (const std::string& name : ListFolder(target))
      if (name != "bin") files[name] = ReadWholeFile(target + "/" + name);
    for (const std::string& name : ListFolder(target + "/bin"))
      files["bin/" + name] = ReadWholeFile(target + "/bin/" + name);
    EXPECT_EQ(files, c.Expected);
    EXPECT_EQ(ListFolder(scratch.Path()), (std::vector<std::string>{"out", "test.zip"})) << "wrote outside the target";
  }
}

// A last component "." or ".." names a folder, never a file: the job fails with 1030 naming the
// output path, the members before it are made, nothing is made under that name.
TEST_F(WalkTest, NamesEndingInDotOrDotDotCannotBeCreated) {
  const struct {
    const char* Stored;
    int KeepFolderNames;
    const char* Shown;  // the output path in the message, after the target
  } cases[] = {
      {"a/..", 0, ".."}, {"b/.", 0, "."}, {"..", 0, ".."}, {".", 0, "."}, {"sub/.", 1, "sub\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    RunShell("rm -rf '" + target + "'; mkdir -p '" + target + "/sub'");
    WriteWholeFile(archive,
                   CraftArchive({StoredMember("first", "1"), StoredMember(c.Stored, "x"), StoredMember("after", "2")}));
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.KeepFolderNames = c.KeepFolderNames;
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    std::string shownTarget = target;  // the message shows the path with every "/" as "\\"
    std::replace(shownTarget.begin(), shownTarget.end(), '/', '\\');
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Can't create output file: " + shownTarget + "\\" + c.Shown});
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"first", "sub"}));
  }
}

// A component that names a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$,
// in any case, with or without an extension, with blanks or dots after it) cannot be created
// either: 1030 with the output path, the members before it made, nothing opened under its name.
// Names that only look like one are files like any other.
TEST_F(WalkTest, DeviceNamesCannotBeCreated) {
  const struct {
    const char* Stored;
    int KeepFolderNames;
    bool Device;
  } cases[] = {
      {"NUL", 0, true},          {"nul", 0, true},       {"Aux", 0, true},           {"con", 0, true},
      {"PRN", 0, true},          {"COM1", 0, true},      {"com9", 0, true},          {"LPT1", 0, true},
      {"lpt9", 0, true},         {"CONIN$", 0, true},    {"conout$", 0, true},       {"nul.txt", 0, true},
      {"COM1.tar.gz", 0, true},  {"aux.", 0, true},      {"NUL...", 0, true},        {"nul ", 0, true},
      {"CON . .", 0, true},      {"lpt3 .log", 0, true}, {"com2:", 0, true},         {"dir/NUL", 0, true},
      {"dir\\aux.h", 0, true},   {"sub/nul", 1, true},   {"sub/COM4/file", 1, true}, {"AUX/readme", 1, true},
      {"NULL", 0, false},        {"nul_", 0, false},     {"xnul", 0, false},         {" nul", 0, false},
      {"COM0", 0, false},        {"COM10", 0, false},    {"LPT", 0, false},          {"LPT0.txt", 0, false},
      {"CONSOLE", 0, false},     {"conin", 0, false},    {"CONOUT$$", 0, false},     {"con-1.txt", 0, false},
      {"auxiliary.c", 0, false}, {"nul/file", 0, false}, {"sub/prnt", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    RunShell("rm -rf '" + target + "'; mkdir -p '" + target + "/sub/COM4' '" + target + "/AUX'");
    WriteWholeFile(archive,
                   CraftArchive({StoredMember("first", "1"), StoredMember(c.Stored, "x"), StoredMember("after", "2")}));
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.KeepFolderNames = c.KeepFolderNames;
    JobOutcome outcome = RunJob(request);
    std::string name = c.Stored;  // the part of it in the output path
    if (c.KeepFolderNames == 0) name = name.substr(name.find_last_of("/\\") + 1);
    if (c.Device) {
      EXPECT_EQ(outcome.Result, UNZIP_FAILED);
      EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Can't create output file: " + Backslashed(target) + "\\" +
                                                           Backslashed(name)});
      EXPECT_EQ(outcome.Created(), std::vector<std::string>{Backslashed(target) + "\\first"});
    } else {
      EXPECT_EQ(outcome.Result, 0);
      EXPECT_TRUE(outcome.Messages.empty());
      EXPECT_EQ(ReadWholeFile(target + "/" + name), "x");
    }
  }
}

TEST_F(WalkTest, EmptyTargetWritesIntoTheCurrentFolderAndSlashNamesStayThere) {
  WriteWholeFile(archive, CraftArchive({StoredMember("/rooted.txt", "r"), StoredMember("C:drive.txt", "d")}));
  MakeTarget();
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(target.c_str()), 0);
  UnzipRequest request = MakeRequest(archive, "");
  JobOutcome outcome = RunJob(request);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(Extracted(), (Files{{"drive.txt", "d"}, {"rooted.txt", "r"}}));
}

TEST_F(WalkTest, TargetWithOrWithoutTrailingSeparatorJoinsOnce) {
  MakeTarget();
  WriteWholeFile(archive, CraftArchive({StoredMember("x", "1")}));
  for (std::string folder : {target, target + "/", target + "\\"}) {
    UnzipRequest request = MakeRequest(archive, folder.c_str());
    EXPECT_EQ(RunJob(request).Result, 0);
    EXPECT_EQ(Extracted(), (Files{{"x", "1"}})) << folder;
  }
}

TEST_F(WalkTest, LongNamesAndPathsNeverOverflow) {
  MakeTarget();
  // A stored name of 260 bytes or more: the archive is taken as damaged, nothing is made.
  for (size_t length : {260u, 300u, 65535u}) {
    JobOutcome outcome = Extract(CraftArchive({StoredMember(std::string(length, 'n'), "x")}));
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"}) << length;
    EXPECT_TRUE(ListFolder(target).empty());
  }
  // 259 bytes fit, but not behind the target folder: message 1030 shows the whole path (the
  // message is longer than 260 bytes) and nothing is made.
  std::string name(259, 'm');
  JobOutcome outcome = Extract(CraftArchive({StoredMember(name, "x")}));
  EXPECT_EQ(outcome.Messages,
            std::vector<std::string>{"Can't create output file: " + Backslashed(target) + "\\" + name});
  EXPECT_TRUE(ListFolder(target).empty());
  // In test mode no path is built, so a 259-byte name is tested fine.
  UnzipRequest test = MakeRequest(archive, nullptr);
  EXPECT_EQ(RunJob(test).Result, 0);
  // A central directory name that does not fit is passed over unused.
  CraftedMember shortName = StoredMember("s", "x"), longName = shortName;
  longName.Name = std::string(1000, 'c');
  Files none;
  outcome = Extract(LocalRecord(shortName) + CentralRecord(longName) + EndRecord(1));
  EXPECT_EQ(outcome.Result, 0);
  EXPECT_EQ(Extracted(), (Files{{"s", "x"}}));
}

TEST_F(WalkTest, PassedOverSizesAreUnsigned) {
  MakeTarget();
  // An unselected member claiming 2^31 or more stored bytes is moved over forward: the walk runs
  // into the end of the file (1037) instead of seeking back and looping.
  for (uint32_t size : {0x80000000u, 0xFFFFFFF0u}) {
    CraftedMember huge = StoredMember("huge", "abc");
    huge.CompressedSize = size;
    WriteWholeFile(archive, CraftArchive({StoredMember("keep", "k"), huge}));
    MemberListNode only = {nullptr, "keep"};
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.MemberList = &only;
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages.at(0).substr(0, 13), "Error reading");
    EXPECT_EQ(Extracted(), (Files{{"keep", "k"}}));
  }
}

TEST_F(WalkTest, DeflatedMemberWithoutStoredSizeFails) {
  MakeTarget();
  // What a streaming writer leaves: flag bit 3, sizes 0 in the local header, the real ones in
  // the descriptor. Its data cannot be found front to back.
  CraftedMember streamed = DeflatedMember("streamed.txt", ONE);
  AddDataDescriptor(streamed, true);
  streamed.CompressedSize = 0;
  streamed.Crc = 0;
  JobOutcome outcome = Extract(CraftArchive({StoredMember("before", "b"), streamed}));
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"});
  EXPECT_EQ(Extracted(), (Files{{"before", "b"}}));
}

// A Zip64 member: a size field of 0xFFFFFFFF, its real sizes in a Zip64 extra field. The walk
// cannot step over its data, so the job fails at its header, selected or not, before its file is
// made and before the members behind it could be reached by a resync.
struct Zip64Case {
  const char* Name;
  bool CompressedField;  // the compressed size field is 0xFFFFFFFF
  bool SizeField;        // the uncompressed size field is 0xFFFFFFFF
  bool Selected;         // the member is in the member list
};

TEST_F(WalkTest, Zip64MembersFailAtTheirHeader) {
  MakeTarget();
  const std::vector<Zip64Case> cases = {
      {"compressed size", true, false, true},
      {"uncompressed size", false, true, true},
      {"both sizes", true, true, true},
      {"both sizes, passed over", true, true, false},
  };
  for (const Zip64Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunShell("rm -f '" + target + "'/*");
    CraftedMember big = StoredMember("big", ONE);
    // The Zip64 extra field: tag 1, 16 bytes, the uncompressed and the compressed size (3000).
    big.Extra = std::string(
        "\x01\x00\x10\x00"
        "\xB8\x0B\0\0\0\0\0\0"
        "\xB8\x0B\0\0\0\0\0\0",
        20);
    if (c.CompressedField) big.CompressedSize = 0xFFFFFFFF;
    if (c.SizeField) big.Size = 0xFFFFFFFF;
    WriteWholeFile(archive, CraftArchive({StoredMember("before", "b"), big, StoredMember("after", "a")}));
    MemberListNode after = {nullptr, "after"}, bigNode = {&after, "big"};
    MemberListNode before = {c.Selected ? &bigNode : &after, "before"};
    UnzipRequest request = MakeRequest(archive, target.c_str());
    request.MemberList = &before;
    JobOutcome outcome = RunJob(request);
    EXPECT_EQ(outcome.Result, UNZIP_FAILED);
    EXPECT_EQ(outcome.Messages, std::vector<std::string>{"Invalid Zipfile Header"});
    EXPECT_EQ(outcome.SetFiles(), (std::vector<std::string>{"before"}));
    EXPECT_EQ(outcome.Created().size(), 1u) << "a file besides before's was made";
  }
}

TEST_F(WalkTest, EmptyMembersBecomeEmptyFilesUnlessSkipped) {
  MakeTarget();
  const std::string bytes = CraftArchive({StoredMember("empty", ""), StoredMember("full", "f")});
  EXPECT_EQ(Extract(bytes).Result, 0);
  EXPECT_EQ(Extracted(), (Files{{"empty", ""}, {"full", "f"}}));
  EXPECT_EQ(FileModifiedTime(target + "/empty"), FixtureTime());
  RunShell("rm -f '" + target + "'/*");
  EXPECT_EQ(Extract(bytes, [](UnzipRequest& r) { r.SkipEmptyMembers = 1; }).Result, 0);
  EXPECT_EQ(Extracted(), (Files{{"full", "f"}}));
}

TEST_F(WalkTest, TestModeTakesEveryMemberAndWritesNothing) {
  CraftedMember bad = StoredMember("dir/bad.txt", "payload");
  bad.Crc ^= 1;
  WriteWholeFile(archive, CraftArchive({StoredMember("../a", "1"), DeflatedMember("b", TWO), bad}));
  MemberListNode other = {nullptr, "nothing"};
  UnzipRequest request = MakeRequest(archive, nullptr);
  request.MemberList = &other;
  request.KeepFolderNames = 1;
  request.CrcMode = 1;
  JobOutcome outcome = RunJob(request);
  EXPECT_EQ(outcome.SetFiles(), (std::vector<std::string>{"a", "b", "bad.txt"}));
  char expected[200];
  snprintf(expected, sizeof expected, "ZIP damaged: file dir/bad.txt: Bad CRC %08x (should be %08x)",
           Crc32Of("payload"), bad.Crc);
  EXPECT_EQ(outcome.Messages, std::vector<std::string>{expected});
  EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"test.zip"});
  for (const PosixEvent& event : outcome.Events) EXPECT_NE(event.What, PosixEvent::Created);
}

}  // namespace
