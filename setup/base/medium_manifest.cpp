// The medium's manifest: the slot in SETUP.exe's data, the decision over a file's digest, and
// the digest of a file read through the installer's file calls.
#include "setup/base/medium_manifest.h"

#include <string.h>
#include "setup/base/paths.h"

// The slot itself, empty as linked. Volatile: the code must read what the medium builder wrote
// into the file, not the empty slot the compiler sees here.
extern const volatile MediumManifest MediumSlot;
const volatile MediumManifest MediumSlot = {MEDIUM_MANIFEST_MARKER, 0, {}};

namespace {

// Read in pieces this large: the medium may be a CD, and setup.kv may be hundreds of megabytes.
constexpr UINT kReadBlock = 64 * 1024;

// The module's state: the buffer of the file reads.
struct MediumCheckState {
  unsigned char Block[kReadBlock];
};
MediumCheckState MediumCheck;

// The digest of the open file from its start to its end into `digest`: 1, or 0 on a read error.
int DigestFile(HFILE file, unsigned char digest[SHA256_DIGEST_SIZE]) {
  if (_llseek(file, 0, FILE_BEGIN) != 0) return 0;
  Sha256 sha;
  Sha256Start(sha);
  for (;;) {
    const UINT count = _lread(file, MediumCheck.Block, kReadBlock);
    if (count == UINT(HFILE_ERROR)) return 0;
    if (count == 0) break;
    Sha256Update(sha, MediumCheck.Block, count);
  }
  Sha256Finish(sha, digest);
  return 1;
}

// The entry that lists `name` (compared without regard to case), or nullptr.
const MediumDigest* FindListedFile(const MediumManifest& manifest, const char* name) {
  const DWORD count = manifest.FileCount < MEDIUM_MANIFEST_FILES ? manifest.FileCount : MEDIUM_MANIFEST_FILES;
  for (DWORD i = 0; i < count; ++i) {
    // A name that fills its room has no NUL: compare within the room only.
    char listedName[MEDIUM_NAME_ROOM + 1];
    memcpy(listedName, manifest.Files[i].Name, MEDIUM_NAME_ROOM);
    listedName[MEDIUM_NAME_ROOM] = 0;
    if (lstrcmpiA(listedName, name) == 0) return &manifest.Files[i];
  }
  return nullptr;
}

}  // namespace

void ReadMediumManifest(MediumManifest* manifest) {
  const volatile unsigned char* from = reinterpret_cast<const volatile unsigned char*>(&MediumSlot);
  unsigned char* to = reinterpret_cast<unsigned char*>(manifest);
  for (size_t i = 0; i < sizeof *manifest; ++i) to[i] = from[i];
}

MediumVerdict JudgeMediumFile(const MediumManifest& manifest, const char* name, const unsigned char* digest) {
  if (manifest.FileCount == 0) return MEDIUM_NOT_STAMPED;
  const MediumDigest* listed = FindListedFile(manifest, name);
  if (!listed) return MEDIUM_FILE_UNLISTED;
  if (!digest) return MEDIUM_FILE_UNREADABLE;
  return memcmp(listed->Digest, digest, SHA256_DIGEST_SIZE) == 0 ? MEDIUM_FILE_BELONGS : MEDIUM_FILE_FOREIGN;
}

MediumVerdict CheckMediumFile(const char* folder, const char* name, ScopedFile& held) {
  MediumManifest manifest;
  ReadMediumManifest(&manifest);
  held.Close();
  if (manifest.FileCount == 0) return MEDIUM_NOT_STAMPED;
  if (!FindListedFile(manifest, name)) return MEDIUM_FILE_UNLISTED;
  char path[MAX_PATH];
  unsigned char digest[SHA256_DIGEST_SIZE];
  const unsigned char* read = nullptr;
  if (JoinPath(path, sizeof path, folder, name)) {
    held.Reset(_lopen(path, OF_READ | OF_SHARE_DENY_WRITE));
    if (held.IsOpen() && DigestFile(held.Get(), digest)) read = digest;
  }
  return JudgeMediumFile(manifest, name, read);
}
