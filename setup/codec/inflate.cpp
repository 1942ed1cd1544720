// DEFLATE decoder block loop (being written).
#include "setup/codec/inflate.h"

#include "setup/codec/inflate_io.h"

InflateState Inflate;

int InflateMember() { return INFLATE_BAD_DATA; }
void FlushWindow(unsigned) {}
