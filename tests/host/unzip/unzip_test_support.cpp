// Helpers of the engine's native tests (see unzip_test_support.h).
#include "tests/host/unzip/unzip_test_support.h"
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include "build_settings.h"
#include "setup/codec/crc32.h"
#include "setup/codec/zip_crypt.h"
#include "setup/unzip/unzip.h"

// Makes test input and records what a job does with it. Text, binary or random data becomes a
// CraftedMember, which may then be encrypted or given a descriptor; CraftArchive lays the members
// out as ZIP records, and the bytes are written into a ScratchFolder. MakeRequest and RunJob then
// run the engine and copy its events into a JobOutcome, whose methods filter them. The global
// Hooks and the ZIP cipher keys are shared state, so jobs and encryptions must run one at a time.
ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/unzip-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Write permission comes back first because rm cannot empty a folder that lacks it.
ScratchFolder::~ScratchFolder() { RunShell("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'"); }

// A file that cannot be opened reads as an empty string, so only FileExists or ListFolder tells a
// missing file from an empty one.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

long long FileModifiedTime(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (long long)info.st_mtime : -1;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(path.c_str())) {
    while (dirent* entry = readdir(folder))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(folder);
  }
  // readdir gives no fixed order; sorting lets tests compare whole lists. A folder that cannot be
  // opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

int RunShell(const std::string& command) {
  int status = std::system(command.c_str());
  // A command ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TextData(size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line)
    text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog " +
            std::to_string(line * 7919 % 1000) + "\r\n";
  text.resize(size);
  return text;
}

std::string BinaryData(size_t size) {
  std::string data(size, '\0');
  // Every third byte keeps only its low 4 bits, which helps it compress: at i = 12, 144 / 7 is 20
  // (0x14) and the mask leaves 4.
  for (size_t i = 0; i < size; ++i) data[i] = char((i * i / 7 + (i >> 9)) & (i % 3 ? 0xFF : 0x0F));
  return data;
}

std::string RandomData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = char(random());
  return data;
}

uint32_t Crc32Of(const std::string& bytes) {
  return ~UpdateCrc32(0xFFFFFFFF, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string RawDeflate(const std::string& bytes, int level) {
  z_stream stream = {};
  // Negative window bits give raw deflate data without zlib's header and trailer, as ZIP method 8
  // stores it.
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound needs the initialised stream. With this much room a single deflate call with
  // Z_FINISH takes all the input.
  std::string out(deflateBound(&stream, uLong(bytes.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

long long FixtureTime() {
  struct tm local = {};
  local.tm_year = 2004 - 1900;
  // Months count from 0, so 5 is June, matching the 6 in FIXTURE_DOS_DATE.
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  // -1 lets mktime decide whether summer time applies; a fixed 0 would shift the result by an hour
  // where it does.
  local.tm_isdst = -1;
  return (long long)mktime(&local);
}

CraftedMember StoredMember(const std::string& name, const std::string& content) {
  CraftedMember member;
  member.Name = name;
  member.Stored = content;
  member.Crc = Crc32Of(content);
  member.CompressedSize = uint32_t(content.size());
  member.Size = uint32_t(content.size());
  return member;
}

CraftedMember DeflatedMember(const std::string& name, const std::string& content, int level) {
  // Crc and Size stay those of the plain content; only the method and what concerns the stored
  // bytes change below.
  CraftedMember member = StoredMember(name, content);
  member.Method = 8;
  member.Stored = RawDeflate(content, level);
  member.CompressedSize = uint32_t(member.Stored.size());
  return member;
}

void EncryptMember(CraftedMember& member, const std::string& password) {
  std::string plain = RandomData(11, 77);
  // Flags, Time and Crc must be final by now, since they choose the check byte. With bit 3 set,
  // the fixture time 0x528F gives 0x52; otherwise it is the top byte of Crc.
  plain += char((member.Flags & 8) ? member.Time >> 8 : member.Crc >> 24);
  plain += member.Stored;
  InitZipKeys(reinterpret_cast<const unsigned char*>(password.c_str()));
  std::string cipher;
  for (char c : plain) {
    cipher += char(uint8_t(c) ^ ZipKeystreamByte());
    // The keys advance with the plain byte, and only after its keystream byte was used; a decoder
    // recovers that byte first and then takes the same step.
    UpdateZipKeys(uint8_t(c));
  }
  member.Stored = cipher;
  member.Flags |= 1;
  // The 12 header bytes count as compressed data, while Size stays that of the content.
  member.CompressedSize = uint32_t(cipher.size());
}

namespace {
// Low byte first, whatever the host's byte order. Higher bits are dropped, so a length of 65536
// would be written as 0.
void PutLe16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}
// The low half goes first: 0x04034B50 comes out as 50 4B 03 04, "PK" and 3, 4.
void PutLe32(std::string& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}
// The fields local and central headers share: version needed to extract up to the name length.
void PutHeaderFields(std::string& out, const CraftedMember& m) {
  PutLe16(out, 20);
  PutLe16(out, m.Flags);
  PutLe16(out, m.Method);
  PutLe16(out, m.Time);
  PutLe16(out, m.Date);
  PutLe32(out, m.Crc);
  PutLe32(out, m.CompressedSize);
  PutLe32(out, m.Size);
  PutLe16(out, uint32_t(m.Name.size()));
}
}  // namespace

void AddDataDescriptor(CraftedMember& member, bool withSignature) {
  member.Flags |= 8;
  std::string descriptor;
  if (withSignature) PutLe32(descriptor, 0x08074B50);
  // The values are copied now. A test can zero the header fields afterwards and the descriptor
  // still holds the real ones.
  PutLe32(descriptor, member.Crc);
  PutLe32(descriptor, member.CompressedSize);
  PutLe32(descriptor, member.Size);
  member.After = descriptor + member.After;
}

// Sizes come from the member's fields, not from Stored, so a header may claim more data than
// follows. The progress test uses this to supply its data as a hole in the file.
std::string LocalRecord(const CraftedMember& m) {
  std::string out;
  PutLe32(out, 0x04034B50);
  PutHeaderFields(out, m);
  PutLe16(out, uint32_t(m.Extra.size()));
  return out + m.Name + m.Extra + m.Stored + m.After;
}

std::string CentralRecord(const CraftedMember& m) {
  std::string out;
  PutLe32(out, 0x02014B50);
  PutLe16(out, 20);  // version made by
  PutHeaderFields(out, m);
  // Extra length, comment length, disk number, internal and external attributes and local header
  // offset, all 0. Extra therefore appears only in the local record, and the directory does not
  // tell where a member starts.
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  return out + m.Name;
}

std::string EndRecord(uint16_t entries, const std::string& comment) {
  std::string out;
  PutLe32(out, 0x06054B50);
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, entries);
  PutLe16(out, entries);
  // Directory size and offset stay 0, so these archives suit a reader that walks the records from
  // the front.
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe16(out, uint32_t(comment.size()));
  return out + comment;
}

std::string CraftArchive(const std::vector<CraftedMember>& members) {
  std::string archive, central;
  for (const CraftedMember& member : members) {
    archive += LocalRecord(member);
    central += CentralRecord(member);
  }
  return archive + central + EndRecord(uint16_t(members.size()));
}

std::string BuiltInPassword() { return SETUP_ARCHIVE_PASSWORD; }

std::vector<uint32_t> JobOutcome::Sizes(PosixEvent::Kind kind) const {
  std::vector<uint32_t> sizes;
  for (const PosixEvent& event : Events)
    if (event.What == kind) sizes.push_back(event.Count);
  return sizes;
}

std::vector<std::string> JobOutcome::SetFiles() const {
  std::vector<std::string> names;
  for (const PosixEvent& event : Events)
    if (event.What == PosixEvent::Sent && event.Message == WM_SETUP_SETFILE) names.push_back(event.Text);
  return names;
}

std::vector<std::string> JobOutcome::Created() const {
  std::vector<std::string> paths;
  for (const PosixEvent& event : Events)
    if (event.What == PosixEvent::Created) paths.push_back(event.Text);
  return paths;
}

std::vector<uintptr_t> JobOutcome::Progress() const {
  std::vector<uintptr_t> units;
  for (const PosixEvent& event : Events)
    if (event.What == PosixEvent::Sent && event.Message == WM_SETUP_PROGRESS) units.push_back(event.WParam);
  return units;
}

JobOutcome RunJob(UnzipRequest& request) {
  // Only the events are cleared. A Pump or CancelRequested set by a test stays in force until
  // ResetPosixHooks.
  Hooks.Events.clear();
  request.Result = 0;
  JobOutcome outcome;
  outcome.Returned = UnzipArchive(request);
  outcome.Result = request.Result;
  outcome.Messages = Hooks.Messages();
  // A copy, so this outcome outlives the clearing done by the next job.
  outcome.Events = Hooks.Events;
  return outcome;
}

UnzipRequest MakeRequest(const std::string& archive, const char* target) {
  UnzipRequest request = {};
  // The request only borrows both pointers: the archive string and target must outlive it, so
  // never pass a temporary string here.
  request.ArchivePath = archive.c_str();
  request.TargetFolder = target;
  return request;
}
