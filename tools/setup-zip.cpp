// setup-zip: packs a folder's files into the payload archive setup.kv, the same bytes on every run.
//
// The archive is what the installer's engine reads: one local header per member (no extra field,
// no data descriptor, sizes in the header), the member's data deflated at the highest level and
// protected with the traditional ZIP encryption, then a central directory and its end record.
// What makes two runs over the same files and password give the same bytes:
// - the members are in the byte order of their names;
// - a member's date and time are its file's last-write time as UTC calendar fields, so that the
//   packing machine's time zone does not enter (the installer reads them as its local time);
// - the 11 free bytes of a member's encryption header come from HMAC-SHA-256 keyed with the
//   password over the member's name and content, instead of from a random source. The 12th
//   byte stays the check byte (the CRC-32's high byte), so the installer's password test is
//   unchanged: one byte compared, one wrong password in 256 let through as before. The free
//   bytes exist so that each member starts its keystream from its own key state and gives an
//   attacker no known plaintext; a keyed hash does both: it differs for any two members that
//   differ in name or content, and without the password it cannot be told from random bytes
//   (unlike a weak random source, it cannot be predicted). So the cipher keeps its strength,
//   that of its three 32-bit keys. What it shows is only that two archives under one password
//   hold an identical member, which is what reproducible means.
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "setup/codec/crc32.h"
#include "setup/codec/zip_crypt.h"

namespace {

constexpr int USAGE_ERROR = 64;
constexpr std::uint64_t ZIP_LIMIT = 0xFFFFFFFFu;  // a 32-bit size or offset field's marker value
constexpr std::size_t PIECE = 1 << 16;             // bytes read or written at a time
constexpr std::uint64_t PROGRESS_STEP = 8 << 20;   // bytes between two progress lines

const char HELP[] =
    "Usage: setup-zip --password TEXT [--progress] ARCHIVE FILE...\n"
    "\n"
    "Writes the ZIP archive ARCHIVE with one member per FILE, named by the file's last\n"
    "path component, in the byte order of those names: deflated (level 9), encrypted with\n"
    "the traditional ZIP encryption under TEXT, with no extra fields and no data\n"
    "descriptors, as the installer's engine reads it. The same files and password give the\n"
    "same bytes: member times are the files' last-write times in UTC, and the encryption\n"
    "headers come from a keyed hash of the password, the member's name and its content.\n"
    "Each member's sizes and the archive must stay below 4 GiB.\n"
    "--progress prints the bytes packed so far on standard error, on one line.\n";

// One file to pack.
struct Member {
  std::string Path;           // where the file is read
  std::string Name;           // its stored name
  std::uint64_t Size = 0;     // its size when listed
  std::uint16_t DosTime = 0;  // last-write time, MS-DOS format, UTC fields
  std::uint16_t DosDate = 0;
  std::uint16_t Method = 0;   // 0 stored (empty files), 8 deflated
  std::uint32_t Crc = 0;
  std::uint64_t StoredSize = 0;   // the encryption header and the data
  std::uint64_t HeaderOffset = 0; // of its local header in the archive
};

// The archive being written and the progress shown.
struct Packer {
  std::FILE* Archive = nullptr;
  std::string ArchivePath;
  std::string Password;
  bool ShowProgress = false;
  std::uint64_t TotalBytes = 0;    // of every member's file
  std::uint64_t PackedBytes = 0;   // read in the deflate pass so far
  std::uint64_t LastShown = 0;
  std::uint64_t Offset = 0;        // bytes written to the archive
};

[[noreturn]] void Fail(Packer& packer, const std::string& problem) {
  std::fprintf(stderr, "%ssetup-zip: %s\n", packer.ShowProgress ? "\n" : "", problem.c_str());
  if (packer.Archive) std::fclose(packer.Archive);
  std::remove(packer.ArchivePath.c_str());
  std::exit(1);
}

void PutLe(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void Write(Packer& packer, const void* data, std::size_t count) {
  if (std::fwrite(data, 1, count, packer.Archive) != count) Fail(packer, packer.ArchivePath + ": " + std::strerror(errno));
  packer.Offset += count;
  if (packer.Offset > ZIP_LIMIT - 1) Fail(packer, "the archive passes 4 GiB, more than its 32-bit offsets can hold");
}

void ShowProgress(Packer& packer, bool last) {
  if (!packer.ShowProgress || (!last && packer.PackedBytes < packer.LastShown + PROGRESS_STEP)) return;
  packer.LastShown = packer.PackedBytes;
  std::fprintf(stderr, "\rsetup-zip: %llu of %llu MB packed%s", (unsigned long long)(packer.PackedBytes >> 20),
               (unsigned long long)(packer.TotalBytes >> 20), last ? "\n" : "");
  std::fflush(stderr);
}

// The file's last-write time as MS-DOS date and time fields of its UTC calendar time (seconds
// halved), held to the format's range 1980..2107.
void SetDosTime(Member& member, std::time_t when) {
  std::tm utc = {};
  gmtime_r(&when, &utc);
  if (utc.tm_year < 80) utc = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  if (utc.tm_year > 207) utc = std::tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
  member.DosTime = static_cast<std::uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
  member.DosDate = static_cast<std::uint16_t>((utc.tm_year - 80) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
}

// Reads the whole file in pieces, handing each to `use`; fails the run on a read error.
template <typename Use>
void ReadPieces(Packer& packer, const Member& member, Use use) {
  std::FILE* file = std::fopen(member.Path.c_str(), "rb");
  if (!file) Fail(packer, member.Path + ": " + std::strerror(errno));
  std::vector<unsigned char> piece(PIECE);
  std::size_t count;
  while ((count = std::fread(piece.data(), 1, piece.size(), file)) > 0) use(piece.data(), count);
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) Fail(packer, member.Path + ": read error");
}

// The member's CRC-32 and its encryption header's plain bytes: 11 bytes of HMAC-SHA-256 keyed
// with the password over the name, a NUL and the content, then the check byte.
void HashMember(Packer& packer, Member& member, unsigned char header[12]) {
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* context = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
  char digestName[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end()};
  const auto* key = reinterpret_cast<const unsigned char*>(packer.Password.data());
  if (!context || !EVP_MAC_init(context, key, packer.Password.size(), params)) Fail(packer, "HMAC-SHA-256 is not available");
  EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(member.Name.c_str()), member.Name.size() + 1);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::uint64_t size = 0;
  ReadPieces(packer, member, [&](const unsigned char* data, std::size_t count) {
    crc = UpdateCrc32(crc, data, count);
    EVP_MAC_update(context, data, count);
    size += count;
  });
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t digestSize = 0;
  EVP_MAC_final(context, digest, &digestSize, sizeof digest);
  EVP_MAC_CTX_free(context);
  EVP_MAC_free(hmac);
  if (size != member.Size) Fail(packer, member.Path + ": changed while being packed");
  member.Crc = ~crc;
  std::memcpy(header, digest, 11);
  header[11] = static_cast<unsigned char>(member.Crc >> 24);
}

// Encrypts `count` plain bytes in place, advancing the keys with each plain byte.
void Encrypt(unsigned char* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char plain = data[i];
    data[i] = plain ^ ZipKeystreamByte();
    UpdateZipKeys(plain);
  }
}

std::vector<unsigned char> LocalHeader(const Member& member) {
  std::vector<unsigned char> header;
  PutLe(header, 0x04034B50, 4);
  PutLe(header, 20, 2);  // version needed: deflate
  PutLe(header, 1, 2);   // flags: encrypted
  PutLe(header, member.Method, 2);
  PutLe(header, member.DosTime, 2);
  PutLe(header, member.DosDate, 2);
  PutLe(header, member.Crc, 4);
  PutLe(header, member.StoredSize, 4);
  PutLe(header, member.Size, 4);
  PutLe(header, member.Name.size(), 2);
  PutLe(header, 0, 2);   // no extra field
  header.insert(header.end(), member.Name.begin(), member.Name.end());
  return header;
}

// Deflates the file into the archive behind the encryption header, encrypting as it goes;
// returns the deflated size. The CRC-32 is taken again and must equal the first pass's.
std::uint64_t DeflateMember(Packer& packer, const Member& member) {
  z_stream stream = {};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) Fail(packer, "zlib: no memory");
  std::vector<unsigned char> out(PIECE);
  std::uint64_t written = 0;
  std::uint32_t crc = 0xFFFFFFFFu;
  auto drain = [&](int flush) {
    int status;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, flush);
      std::size_t produced = out.size() - stream.avail_out;
      Encrypt(out.data(), produced);
      Write(packer, out.data(), produced);
      written += produced;
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  };
  ReadPieces(packer, member, [&](const unsigned char* data, std::size_t count) {
    crc = UpdateCrc32(crc, data, count);
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(count);
    drain(Z_NO_FLUSH);
    packer.PackedBytes += count;
    ShowProgress(packer, false);
  });
  drain(Z_FINISH);
  deflateEnd(&stream);
  if (~crc != member.Crc) Fail(packer, member.Path + ": changed while being packed");
  return written;
}

// One member: its local header (its stored size filled in afterwards), the encryption header
// and the data.
void PackMember(Packer& packer, Member& member) {
  if (member.Size >= ZIP_LIMIT)
    Fail(packer, member.Path + ": " + std::to_string(member.Size) + " bytes: a member must be smaller than 4 GiB");
  unsigned char header[12];
  HashMember(packer, member, header);
  member.Method = member.Size == 0 ? 0 : 8;
  member.HeaderOffset = packer.Offset;
  std::vector<unsigned char> local = LocalHeader(member);
  Write(packer, local.data(), local.size());
  InitZipKeys(reinterpret_cast<const unsigned char*>(packer.Password.c_str()));
  Encrypt(header, sizeof header);
  Write(packer, header, sizeof header);
  member.StoredSize = sizeof header + (member.Method == 8 ? DeflateMember(packer, member) : 0);
  if (member.StoredSize >= ZIP_LIMIT) Fail(packer, member.Path + ": its deflated data reaches 4 GiB");
  unsigned char size[4] = {};
  for (int i = 0; i < 4; ++i) size[i] = static_cast<unsigned char>(member.StoredSize >> (8 * i));
  long end = std::ftell(packer.Archive);
  if (std::fseek(packer.Archive, static_cast<long>(member.HeaderOffset + 18), SEEK_SET) != 0 ||
      std::fwrite(size, 1, 4, packer.Archive) != 4 || std::fseek(packer.Archive, end, SEEK_SET) != 0)
    Fail(packer, packer.ArchivePath + ": " + std::strerror(errno));
}

// The central directory (a header per member, DOS attributes, nothing of the packing machine)
// and its end record.
void WriteDirectory(Packer& packer, const std::vector<Member>& members) {
  std::vector<unsigned char> directory;
  for (const Member& member : members) {
    PutLe(directory, 0x02014B50, 4);
    PutLe(directory, 20, 2);  // made by: MS-DOS, version 2.0
    std::vector<unsigned char> local = LocalHeader(member);
    directory.insert(directory.end(), local.begin() + 4, local.begin() + 30);  // version needed .. extra length
    PutLe(directory, 0, 2);   // comment length
    PutLe(directory, 0, 2);   // disk number
    PutLe(directory, 0, 2);   // internal attributes
    PutLe(directory, 0, 4);   // external attributes
    PutLe(directory, member.HeaderOffset, 4);
    directory.insert(directory.end(), member.Name.begin(), member.Name.end());
  }
  std::uint64_t start = packer.Offset;
  Write(packer, directory.data(), directory.size());
  std::vector<unsigned char> end;
  PutLe(end, 0x06054B50, 4);
  PutLe(end, 0, 4);  // this disk, the directory's disk
  PutLe(end, members.size(), 2);
  PutLe(end, members.size(), 2);
  PutLe(end, directory.size(), 4);
  PutLe(end, start, 4);
  PutLe(end, 0, 2);  // no comment
  Write(packer, end.data(), end.size());
}

int Usage(const char* problem) {
  std::fprintf(stderr, "setup-zip: %s\nTry 'setup-zip --help'.\n", problem);
  return USAGE_ERROR;
}

}  // namespace

// The engine's platform seam defines this for the CRC-32 (setup/codec/crc32.h); the packer is a
// native program like the engine's posix build.
bool PlatformSavesVectorRegisters() { return true; }

int main(int argc, char** argv) {
  Packer packer;
  std::vector<Member> members;
  bool havePassword = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(HELP, stdout);
      return 0;
    } else if (arg == "--password") {
      if (i + 1 >= argc) return Usage("--password needs a text");
      packer.Password = argv[++i];
      havePassword = true;
    } else if (arg == "--progress") {
      packer.ShowProgress = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (packer.ArchivePath.empty()) {
      packer.ArchivePath = arg;
    } else {
      Member member;
      member.Path = arg;
      member.Name = arg.substr(arg.find_last_of('/') + 1);
      members.push_back(member);
    }
  }
  if (!havePassword) return Usage("no --password");
  if (members.empty()) return Usage("no FILE given");
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.Name < b.Name; });
  for (std::size_t i = 1; i < members.size(); ++i)
    if (members[i].Name == members[i - 1].Name) Fail(packer, "two files named " + members[i].Name);
  for (Member& member : members) {
    struct stat info;
    if (stat(member.Path.c_str(), &info) != 0) Fail(packer, member.Path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) Fail(packer, member.Path + ": not a file");
    member.Size = static_cast<std::uint64_t>(info.st_size);
    SetDosTime(member, info.st_mtime);
    packer.TotalBytes += member.Size;
  }
  packer.Archive = std::fopen(packer.ArchivePath.c_str(), "wb");
  if (!packer.Archive) Fail(packer, packer.ArchivePath + ": " + std::strerror(errno));
  for (Member& member : members) PackMember(packer, member);
  WriteDirectory(packer, members);
  ShowProgress(packer, true);
  if (std::fclose(packer.Archive) != 0) {
    packer.Archive = nullptr;
    Fail(packer, packer.ArchivePath + ": " + std::strerror(errno));
  }
  return 0;
}
