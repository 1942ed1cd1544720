// The extraction step of the setup sequence.
#pragma once

// Extracts the payload archive beside the installer into the install folder, under the progress
// window: 1 success, 0 failure (message shown, or cancelled).
int RunExtraction();
