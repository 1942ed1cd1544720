// The walk over the archive's records, front to back: local headers (each member decided,
// password-checked and extracted or passed over), central directory headers and the end record.
// A signature that is none of the three starts a scan for the next one.
#include <cstring>
#include "setup/unzip/unzip_state.h"
#include "setup/codec/zip_crypt.h"

namespace {

constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;    // "PK\3\4"
constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014B50;  // "PK\1\2"
constexpr uint32_t END_RECORD_SIGNATURE = 0x06054B50;      // "PK\5\6"
constexpr uint32_t DATA_DESCRIPTOR_SIZE = 16;              // signature, crc-32, both sizes: passed over unread
constexpr uint32_t LONGEST_SEEK = 0x7FFFFFFF;              // a relative seek takes a signed 32-bit offset
constexpr uint32_t ZIP64_SIZE = 0xFFFFFFFF;                // a size field whose real value is in a Zip64 extra field
constexpr uint32_t SCAN_DRAIN_INTERVAL = 65536;            // bytes a scan looks at between drains of the queue

uint16_t ReadLe16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
uint32_t ReadLe32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsKnownSignature(uint32_t signature) {
  return signature == LOCAL_HEADER_SIGNATURE || signature == CENTRAL_HEADER_SIGNATURE ||
         signature == END_RECORD_SIGNATURE;
}
// A drive prefix: a letter and a colon ("C:").
bool HasDrivePrefix(const char* text) {
  return ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':';
}

// Moves forward over count bytes. The count is unsigned: a size of 2^31 or more is moved over
// in two steps, never turned into a backward seek. Results are not looked at: a move past the
// end of the file shows up at the next read.
void MoveForward(uint32_t count) {
  while (count > 0) {
    uint32_t step = count < LONGEST_SEEK ? count : LONGEST_SEEK;
    PlatformSeekFile(Unzip.ArchiveFile, int32_t(step), PLATFORM_SEEK_CURRENT);
    count -= step;
  }
}

// Moves back count bytes; 0 when that would go before the start of the file.
int MoveBack(int32_t count) { return PlatformSeekFile(Unzip.ArchiveFile, -count, PLATFORM_SEEK_CURRENT); }

// Reads exactly length bytes of the archive into buffer and ends the text after them.
// length is below UNZIP_TEXT_ROOM (the callers see to it).
void ReadMemberName(uint32_t length, char* buffer) {
  ReadArchiveBytes(buffer, length);
  buffer[length] = '\0';
}

// After 4 unrecognised bytes: looks for the next known signature, the candidates from 3 bytes
// back (20 after a member with a data descriptor, i.e. from that member's data end) one byte
// further each time, as far as 4 bytes can be read. Returns 1 with the position at the first
// signature found, 0 at the end of the file.
// The candidates are read a block at a time into InputBuffer (free between members); each block
// starts at the first candidate the one before could not test, 3 bytes before its end. A long
// stretch without a signature keeps the installer's windows answering: the thread's queue is
// drained and the cancel flag read every SCAN_DRAIN_INTERVAL bytes scanned.
int ResyncToSignature() {
  if (!MoveBack(Unzip.HasDataDescriptor ? DATA_DESCRIPTOR_SIZE + 1 + 3 : 3)) return 0;
  uint32_t sinceDrain = 0;
  for (;;) {
    const int32_t got = PlatformReadFile(Unzip.ArchiveFile, Unzip.InputBuffer, UNZIP_BLOCK_SIZE);
    if (got < 4) return 0;
    for (int32_t at = 0; at + 4 <= got; ++at)
      if (IsKnownSignature(ReadLe32(Unzip.InputBuffer + at))) return MoveBack(got - at);
    MoveBack(3);
    sinceDrain += uint32_t(got) - 3;
    if (sinceDrain >= SCAN_DRAIN_INTERVAL) {
      sinceDrain = 0;
      if (PlatformPumpMessages() != 0) AbortUnzip(UNZIP_CANCELLED);
    }
  }
}

// Whether some component of a name (the text between its separators) passes `test`.
bool AnyComponent(const char* name, bool (*test)(const char* component, size_t length)) {
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (test(component, size_t(p - component))) return true;
      if (*p == '\0') return false;
      component = p + 1;
    }
  }
}

// Whether a component is exactly "..".
bool IsParentComponent(const char* component, size_t length) {
  return length == 2 && component[0] == '.' && component[1] == '.';
}

// Whether the stored name, kept whole, would lead outside TargetFolder although it has no ".."
// component: after the one leading separator that is dropped it begins with another separator
// ("//x", "\\srv\share\x") or with a drive prefix ("C:/x").
bool LeavesTargetFolder(const char* name) {
  if (IsSeparator(name[0])) ++name;
  return IsSeparator(name[0]) || HasDrivePrefix(name);
}

// Tests MemberName (its backslashes turned into slashes, in place) against the request's
// MemberList: yes when there is no list or some Name equals it without regard to case.
bool IsMemberSelected() {
  const MemberListNode* node = Unzip.CurrentRequest->MemberList;
  if (node == nullptr) return true;
  for (char* p = Unzip.MemberName; *p; ++p)
    if (*p == '\\') *p = '/';
  for (; node != nullptr; node = node->Next)
    if (PlatformCompareNoCase(Unzip.MemberName, node->Name) == 0) return true;
  return false;
}

// The file name taken from the stored name when folders are dropped: its last component,
// without any leading separators or drive prefixes, so that the path stays in TargetFolder.
const char* FileNamePart(const char* name) {
  const char* part = LastPathComponent(name);
  for (;;) {
    if (IsSeparator(part[0]))
      ++part;
    else if (HasDrivePrefix(part))
      part += 2;
    else
      return part;
  }
}

// Whether a last path component names a folder whatever the target holds: "." or "..".
bool NamesFolder(const char* component) {
  return std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0;
}

// Whether a path component of `length` bytes names one of the system's devices rather than a
// file, as Windows reads names: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ or
// CONOUT$, in any case, with or without an extension (from the first "." or ":") and with
// blanks before it or at the end (trailing dots are part of the extension). No file or folder
// can be made under such a name, and a file opened by it is the device.
bool NamesDevice(const char* component, size_t length) {
  size_t end = 0;
  while (end < length && component[end] != '.' && component[end] != ':') ++end;
  while (end > 0 && component[end - 1] == ' ') --end;
  char base[8];  // the longest device name, CONOUT$, and its NUL
  if (end >= sizeof base) return false;
  for (size_t i = 0; i < end; ++i) {
    const char c = component[i];
    base[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  base[end] = '\0';
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (std::strcmp(base, device) == 0) return true;
  const bool numbered = std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0;
  return numbered && end == 4 && base[3] >= '1' && base[3] <= '9';
}

// Whether the current member is passed over; the first test that applies decides.
// A name of length 0 (no text at all) has no place to go and is passed over like a folder entry;
// so is one whose file name part is empty when folders are dropped ("C:"). A part "." or ".."
// is not passed over: no file can be made under it (BuildOutputPath fails the job).
bool IsPassedOver() {
  const UnzipRequest& request = *Unzip.CurrentRequest;
  size_t length = std::strlen(Unzip.MemberName);
  if (length == 0 || IsSeparator(Unzip.MemberName[length - 1])) return true;
  if (Unzip.MemberHeader.UncompressedSize == 0 && request.SkipEmptyMembers != 0) return true;
  if (Unzip.TestOnly) return false;
  if (!IsMemberSelected()) return true;
  if (request.KeepFolderNames != 0)
    return AnyComponent(Unzip.MemberName, IsParentComponent) || LeavesTargetFolder(Unzip.MemberName);
  return FileNamePart(Unzip.MemberName)[0] == '\0';
}

// Turns MemberName into the output path: TargetFolder, a "\" unless it is empty or ends with a
// separator, then the stored name (KeepFolderNames: all of it but one leading separator; else the
// file name part), every "/" turned into "\". A path that does not fit in MemberName cannot be
// created, nor one whose last component is "." or "..", which names a folder, nor one with a
// component that names a device (NamesDevice): message 1030 with the whole path, the job fails
// (before anything is opened under that name).
void BuildOutputPath() {
  const UnzipRequest& request = *Unzip.CurrentRequest;
  const char* folder = request.TargetFolder;
  size_t folderLength = std::strlen(folder);
  const char* joint = folderLength > 0 && !IsSeparator(folder[folderLength - 1]) ? "\\" : "";
  const char* name = Unzip.MemberName;
  if (request.KeepFolderNames != 0) {
    if (IsSeparator(name[0])) ++name;
  } else {
    name = FileNamePart(name);
  }
  // The name (< 260) and the joint always fit in the path text; a folder too long for it is cut
  // there, and only the message shows the cut text.
  char path[UNZIP_MESSAGE_ROOM];
  const size_t jointLength = std::strlen(joint), nameLength = std::strlen(name);
  const size_t folderRoom = sizeof path - 1 - jointLength - nameLength;
  const size_t folderCopied = folderLength < folderRoom ? folderLength : folderRoom;
  std::memcpy(path, folder, folderCopied);
  std::memcpy(path + folderCopied, joint, jointLength);
  std::memcpy(path + folderCopied + jointLength, name, nameLength + 1);
  for (char* p = path; *p; ++p)
    if (*p == '/') *p = '\\';
  size_t length = folderLength + jointLength + nameLength;
  if (length >= UNZIP_TEXT_ROOM || NamesFolder(LastPathComponent(name)) || AnyComponent(name, NamesDevice))
    FailUnzipWithText(UNZIP_MSG_CANT_CREATE, path);
  std::memcpy(Unzip.MemberName, path, length + 1);
}

// Reads the member's 12-byte encryption header from the archive (a short read is the engine's
// read error), lowers the remaining stored size by 12 and tests the header against the password
// in force (DecryptEncryptionHeader): 1 passed, 0 failed; the keys are then ready for the
// member's data. A member with fewer than 12 stored bytes cannot hold the header: the archive is
// damaged (1034).
int CheckEncryptionHeader() {
  if (Unzip.MemberRemaining < 12) FailUnzip(UNZIP_MSG_BAD_HEADER);
  unsigned char header[12];
  ReadArchiveBytes(header, sizeof header);
  Unzip.MemberRemaining -= 12;
  const LocalFileHeader& local = Unzip.MemberHeader;
  return DecryptEncryptionHeader(header, local.Flags, local.ModTime, local.Crc32);
}

void DecodeLocalHeader(const uint8_t* raw, LocalFileHeader& header) {
  header.VersionNeeded = ReadLe16(raw + 0);
  header.Flags = ReadLe16(raw + 2);
  header.Method = ReadLe16(raw + 4);
  header.ModTime = ReadLe16(raw + 6);
  header.ModDate = ReadLe16(raw + 8);
  header.Crc32 = ReadLe32(raw + 10);
  header.CompressedSize = ReadLe32(raw + 14);
  header.UncompressedSize = ReadLe32(raw + 18);
  header.NameLength = ReadLe16(raw + 22);
  header.ExtraLength = ReadLe16(raw + 24);
}

// One local header (its signature read): reads it and the name, decides, checks the password,
// extracts the member or passes over its data, and passes over its data descriptor.
void ProcessLocalHeader() {
  uint8_t raw[26];
  ReadArchiveBytes(raw, sizeof raw);
  LocalFileHeader& header = Unzip.MemberHeader;
  DecodeLocalHeader(raw, header);
  // A Zip64 member's real sizes are not in the header: its data cannot be stepped over, so the
  // archive is not one the walk can read.
  if (header.CompressedSize == ZIP64_SIZE || header.UncompressedSize == ZIP64_SIZE) FailUnzip(UNZIP_MSG_BAD_HEADER);
  Unzip.HasDataDescriptor = (header.Flags >> 3) & 1;
  Unzip.MemberRemaining = header.CompressedSize;
  Unzip.Encrypted = header.Flags & 1;
  // A name that does not fit in MemberName: the archive is taken as damaged.
  if (header.NameLength >= UNZIP_TEXT_ROOM) FailUnzip(UNZIP_MSG_BAD_HEADER);
  ReadMemberName(header.NameLength, Unzip.MemberName);
  MoveForward(header.ExtraLength);

  if (IsPassedOver()) {
    MoveForward(header.CompressedSize);
  } else {
    // A deflated member with no stored bytes (a streaming writer's header, its sizes only in the
    // data descriptor) cannot be read front to back: fail rather than make an empty file.
    if (header.Method == 8 && header.CompressedSize == 0) FailUnzip(UNZIP_MSG_BAD_HEADER);
    if (!Unzip.TestOnly) BuildOutputPath();
    if (Unzip.Encrypted && !CheckEncryptionHeader()) {
      ShowUnzipError(ArchivePassword == nullptr ? "NO PASSWORD" : "INCORRECT PASSWORD");
      AbortUnzip(UNZIP_FAILED);
    }
    ExtractMember();
  }
  if (Unzip.HasDataDescriptor) MoveForward(DATA_DESCRIPTOR_SIZE);
}

// One central directory header (its signature read): read and passed over. Its name is not
// used; a name longer than MemberName holds is read as far as it fits and the rest passed over.
void SkipCentralHeader() {
  uint8_t raw[42];
  ReadArchiveBytes(raw, sizeof raw);
  uint32_t nameLength = ReadLe16(raw + 24);
  uint32_t kept = nameLength < UNZIP_TEXT_ROOM ? nameLength : UNZIP_TEXT_ROOM - 1;
  ReadMemberName(kept, Unzip.MemberName);
  MoveForward(nameLength - kept);
  MoveForward(ReadLe16(raw + 26));  // extra field
  MoveForward(ReadLe16(raw + 28));  // file comment
}

// The end of central directory record (its signature read); nothing after it is read.
void ReadEndRecord() {
  uint8_t raw[18];
  ReadArchiveBytes(raw, sizeof raw);
  MoveForward(ReadLe16(raw + 16));  // comment
}

}  // namespace

void ReadArchiveBytes(void* buffer, uint32_t count) {
  if (count == 0) return;
  if (PlatformReadFile(Unzip.ArchiveFile, buffer, count) != int32_t(count)) ReportReadError();
}

const char* LastPathComponent(const char* text) {
  size_t length = std::strlen(text);
  for (size_t i = length; i-- > 1;)
    if (IsSeparator(text[i])) return text + i + 1;
  return text;
}

void WalkArchive() {
  for (;;) {
    uint8_t bytes[4];
    ReadArchiveBytes(bytes, sizeof bytes);
    uint32_t signature = ReadLe32(bytes);
    if (signature == LOCAL_HEADER_SIGNATURE) {
      ProcessLocalHeader();
    } else if (signature == CENTRAL_HEADER_SIGNATURE) {
      SkipCentralHeader();
    } else if (signature == END_RECORD_SIGNATURE) {
      ReadEndRecord();
      return;
    } else if (!ResyncToSignature()) {
      FailUnzip(UNZIP_MSG_BAD_HEADER);
    }
  }
}
