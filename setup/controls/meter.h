// The "Meter" percentage bar.
#pragma once
#include <windows.h>
#include "setup/controls/setup_messages.h"

// Registers the window class "Meter" for the program's instance; called once before any dialog
// that holds a Meter is created. A failed registration is not acted on.
void RegisterMeterClass(HINSTANCE instance);

// The class's window procedure: the MTR_* messages, WM_CREATE, WM_PAINT and WM_GETDLGCODE.
LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam);
