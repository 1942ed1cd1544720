// Files written into the install folder are files of their own: where a link stands at the
// name (a symbolic link or another reparse point, or one of several names of one file, a hard
// link), the name is removed and the file created new, so that nothing is written through it
// into a file elsewhere. Windows NT only: the 95/98/Me family has no links and keeps _lcreat.
// The engine's win32 seam creates its members with it, and the setup driver its own files
// (the stub DLL, the loose files): it lives here, the lowest layer that both of them see.
#pragma once
#include <windows.h>

// What stands at the name of a file about to be written decides what is done there.
enum OwnFileStep {
  OWN_FILE_CREATE,        // nothing: the file is created new
  OWN_FILE_EMPTY,         // a plain file that has this one name: it is emptied and written
  OWN_FILE_REMOVE_FIRST,  // a link: the name is removed (never what it leads to), then created new
  OWN_FILE_REFUSE,        // a folder, or a link to one: no file can be made at its name
};

// The decision over what the system tells of the name: its attributes (INVALID_FILE_ATTRIBUTES
// when nothing stands there) and the number of names its file has (nNumberOfLinks; 0 when it
// could not be read).
OwnFileStep DecideOwnFileStep(DWORD attributes, DWORD linkCount);

// Creates `path` as a file of its own for reading and writing, empty and positioned at its
// start; on Windows 95/98/Me as _lcreat does with normal attributes. HFILE_ERROR when no file
// can be had there: the name is a folder, a plain file that cannot be opened for writing, a
// link that cannot be removed, or something appeared at the name meanwhile (the creation of a
// new file fails then, rather than follow it). The result is the file's handle value, as an
// HFILE of _lcreat is: _lwrite, _lclose and SetFileTime take it alike.
HFILE CreateOwnFile(const char* path);
