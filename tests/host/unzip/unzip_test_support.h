// Helpers of the engine's native tests: a scratch folder, files, archives made byte by byte,
// Info-ZIP zip runs, and one call that runs a job through the posix hooks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "setup/unzip/posix_hooks.h"
#include "setup/unzip/unzip.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
long long FileModifiedTime(const std::string& path);  // seconds since 1970
// Names of the files directly in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);
// The path with every "/" turned into "\\", as the engine writes output paths.
std::string Backslashed(std::string path);
// Runs a shell command; returns its exit status.
int RunShell(const std::string& command);

// Data of a given kind and size: text lines, compressible binary, random bytes (fixed seed).
std::string TextData(size_t size);
std::string BinaryData(size_t size);
std::string RandomData(size_t size, unsigned seed = 1);

uint32_t Crc32Of(const std::string& bytes);
std::string RawDeflate(const std::string& bytes, int level = 6);

// MS-DOS time and date of the fixtures: 2004-06-15 10:20:30 local time.
constexpr uint16_t FIXTURE_DOS_TIME = (10 << 11) | (20 << 5) | (30 / 2);
constexpr uint16_t FIXTURE_DOS_DATE = ((2004 - 1980) << 9) | (6 << 5) | 15;
long long FixtureTime();  // the same instant as time_t

// One member of a crafted archive: its local header fields and its stored bytes, as written.
struct CraftedMember {
  std::string Name;     // stored name
  uint16_t Flags = 0;   // general purpose bit flag
  uint16_t Method = 0;  // compression method
  uint16_t Time = FIXTURE_DOS_TIME;
  uint16_t Date = FIXTURE_DOS_DATE;
  uint32_t Crc = 0;             // crc-32 field
  uint32_t CompressedSize = 0;  // compressed size field
  uint32_t Size = 0;            // uncompressed size field
  std::string Extra;            // extra field
  std::string Stored;           // the stored bytes that follow (encryption header included)
  std::string After;            // bytes written right after the stored data (a descriptor, junk)
};

CraftedMember StoredMember(const std::string& name, const std::string& content);
CraftedMember DeflatedMember(const std::string& name, const std::string& content, int level = 6);
// Encrypts the member's stored bytes with the traditional ZIP encryption under password, with a
// 12-byte header whose last byte is the check byte (time's high byte when flag bit 3 is set).
void EncryptMember(CraftedMember& member, const std::string& password);
// Sets flag bit 3 and puts a data descriptor behind the data, with or without its signature.
void AddDataDescriptor(CraftedMember& member, bool withSignature);

std::string LocalRecord(const CraftedMember& member);    // local header, name, extra, data, After
std::string CentralRecord(const CraftedMember& member);  // central directory header of the member
std::string EndRecord(uint16_t entries, const std::string& comment = "");
// Local records of every member, their central directory and the end record.
std::string CraftArchive(const std::vector<CraftedMember>& members);

// The engine's built-in password.
std::string BuiltInPassword();

// What a job did.
struct JobOutcome {
  int Returned;                                              // UnzipArchive's value
  int Result;                                                // the request's Result afterwards
  std::vector<std::string> Messages;                         // texts shown, in order
  std::vector<PosixEvent> Events;                            // everything recorded, in order
  std::vector<uint32_t> Sizes(PosixEvent::Kind kind) const;  // Count of each Read/Written event
  std::vector<std::string> SetFiles() const;                 // names of WM_SETUP_SETFILE
  std::vector<std::string> Created() const;                  // paths of the files created
  std::vector<uintptr_t> Progress() const;                   // wParam of WM_SETUP_PROGRESS
};

// Runs one job with the hooks as they are set (their Events cleared first); request.Result is
// set to 0 before the call.
JobOutcome RunJob(UnzipRequest& request);
// A request for archive into target (nullptr: test only); other fields 0.
UnzipRequest MakeRequest(const std::string& archive, const char* target);
