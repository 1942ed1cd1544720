// The install folder's own checks and its preparation, as the folder dialog's OK runs them in
// order. The decisions over plain values stand beside the platform calls that feed them.
#pragma once
#include <windows.h>

// The install folder as typed (the field's text) -> 0 and `folder` in its accepted form
// (drive name D: -> D:\, one trailing separator removed), or message 1024 when the text is
// not a full path on a drive ("D:", "D:\...") or a share ("\\server\share...") or is too long.
// `folder` has room for 260 characters.
UINT NormalizeTypedFolder(const char* typed, char* folder);
// The attributes of a folder and of its parents, deepest first, INVALID_FILE_ATTRIBUTES where
// nothing stands yet -> 1 when one of them is a reparse point (a junction or a symbolic link to
// a folder): the installation would land in the place the link leads to.
int IsFolderChainLinked(const DWORD* attributes, int count);
// Reads those attributes for `folder`, a full path as NormalizeTypedFolder accepts it, into at
// most `room` entries: the folder itself, then each parent up to (not including) its drive's
// root or its share ("C:\", "\\srv\share"). Returns the count.
int ReadFolderChainAttributes(const char* folder, DWORD* attributes, int room);
// 1 when `folder` is a link to another place (a junction, a folder link) or lies in one, judged
// by the parents that exist for a folder yet to be made.
int IsLinkedFolder(const char* folder);
// Holds `folder` open until the next call or the program's end, so that nobody can rename or
// remove it, nor put a link in its place, while it is checked and written into; on Windows NT
// and only when the folder exists (95/98/Me have no links; nothing stands there to swap).
// Windows also refuses to rename a folder with open files beneath it, which keeps the folders it
// lies in as they were checked (wine does not). A folder held before is released, once the new
// one is held.
void HoldInstallFolder(const char* folder);
// 1 when the install folder (as typed) is, or lies in, a link; judged after HoldInstallFolder,
// so the folder judged is the folder kept.
int IsInstallFolderLinked();
int HasSixteenBitProgram(const char* folder);  // 1 when "kavrin.exe" lies in the folder
int IsHelpFileLocked(const char* folder);      // folder ends with a separator; 1 when locked

// The old 16-bit program in the chosen folder: deleted only when the user says Yes twice, over
// `dialog`. 1 go on, 0 the user keeps it (the dialog stays open).
int ConfirmDeleteSixteenBitProgram(HWND dialog);
// Setup.InstallTotal: the install size in kilobytes, from the loose files' expanded sizes and the
// archive's size. 1 worked out, 0 a file is missing (its message shown over `dialog`).
int WorkOutInstallTotal(HWND dialog);
// Makes the install folder the current folder, creating it with its missing parents when it
// cannot be entered. 1 done, 0 refused with message 1004 over `dialog`.
int EnterInstallFolder(HWND dialog);
