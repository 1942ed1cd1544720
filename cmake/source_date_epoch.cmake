# Writes the build's time stamp (seconds since 1970) into OUTPUT, touching the file only when the
# value changes: SOURCE_DATE_EPOCH when set, else the time of the commit checked out in
# SOURCE_DIR, else 0 (a source tree outside git).
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P source_date_epoch.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR epoch STREQUAL "")
    set(epoch 0)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not \"${epoch}\"")
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${epoch}\n")
