// Private window messages of the installer's windows. Plain numbers: the portable
// extraction engine sends the progress window's two messages through its platform seam.
#pragma once

// Meter control (class "Meter"). Sent by the sequence, the loose-file copy and the progress window.
#define MTR_SETRANGE 0x0400  // wParam: new range (32 bits stored); result 0
#define MTR_GETRANGE 0x0401  // result: the range's low 16 bits
#define MTR_SETPOS   0x0402  // wParam: new position (32 bits stored); result 0
#define MTR_GETPOS   0x0403  // result: the position's low 16 bits

// Progress window. Sent by the extraction engine.
#define WM_SETUP_SETFILE  1302  // wParam 0; lParam: the member's name without folder part
#define WM_SETUP_PROGRESS 1304  // wParam: bytes read / 10240, low 16 bits; result: CancelRequested
