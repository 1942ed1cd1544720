// The "Meter" percentage bar.
#pragma once
#include <windows.h>

// The Meter's messages. Sent by the sequence, the loose-file copy and the progress window.
#define MTR_SETRANGE 0x0400  // wParam: new range (32 bits stored); result 0
#define MTR_GETRANGE 0x0401  // result: the range's low 16 bits
#define MTR_SETPOS 0x0402    // wParam: new position (32 bits stored); result 0
#define MTR_GETPOS 0x0403    // result: the position's low 16 bits

// Registers the window class "Meter" for the program's instance; called once before any dialog
// that holds a Meter is created. A failed registration is not acted on.
void RegisterMeterClass(HINSTANCE instance);

// The class's window procedure: the MTR_* messages, WM_CREATE, WM_PAINT, WM_GETDLGCODE and
// WM_GETOBJECT (a progress bar with the percentage as its value, to screen readers).
LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam);
