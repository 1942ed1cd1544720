// The extraction engine's public face: the request a caller fills and the one call that runs it.
// Portable: the engine reaches the platform only through unzip_platform.h.
#pragma once
#include <cstdint>

// The engine's messages to its owner window (UnzipRequest.OwnerWindow), sent through the
// platform seam. Plain numbers: the installer's progress window answers them.
#define WM_SETUP_SETFILE 1302   // wParam 0; lParam: the member's name without folder part
#define WM_SETUP_PROGRESS 1304  // wParam: bytes read / UNZIP_PROGRESS_UNIT, low 16 bits; result: nonzero to cancel

// The progress unit: archive bytes per unit of WM_SETUP_PROGRESS, and bytes per step of the
// installer's bar.
#define UNZIP_PROGRESS_UNIT 10240

// Exit codes of the engine's non-local exit, also the values the engine leaves in Result.
#define UNZIP_FAILED 2      // the job failed; the engine has shown a message
#define UNZIP_CANCELLED 99  // the owner asked to cancel; no message was shown

// Longest text a MemberListNode holds, its NUL included.
#define UNZIP_NAME_ROOM 260

// One entry of the list of members to extract.
struct MemberListNode {
  MemberListNode* Next;        // the following node, or nullptr
  char Name[UNZIP_NAME_ROOM];  // a stored name, folders written with "/", compared without regard to case
};

// What the caller wants extracted, and where. The caller keeps it alive for the whole call; the
// engine reads it and writes only Result.
struct UnzipRequest {
  uint16_t CrcMode;            // 1: a CRC-32 mismatch fails the job (message 1033); other values ignore it
  const char* ArchivePath;     // the archive file; ".ZIP" is appended when it holds no "." at all
  const char* TargetFolder;    // folder the members go to ("" = current folder); nullptr = test only
  MemberListNode* MemberList;  // members to extract; nullptr = all
  int32_t KeepFolderNames;     // nonzero: TargetFolder + whole stored name; zero: + last component
  int32_t ArchiveOffset;       // file position of the first record signature
  void* OwnerWindow;           // owner of the message boxes, receives WM_SETUP_SETFILE / WM_SETUP_PROGRESS
  int32_t Result;              // caller sets 0; the engine writes UNZIP_FAILED or UNZIP_CANCELLED
  int32_t SkipEmptyMembers;    // nonzero: members of uncompressed size 0 make no file
  int32_t UsePassword;         // nonzero: Password replaces the password in force, for this and later jobs
  const char* Password;        // the password used when UsePassword is nonzero
};

// Windows engine only (its platform seam defines it): the flag that the owner window sets when
// the user cancels, read after each drain of the thread's queue. The installer hands its own
// before it runs a job; until a flag is handed, nothing cancels.
void UnzipUseCancelFlag(const int* flag);

// Runs one extraction job.
// Returns 0 when a job is already running (nothing done, the request untouched), else 1; then
// Result is still 0 after a complete job, UNZIP_FAILED after a failure (one message shown) and
// UNZIP_CANCELLED after a cancel.
int UnzipArchive(UnzipRequest& request);
