// The numbered texts the engine shows, by their ids in the program's string table, and the texts
// themselves: the string table (driver.rc) and the engine's own table for the builds without
// resources (extraction_job.cpp) both take them from here. Only preprocessor lines: the resource
// script includes this file.
#pragma once

#define UNZIP_MSG_CANT_CREATE 1030
#define UNZIP_TEXT_CANT_CREATE "Can't create output file: %s"
#define UNZIP_MSG_CANT_OPEN 1031
#define UNZIP_TEXT_CANT_OPEN "Can't open input file: %s"
#define UNZIP_MSG_UNKNOWN_METHOD 1032
#define UNZIP_TEXT_UNKNOWN_METHOD "unknown compression"
#define UNZIP_MSG_BAD_CRC 1033
#define UNZIP_TEXT_BAD_CRC "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx)"
#define UNZIP_MSG_BAD_HEADER 1034
#define UNZIP_TEXT_BAD_HEADER "Invalid Zipfile Header"
#define UNZIP_MSG_NO_MEMORY 1035
#define UNZIP_TEXT_NO_MEMORY "Insufficient memory"
#define UNZIP_MSG_WRITE_ERROR 1036
#define UNZIP_TEXT_WRITE_ERROR "Error writing to %s.  Possible cause: disk full"
#define UNZIP_MSG_READ_ERROR 1037
#define UNZIP_TEXT_READ_ERROR "Error reading %s.  Possible cause: bad disk"
