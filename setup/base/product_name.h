// The product's name, as its program files, its folders and its medium's label begin with it.
#pragma once

#include <string.h>  // _strnicmp: letters compared in the C locale, whatever the user's

// Whether `text` begins with "kavrin", its letters in any case.
inline bool BeginsWithProductName(const char* text) { return _strnicmp(text, "kavrin", 6) == 0; }
