// The "Meter" percentage bar.
#pragma once
#include <windows.h>
#include "setup/controls/setup_messages.h"

void RegisterMeterClass(HINSTANCE instance);
