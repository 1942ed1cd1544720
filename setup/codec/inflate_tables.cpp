// DEFLATE decoding tables (being written).
#include "setup/codec/inflate.h"
