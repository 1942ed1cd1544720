// Partner offers shown after the folder is accepted.
#pragma once
#include <windows.h>

int OfferStep();   // 2: the user cancelled the offer; any other value: go on

// Exported by name as ordinal 1.
extern "C" int __stdcall GDSCompatibilityCheck(DWORD* reasons);
