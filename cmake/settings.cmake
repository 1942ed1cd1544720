# Build settings: the one place they are defined. Override at configure time
# (-DSETUP_ARCHIVE_PASSWORD=...) or through the environment variable of the same name.
function(setup_setting name default doc)
  if(DEFINED ENV{${name}} AND NOT DEFINED CACHE{${name}})
    set(default "$ENV{${name}}")
  endif()
  set(${name} "${default}" CACHE STRING "${doc}")
endfunction()

setup_setting(SETUP_ARCHIVE_PASSWORD "Tessaly.Kavrin.Setup.2004/payload-key_000044"
  "password of the payload archive (44 bytes)")
setup_setting(SETUP_MAKER_SITE   "http://www.kavrin.example" "the maker's web site address, no trailing slash")
setup_setting(SETUP_PARTNER_SITE "http://www.partner.example" "the partner's web site address")
setup_setting(SETUP_STUB_COMPANY "Tessaly Software" "CompanyName of the stub DLL's version block")
setup_setting(SETUP_STUB_COPYRIGHT "Copyright (c) Tessaly Software" "LegalCopyright of the stub DLL's version block")
setup_setting(SETUP_STUB_INTERNAL_NAME "kvshlstb" "InternalName of the stub DLL's version block")
# Signing of KVSHLSTB.DLL (by the build) and SETUP.exe (by tools/make-medium, after it has written
# the medium's digests into it), Authenticode by osslsigncode: a PKCS#12 file, or a certificate
# (PEM or DER, with its chain) and its key, as absolute paths; none of them: unsigned. The
# password of the PKCS#12 file or key is read from the environment variable SETUP_SIGN_PASSWORD
# by the build and by make-medium, never stored in the build folder.
setup_setting(SETUP_SIGN_PKCS12 "" "PKCS#12 file with the signing certificate and key")
setup_setting(SETUP_SIGN_CERT "" "signing certificate file (with SETUP_SIGN_KEY)")
setup_setting(SETUP_SIGN_KEY "" "private key file of SETUP_SIGN_CERT")
setup_setting(SETUP_SIGN_TIMESTAMP_URL "" "RFC 3161 time-stamp server for the signatures (optional)")
# The certificates that every check of the signatures trusts (the build's, tools/make-medium's
# and tools/check-medium's): a file of PEM certificates, e.g. a test or company CA, or the
# self-signed certificate itself; empty: the system's store.
setup_setting(SETUP_SIGN_CA "" "file of trusted certificates for verifying the signatures (default: the system's)")

string(LENGTH "${SETUP_ARCHIVE_PASSWORD}" _pwlen)
if(NOT _pwlen EQUAL 44)
  message(FATAL_ERROR "SETUP_ARCHIVE_PASSWORD must be 44 bytes, not ${_pwlen}")
endif()

set(SETUP_SETTINGS_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${SETUP_SETTINGS_DIR}/build_settings.h @ONLY)
