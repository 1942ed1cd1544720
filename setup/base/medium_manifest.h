// The medium's manifest: the SHA-256 digests of the files that SETUP.exe installs or starts from
// its own folder (setup.kv and the partner installers), written into SETUP.exe's slot by the
// medium builder (tools/stamp-manifest) before SETUP.exe is signed. A signed SETUP.exe therefore
// accepts only the files it was shipped with. The slot of a build as linked is empty: such a
// development build checks nothing.
#pragma once
#include <windows.h>
#include "setup/base/scoped_win.h"
#include "setup/codec/sha256.h"

// The slot's layout, fixed: the medium builder finds it by its marker and fills it in place.
#define MEDIUM_MANIFEST_MARKER "Kavrin.Medium.1"  // 15 characters and the NUL
#define MEDIUM_MANIFEST_FILES 4                  // setup.kv and the three partner installers
#define MEDIUM_NAME_ROOM 16                      // an 8.3 name, NUL-padded

struct MediumDigest {
  char Name[MEDIUM_NAME_ROOM];               // the file's name in the installer's folder
  unsigned char Digest[SHA256_DIGEST_SIZE];  // SHA-256 of its bytes
};

struct MediumManifest {
  char Marker[16];                             // MEDIUM_MANIFEST_MARKER
  DWORD FileCount;                             // files listed; 0: the slot is empty
  MediumDigest Files[MEDIUM_MANIFEST_FILES];   // the first FileCount are the listed files
};

// What the manifest says of one file of the installer's folder.
enum MediumVerdict {
  MEDIUM_NOT_STAMPED,      // the slot is empty (a development build): nothing is checked
  MEDIUM_FILE_BELONGS,     // listed, and its bytes have the listed digest
  MEDIUM_FILE_FOREIGN,     // listed, but its bytes are not those the medium was made with
  MEDIUM_FILE_UNLISTED,    // the medium was made without it: it is not part of the medium
  MEDIUM_FILE_UNREADABLE,  // listed, but not there or not readable
};

// The decision over plain values: `digest` is the file's SHA-256, or nullptr when the file
// could not be read. Names are compared without regard to case, as the file system does.
MediumVerdict JudgeMediumFile(const MediumManifest& manifest, const char* name, const unsigned char* digest);

// A copy of the slot this program carries.
void ReadMediumManifest(MediumManifest* manifest);

// Checks the file `name` of `folder` (ending with its separator) against this program's
// manifest. A listed file is read through once in blocks and left open in `held` with writes
// denied to everyone, so that what was checked is what the caller then reads or starts: keep
// `held` until done with the file. An empty slot, or a name the slot does not list, opens nothing.
MediumVerdict CheckMediumFile(const char* folder, const char* name, ScopedFile& held);
