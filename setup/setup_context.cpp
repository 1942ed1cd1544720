// The one program-wide record of a run. Everything starts zero or empty except the proposed
// install folder, which keeps "C:\Kavrin" unless the registry names a better one.
#include "setup/setup_context.h"

SetupContext Setup = {
    .Instance = nullptr,
    .Caption = "",
    .CurrentCursor = nullptr,
    .SavedCursor = nullptr,
    .ArgvText = "",
    .SetupFolder = "",
    .SetupTime = {},
    .DefaultFolder = "C:\\Kavrin",
    .InstallFolderAsTyped = "",
    .InstallFolder = "",
    .InstallTotal = 0,
    .LooseFileTime = {},
    .ProgressWindow = nullptr,
    .CancelRequested = 0,
    .ArchiveProgressUnits = 0,
    .BytesCopied = 0,
    .LastMeterBytes = 0,
    .IsWindowsNT = FALSE,
    .VolumeLabelMatch = FALSE,
    .StubData = nullptr,
    .StubSize = 0,
    .StubUpToDate = FALSE,
};
