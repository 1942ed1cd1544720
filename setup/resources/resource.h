// Resource and control ids of SETUP.exe (setup.rc and its fragments).
#pragma once

// ---- driver.rc: dialogs 100 and 400, icons, strings ----
#define IDI_SETUP            10    // icon group: 48, 32 and 16 pixels in 16, 256 and 32-bit colour
#define IDD_INSTALL_FOLDER   100   // the install-folder dialog
#define IDC_INSTALL_FOLDER   101   //   edit field: the folder
#define IDC_FOLDER_INTRO     106   //   first line (also the "please wait" line of the handover)
#define IDC_FOLDER_PROMPT    107   //   second line
#define IDC_BROWSE           108   //   "&Browse..."
#define IDD_HELP_VIEWER      400   // the missing help viewer dialog
#define IDC_HELP_ICON        401   //   static icon, set at run time
#define IDC_HELP_WEB         402   //   "&Web"
#define IDS_CAPTION          1021  // "Kavrin Setup"; the message catalogue is numbered 1004-1060

// ---- progress.rc: dialog 300 ----
#define IDD_PROGRESS 300        // the progress window
#define IDC_PROGRESS_METER 100  // the Meter bar
#define IDC_PROGRESS_TITLE 103  // the fixed line "Installing"
#define IDC_PROGRESS_FILE 104   // the name of the member being extracted or the file being copied

// ---- offers.rc: dialogs 500, 502, 600, 601, bitmaps ----

// ---- stub.rc ----
// The stub DLL's resource, as the handover looks it up (stub.rc spells the same two names).
#define STUB_RESOURCE_NAME   "KV_SHL"     //   name
#define STUB_RESOURCE_TYPE   "KVSHLEXT"   //   custom type; language 1033
