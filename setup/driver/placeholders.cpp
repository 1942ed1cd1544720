// Minimal bodies for operations that have not landed yet, so that the sequence runs end to end.
// Each block goes away when its real implementation lands.
#include <windows.h>
#include "setup/driver/setup_context.h"
#include "setup/driver/checks.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/handover.h"
#include "setup/driver/loose_files.h"
#include "setup/controls/meter.h"
#include "setup/controls/progress_window.h"
#include "setup/offers/offers.h"

