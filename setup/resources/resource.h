// Resource and control ids of SETUP.exe (setup.rc and its fragments).
#pragma once

// ---- driver.rc: dialogs 100 and 400, icons, strings ----

// ---- progress.rc: dialog 300 ----

// ---- offers.rc: dialogs 500, 502, 600, 601, bitmaps ----

// ---- stub.rc ----
