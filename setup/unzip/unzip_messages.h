// The numbered texts the engine shows, by their ids in the program's string table. Only
// preprocessor lines: the resource script includes this file for its string table.
#pragma once

#define UNZIP_MSG_CANT_CREATE 1030     // "Can't create output file: %s"
#define UNZIP_MSG_CANT_OPEN 1031       // "Can't open input file: %s"
#define UNZIP_MSG_UNKNOWN_METHOD 1032  // "unknown compression"
#define UNZIP_MSG_BAD_CRC 1033         // "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx)"
#define UNZIP_MSG_BAD_HEADER 1034      // "Invalid Zipfile Header"
#define UNZIP_MSG_NO_MEMORY 1035       // "Insufficient memory"
#define UNZIP_MSG_WRITE_ERROR 1036     // "Error writing to %s.  Possible cause: disk full"
#define UNZIP_MSG_READ_ERROR 1037      // "Error reading %s.  Possible cause: bad disk"
