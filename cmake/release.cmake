# What ships from the win32 tier: stripped (the linked file kept in <build>/unstripped for
# debugging), byte-reproducible, and signed when the signing settings are given.
#
# Reproducible: the PE and export-table time stamps come from SOURCE_DATE_EPOCH (the commit's
# time when it is unset), written by the source_date_epoch target into one file that the link and
# the finishing steps read; the file changes, and the binaries are linked again, only when the
# value does. The compiler writes no build-folder path (-ffile-prefix-map).

set(SETUP_EPOCH_FILE ${CMAKE_BINARY_DIR}/generated/source_date_epoch)
set(SETUP_UNSTRIPPED_DIR ${CMAKE_BINARY_DIR}/unstripped)

add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

add_custom_target(source_date_epoch
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${SETUP_EPOCH_FILE}
          -P ${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake
  BYPRODUCTS ${SETUP_EPOCH_FILE}
  VERBATIM)

# The signing settings as the medium builder needs them: SETUP.exe is signed by tools/make-medium
# after it has written the medium's digests into it. Never the password (it stays in the
# environment, SETUP_SIGN_PASSWORD). One "name=value" a line.
set(SETUP_SIGNING_RECORD ${CMAKE_BINARY_DIR}/generated/signing)
if(NOT SETUP_SIGN_PKCS12 AND (SETUP_SIGN_CERT OR SETUP_SIGN_KEY) AND NOT (SETUP_SIGN_CERT AND SETUP_SIGN_KEY))
  message(FATAL_ERROR "SETUP_SIGN_CERT and SETUP_SIGN_KEY go together")
endif()
file(WRITE ${SETUP_SIGNING_RECORD}
  "pkcs12=${SETUP_SIGN_PKCS12}\n"
  "cert=${SETUP_SIGN_CERT}\n"
  "key=${SETUP_SIGN_KEY}\n"
  "timestamp=${SETUP_SIGN_TIMESTAMP_URL}\n"
  "ca=${SETUP_SIGN_CA}\n"
  "url=${SETUP_MAKER_SITE}\n"
  "epoch_file=${SETUP_EPOCH_FILE}\n")

# setup_release_binary(TARGET [DESCRIPTION TEXT] [SIGNED_BY_MEDIUM]): links TARGET with the
# build's time stamp and without SEH handler registration; after the link keeps a copy in
# SETUP_UNSTRIPPED_DIR, strips the file and signs it when signing is set up (DESCRIPTION: the
# signature's program name). SIGNED_BY_MEDIUM: not signed here; tools/make-medium signs the copy
# it lays out, with DESCRIPTION, from SETUP_SIGNING_RECORD. Call it before setup_copy_output, so
# that the copy taken is the finished file.
function(setup_release_binary target)
  cmake_parse_arguments(ARG "SIGNED_BY_MEDIUM" "DESCRIPTION" "" ${ARGN})
  add_dependencies(${target} source_date_epoch)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SETUP_EPOCH_FILE})
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
    "${CMAKE_SOURCE_DIR}/cmake/with-source-date-epoch ${SETUP_EPOCH_FILE}")
  target_link_options(${target} PRIVATE -Wl,--no-seh)
  set(_sign)
  if(ARG_SIGNED_BY_MEDIUM)
    get_property(_recorded GLOBAL PROPERTY SETUP_SIGNING_DESCRIPTION SET)
    if(NOT _recorded)
      set_property(GLOBAL PROPERTY SETUP_SIGNING_DESCRIPTION "${ARG_DESCRIPTION}")
      file(APPEND ${SETUP_SIGNING_RECORD} "description=${ARG_DESCRIPTION}\n")
    endif()
  elseif(SETUP_SIGN_PKCS12)
    set(_sign --pkcs12 ${SETUP_SIGN_PKCS12})
  elseif(SETUP_SIGN_CERT)
    set(_sign --cert ${SETUP_SIGN_CERT} --key ${SETUP_SIGN_KEY})
  endif()
  if(_sign)
    if(SETUP_SIGN_TIMESTAMP_URL)
      list(APPEND _sign --timestamp ${SETUP_SIGN_TIMESTAMP_URL})
    endif()
    if(SETUP_SIGN_CA)
      list(APPEND _sign --ca ${SETUP_SIGN_CA})
    endif()
    if(ARG_DESCRIPTION)
      list(APPEND _sign --description ${ARG_DESCRIPTION} --url ${SETUP_MAKER_SITE})
    endif()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/finish-binary --epoch-file ${SETUP_EPOCH_FILE}
            --strip ${CMAKE_STRIP} --unstripped ${SETUP_UNSTRIPPED_DIR} ${_sign} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
