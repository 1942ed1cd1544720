// Resource and control ids of SETUP.exe (setup.rc and its fragments).
#pragma once

// ---- driver.rc: dialogs 100 and 400, icons, strings ----
#define IDI_SETUP 10            // icon group: 48, 32 and 16 pixels in 16, 256 and 32-bit colour
#define IDD_INSTALL_FOLDER 100  // the install-folder dialog
#define IDC_INSTALL_FOLDER 101  //   edit field: the folder
#define IDC_FOLDER_INTRO 106    //   first line (also the "please wait" line of the handover)
#define IDC_FOLDER_PROMPT 107   //   second line
#define IDC_BROWSE 108          //   "&Browse..."
#define IDD_HELP_VIEWER 400     // the missing help viewer dialog
#define IDC_HELP_ICON 401       //   static icon, set at run time
#define IDC_HELP_WEB 402        //   "&Web"

// ---- the message catalogue (string table in driver.rc) ----
// A text beginning with "!" continues in the next id (LoadMessage joins them). The engine's own
// texts, 1030-1037, are named by the engine (UNZIP_MSG_*, setup/unzip/unzip_messages.h).
#include "setup/unzip/unzip_messages.h"
#define IDS_FOLDER_NOT_CREATED 1004       // "The %s folder cannot be created..." (the folder as typed)
#define IDS_CANCEL_QUESTION 1005          // "Setup has not completed installing the software..." Yes/No
#define IDS_NOT_INSTALLED 1006            // "The software has not been successfully installed..."
#define IDS_LOOSE_FILE_MISSING 1013       // "Cannot find required file %s..." (the loose file's name)
#define IDS_SAME_FOLDER 1016              // "\"Install To\" folder must be different than \"Install From\" folder..."
#define IDS_CANNOT_OPEN_SOURCE 1017       // "Cannot open %s" (the source path)
#define IDS_CANNOT_OPEN_TARGET 1018       // "Cannot open %s for writing" (the target path)
#define IDS_WRITE_FAILED 1019             // "Error writing to %s" (the target path)
#define IDS_CAPTION 1021                  // "Kavrin Setup": the caption of every box and driver dialog
#define IDS_WRAPCRAFT_TITLE 1022          // "Kavrin Wrapcraft": the sibling tool's window title, never shown
#define IDS_LOOSE_FILE_TIME 1023          // "Date/time stamp on the file %s does not match..." (the loose file's name)
#define IDS_INVALID_FOLDER 1024           // "Invalid destination folder"
#define IDS_PRODUCT_RUNNING 1025          // "...another version of Kavrin is running..." Retry/Cancel
#define IDS_WRAPCRAFT_RUNNING 1026        // "...Kavrin Wrapcraft is running..." Retry/Cancel
#define IDS_PLEASE_WAIT 1029              // "Please wait a moment while the Kavrin Shell Extension is unloaded."
#define IDS_SHELL_EXTENSION_STUCK 1039    // chain 1039-1042: the shell extension cannot be closed; turn it off? Yes/No
#define IDS_SHELL_EXTENSION_STUCK_2 1040  // part of 1039
#define IDS_SHELL_EXTENSION_STUCK_3 1041  // part of 1039
#define IDS_SHELL_EXTENSION_STUCK_4 1042  // end of 1039
#define IDS_FILE_MANAGER_STUCK 1044       // chain 1044-1045: the File Manager add-on cannot be closed
#define IDS_FILE_MANAGER_STUCK_2 1045     // end of 1044
#define IDS_SHELL_EXTENSION_OFF 1046      // chain 1046-1048: the shell extension has been turned off; restart
#define IDS_SHELL_EXTENSION_OFF_2 1047    // part of 1046
#define IDS_SHELL_EXTENSION_OFF_3 1048    // end of 1046
#define IDS_SIXTEEN_BIT_FOUND 1049        // "The chosen \"Install To\" folder contains the 16-bit..." Yes/No
#define IDS_FOLDER_READ_ONLY 1050         // "\"Install To\" folder appears to be read-only..."
#define IDS_SIXTEEN_BIT_DELETE 1051       // "You have chosen to DELETE the 16-bit..." (the folder as typed) Yes/No
#define IDS_WRONG_WINDOWS 1052            // "Kavrin cannot be installed under this version of Windows"
#define IDS_STUB_NOT_ACCESSIBLE 1053      // "Setup cannot access the shell extension file..."
#define IDS_STUB_NOT_CREATED 1054         // "Setup cannot create the shell extension file..."
#define IDS_FILE_IN_USE 1055              // "The file %s is in use, possibly by another user..." (the file's name)
#define IDS_BROWSE_TITLE 1056             // "Install to:": the folder browser's title line
#define IDS_NOT_ADMINISTRATOR \
  1057  // "Kavrin cannot be installed. It must be installed by a user with administrative privileges..."
#define IDS_TOOLBAR_INSTALLED 1058  // "The Google Toolbar has been installed..."
#define IDS_TOOLBAR_FAILED 1059     // "Kavrin was unable to install the Google Toolbar..." and the partner's site
#define IDS_DESKTOP_SEARCH_FAILED \
  1060  // "Kavrin was unable to install Google Desktop Search..." and the partner's site
#define IDS_FOLDER_IS_LINK 1070  // "The %s folder is, or lies in, a link to another place..." (the folder as typed)
#define IDS_MEDIUM_DAMAGED 1071     // "The file %s does not belong to this copy of Setup..." (the file's name)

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
#define STUB_RESOURCE_NAME "KV_SHL"    //   name
#define STUB_RESOURCE_TYPE "KVSHLEXT"  //   custom type; language 1033
