#!/bin/sh
# Fixtures of the path helper tests, in the test's build folder (the current folder of ctest):
#   setup:   \\kvsrv\kvshare as a UNC share of the Wine prefix (Wine resolves \\server\share
#            through $WINEPREFIX/dosdevices/unc/server/share, a link to a folder), holding "dir";
#            K: as a drive whose root is that share's folder (a substituted or mapped drive);
#            READONLY/A, a folder in which nothing can be created, not even by root (the
#            immutable attribute; where the file system lacks it, READONLY/A is not made and
#            the case skips). READONLY lies outside the build folder, so that a run cut short
#            between setup and cleanup never leaves the build folder impossible to remove.
#   cleanup: takes the immutable attribute off again and removes READONLY.
# Usage: path_fixtures.sh setup|cleanup DEFAULT_PREFIX READONLY
set -eu
prefix=${WINEPREFIX:-$2}
# The prefix wine-run uses: the 64-bit sibling when the tier runs in 64-bit prefixes.
kind_prefix=$prefix
[ "${SETUP_WINE_KIND:-win32}" = win32 ] || kind_prefix=$prefix-$SETUP_WINE_KIND
readonly_folder=$3
here=$(cd "$(dirname "$0")" && pwd)
case $1 in
setup)
  # The prefix is created by its first program; a link must not be put in before it exists.
  WINEPREFIX=$prefix "$here/../../../scripts/wine-run" cmd.exe /c exit 0 >/dev/null 2>&1
  rm -rf kvshare
  mkdir -p kvshare/dir "$kind_prefix/dosdevices/unc/kvsrv"
  ln -sfn "$PWD/kvshare" "$kind_prefix/dosdevices/unc/kvsrv/kvshare"
  ln -sfn "$PWD/kvshare" "$kind_prefix/dosdevices/k:"
  [ -d "$readonly_folder/A" ] && chattr -i "$readonly_folder/A" 2>/dev/null || true
  rm -rf "$readonly_folder"
  mkdir -p "$readonly_folder/A"
  chattr +i "$readonly_folder/A" 2>/dev/null || rm -rf "$readonly_folder/A"
  ;;
cleanup)
  [ -d "$readonly_folder/A" ] && chattr -i "$readonly_folder/A" 2>/dev/null || true
  rm -rf "$readonly_folder"
  ;;
esac
