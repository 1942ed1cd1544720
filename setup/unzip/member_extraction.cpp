// Member extraction: the current member's output file, its stored bytes pulled through the input
// buffer (refilled from the archive, decrypted in place as they are needed), its decoded bytes written through the
// output buffer, its CRC-32 and time, and the progress reports to the owner window.
#include <cstring>
#include "setup/unzip/unzip_state.h"
#include "setup/codec/crc32.h"
#include "setup/codec/inflate.h"
#include "setup/codec/zip_crypt.h"

static_assert(kOutputBlockBytes == UNZIP_BLOCK_SIZE, "the decoder hands on the blocks the engine writes");

namespace {

// Counts count more stored bytes and reports progress to the owner window when forced or when
// BytesRead has come UNZIP_PROGRESS_UNIT past the last report. A nonzero reply, or the cancel
// flag read after the thread's queue is drained, ends the job as cancelled.
void ReportProgress(bool force, uint32_t count) {
  Unzip.BytesRead += count;
  if (!force && Unzip.BytesRead < Unzip.LastReported + UNZIP_PROGRESS_UNIT) return;
  uintptr_t units = (Unzip.BytesRead / UNZIP_PROGRESS_UNIT) & 0xFFFF;
  if (PlatformSendToOwner(Unzip.CurrentRequest->OwnerWindow, WM_SETUP_PROGRESS, units, 0) != 0)
    AbortUnzip(UNZIP_CANCELLED);
  if (PlatformPumpMessages() != 0) AbortUnzip(UNZIP_CANCELLED);
  Unzip.LastReported = Unzip.BytesRead;
}

// Tells the owner window the member's name (its last component, as stored) and forces a report.
void ShowMemberName() {
  char text[360];
  const char* name = LastPathComponent(Unzip.MemberName);
  std::strncpy(text, name, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  PlatformSendToOwner(Unzip.CurrentRequest->OwnerWindow, WM_SETUP_SETFILE, 0, reinterpret_cast<intptr_t>(text));
  ReportProgress(true, 0);
}

// One refill: reads the next piece of the member's stored data (at most UNZIP_BLOCK_SIZE bytes,
// never past the member's end) into InputBuffer. Returns the bytes read, 0 at the member's end.
// A short read fails the job (1037). An encrypted member's bytes are decrypted in place later,
// in order, as they are needed (PendingDecryption, inflate_io.h).
uint32_t FillInputBuffer() {
  if (Unzip.MemberRemaining == 0) {
    Unzip.InputAvail = 0;
    return 0;
  }
  uint32_t count = Unzip.MemberRemaining < UNZIP_BLOCK_SIZE ? Unzip.MemberRemaining : UNZIP_BLOCK_SIZE;
  ReadArchiveBytes(Unzip.InputBuffer, count);
  ReportProgress(false, count);
  Unzip.MemberRemaining -= count;
  Unzip.InputPointer = Unzip.InputBuffer;
  Unzip.InputToDecrypt.Next = Unzip.Encrypted ? Unzip.InputBuffer : Unzip.InputBuffer + count;
  Unzip.InputToDecrypt.End = Unzip.InputBuffer + count;  // the keys go on from the refill before
  Unzip.InputAvail = count - 1;                          // the caller takes the first byte at once
  return count;
}

// Bytes NextArchiveByte decrypts at a time when it reaches the end of the decrypted ones.
constexpr uint32_t kPlainPathPiece = 256;

// CRC-32 over count decoded bytes, and writes them unless testing. Fails the job (1036) when the
// write failed or wrote fewer bytes; the output file is still open, so the clean-up deletes it.
void WriteOutput(const uint8_t* bytes, uint32_t count) {
  Unzip.RunningCrc = UpdateCrc32(Unzip.RunningCrc, bytes, count);
  if (Unzip.TestOnly) return;
  const int32_t written = PlatformWriteFile(Unzip.OutputFile, bytes, count);
  if (written == -1 || uint32_t(written) != count) FailUnzipWithText(UNZIP_MSG_WRITE_ERROR, Unzip.MemberName);
}

// CreatedName = the output path with its last component converted from OEM to ANSI; the file is
// created (an existing one emptied). Failure: message 1030 with the path before the conversion.
void CreateOutputFile() {
  std::memcpy(Unzip.CreatedName, Unzip.MemberName, sizeof Unzip.CreatedName);
  char* lastSeparator = std::strrchr(Unzip.CreatedName, '\\');
  PlatformOemToAnsi(lastSeparator ? lastSeparator + 1 : Unzip.CreatedName);
  Unzip.OutputFile = PlatformCreateFile(Unzip.CreatedName);
  if (Unzip.OutputFile == PLATFORM_NO_FILE) FailUnzipWithText(UNZIP_MSG_CANT_CREATE, Unzip.MemberName);
}

void SetOutputFileTime() {
  PlatformSetFileTime(Unzip.OutputFile, Unzip.MemberHeader.ModDate, Unzip.MemberHeader.ModTime);
}

// A stored member's bytes, byte by byte through NextArchiveByte and StoreOutputByte; after each
// byte the rest of the refill, as far as the output buffer has room, is moved at once, which
// reads, writes and reports exactly as those calls would.
void CopyStoredBytes() {
  uint16_t slot = 0;
  while (NextArchiveByte(slot) == ARCHIVE_BYTE_DELIVERED) {
    StoreOutputByte(uint8_t(slot));
    const uint32_t room = UNZIP_BLOCK_SIZE - Unzip.OutputCount;
    const uint32_t run = Unzip.InputAvail < room ? Unzip.InputAvail : room;
    std::memcpy(Unzip.OutputPointer, TakeArchiveBytes(run), run);
    CommitOutputBytes(run);
    if (Unzip.OutputCount == UNZIP_BLOCK_SIZE) FlushOutputBuffer();
  }
}

}  // namespace

int NextArchiveByte(uint16_t& byteSlot) {
  if (Unzip.InputAvail > 0) {
    --Unzip.InputAvail;
  } else if (FillInputBuffer() == 0) {
    return ARCHIVE_DATA_ENDED;
  }
  PendingDecryption& pending = Unzip.InputToDecrypt;
  if (Unzip.InputPointer == pending.Next) {
    const uint32_t left = uint32_t(pending.End - pending.Next);
    DecryptPendingBytes(pending, pending.Next + (left < kPlainPathPiece ? left : kPlainPathPiece));
  }
  byteSlot = *Unzip.InputPointer++;
  return ARCHIVE_BYTE_DELIVERED;
}

PendingDecryption& ArchiveDecryption() { return Unzip.InputToDecrypt; }

uint32_t BufferedArchiveBytes(const unsigned char*& next) {
  next = Unzip.InputPointer;
  return Unzip.InputAvail;
}

const unsigned char* TakeArchiveBytes(uint32_t count) {
  const unsigned char* const first = Unzip.InputPointer;
  DecryptPendingBytes(Unzip.InputToDecrypt, first + count);
  Unzip.InputPointer += count;
  Unzip.InputAvail -= count;
  return first;
}

unsigned char* OutputBufferSpace(uint32_t& room) {
  room = UNZIP_BLOCK_SIZE - Unzip.OutputCount;
  return Unzip.OutputPointer;
}

void CommitOutputBytes(uint32_t count) {
  Unzip.OutputPointer += count;
  Unzip.OutputCount += count;
}

unsigned char* DecoderWindow() { return Unzip.Window; }

void* AllocateDecoderMemory(size_t bytes) { return PlatformAllocate(bytes); }
void ReleaseDecoderMemory(void* block) {
  if (block != nullptr) PlatformFree(block);
}

void WriteOutputBlock(const unsigned char* block) { WriteOutput(block, UNZIP_BLOCK_SIZE); }

void FlushOutputBuffer() {
  WriteOutput(Unzip.OutputBuffer, Unzip.OutputCount);
  Unzip.OutputCount = 0;
  Unzip.OutputPointer = Unzip.OutputBuffer;
}

void StoreOutputByte(uint8_t byte) {
  *Unzip.OutputPointer++ = byte;
  if (++Unzip.OutputCount == UNZIP_BLOCK_SIZE) FlushOutputBuffer();
}

void ExtractMember() {
  Unzip.RunningCrc = 0xFFFFFFFF;
  Unzip.InputAvail = 0;
  // The member's data goes on from the encryption header's keys (nothing is pending yet).
  Unzip.InputToDecrypt = PendingDecryption{Unzip.InputBuffer, Unzip.InputBuffer, Keys};
  Unzip.OutputCount = 0;
  Unzip.OutputPointer = Unzip.OutputBuffer;
  if (!Unzip.TestOnly) CreateOutputFile();
  switch (Unzip.MemberHeader.Method) {
    case 0:
      ShowMemberName();
      CopyStoredBytes();
      break;
    case 8:
      ShowMemberName();
      // A decoding failure leaves the bytes produced so far, and the CRC-32 comparison below is
      // what notices it; only a table that could not be allocated fails the job here.
      if (InflateMember() == INFLATE_NO_MEMORY) FailUnzip(UNZIP_MSG_NO_MEMORY);
      break;
    default: FailUnzip(UNZIP_MSG_UNKNOWN_METHOD);
  }
  if (Unzip.OutputCount > 0) FlushOutputBuffer();  // the member's last bytes
  if (!Unzip.TestOnly) {
    SetOutputFileTime();
    PlatformCloseFile(Unzip.OutputFile);
  }
  Unzip.OutputFile = PLATFORM_NO_FILE;
  uint32_t computed = ~Unzip.RunningCrc;
  if (computed != Unzip.MemberHeader.Crc32 && Unzip.CurrentRequest->CrcMode == 1)
    FailUnzipBadCrc(computed, Unzip.MemberHeader.Crc32);
}
