// The install-folder dialog (template 100).
#pragma once
#include <windows.h>
#include <shlobj.h>

#include "setup/driver/install_folder.h"

INT_PTR CALLBACK FolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void AcceptInstallFolder(HWND dialog);  // the OK button

// How the folder dialog ends, as DialogBoxParamA returns it: values of its own, neither the 0 nor
// the -1 that DialogBoxParamA gives when the dialog cannot be made.
enum FolderDialogResult {
  FOLDER_ACCEPTED = 1,              // the folder is accepted and prepared, the stub in place
  FOLDER_EXTENSION_TURNED_OFF = 2,  // the user turned the shell extension off and has been told
  FOLDER_NOT_INSTALLED = 3,         // refused or cancelled: the run ends with 1006
};
// Ends the folder dialog with `result`; every way the dialog ends goes through here.
void EndFolderDialog(HWND dialog, FolderDialogResult result);
// What DialogBoxParamA returned -> how the run goes on; anything but the dialog's own results
// (the dialog could not be made) is FOLDER_NOT_INSTALLED.
FolderDialogResult JudgeFolderDialogResult(INT_PTR result);
int CALLBACK BrowseCallback(HWND browser, UINT event, LPARAM eventData, LPARAM callerData);

// The folder browser's three entry points, bound by name from Shell32.dll loaded by its full
// path from the system or the Windows folder when the dialog opens. The module is never released.
typedef LPITEMIDLIST(WINAPI* BrowseForFolderFunction)(LPBROWSEINFOA info);
typedef HRESULT(WINAPI* GetMallocFunction)(IMalloc** allocator);
typedef BOOL(WINAPI* GetPathFromIDListFunction)(LPCITEMIDLIST item, char* path);
struct ShellBrowseFunctions {
  HMODULE Shell32;                            // the loaded Shell32.dll, or none
  BrowseForFolderFunction SHBrowseForFolder;  // each entry point none when missing
  GetMallocFunction SHGetMalloc;
  GetPathFromIDListFunction SHGetPathFromIDList;
};
extern ShellBrowseFunctions ShellBrowse;

// The decisions of the dialog over plain values, beside the platform calls that feed them.

// 1 when the module and all three entry points are there: the Browse button stays.
int IsShellBrowseUsable(const ShellBrowseFunctions& functions);
// The folder the browser gave (room for `room` bytes) -> the folder proposed in the field:
// "\Kavrin" below it unless its last component already begins with "kavrin".
void ProposeBrowsedFolder(char* path, int room);
