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
#define IDD_OFFER_TOOLBAR 500          // offer of the toolbar alone (radio buttons)
#define IDD_OFFER_TOOLS 502            // offer of the toolbar and Desktop Search (check boxes)
#define IDD_NOTICE_DESKTOP_SEARCH 600  // closing notice: Desktop Search installed
#define IDD_NOTICE_TOOLS 601           // closing notice: both tools installed
#define IDB_TOOLBAR_PICTURE 12         // 405 x 60: the toolbar in a browser window (dialog 500)
#define IDB_TOOLBAR_PICTURE_SMALL 14   // 355 x 52: the same, smaller (dialog 502)
#define IDB_DESKTOP_SEARCH_PICTURE 15  // 338 x 48: the Desktop Search bar with results (dialog 502)
#define IDB_TRAY_PICTURE 16            // 94 x 31: the partner's icon in the tray (dialogs 600, 601)
#define IDC_OFFER_FEATURES_TITLE 510   // 500: "The Google Toolbar allows you to:" (bold)
#define IDC_OFFER_INSTALL_TOOLBAR 511  // 500: radio button "Install the Google Toolbar..."
#define IDC_OFFER_SKIP_TOOLBAR 512     // 500: radio button "Do not install the Google Toolbar."
#define IDC_OFFER_TOOLBAR_TERMS 513    // 500, 502: link "Terms of Use" of the toolbar
#define IDC_OFFER_TOOLBAR_PRIVACY 514  // 500, 502: link "Privacy Policy" of the toolbar
#define IDC_OFFER_PICTURE 515          // 500, 502: picture place of bitmap 12 or 14
#define IDC_OFFER_SEARCH_PICTURE 516   // 502: picture place of bitmap 15
#define IDC_OFFER_TOOLBAR_BOX 517      // 502: check box of the toolbar
#define IDC_OFFER_SEARCH_BOX 518       // 502: check box of Desktop Search
#define IDC_OFFER_SEARCH_TERMS 519     // 502: link "Terms of Use" of Desktop Search
#define IDC_OFFER_SEARCH_PRIVACY 520   // 502: link "Privacy Policy" of Desktop Search

// ---- stub.rc ----
// The stub DLL's resource, as the handover looks it up (stub.rc spells the same two names).
#define STUB_RESOURCE_NAME   "KV_SHL"     //   name
#define STUB_RESOURCE_TYPE   "KVSHLEXT"   //   custom type; language 1033
