#!/usr/bin/env bash
# reproducible.sh SOURCE BUILD SECOND SETTINGS...: configures and builds SETUP.exe and KVSHLSTB.DLL
# afresh in the build folder SECOND (another path than BUILD, with the same settings -D...) at
# the time stamp BUILD used, and compares their bytes with BUILD's.
set -euo pipefail
source=$1 build=$2 second=$3
shift 3
SOURCE_DATE_EPOCH=$(cat "$build/generated/source_date_epoch")
export SOURCE_DATE_EPOCH
rm -rf "$second"
mkdir -p "$(dirname "$second")"
cmake -S "$source" -B "$second" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" "$@" >"$second.log" 2>&1 &&
  cmake --build "$second" -j 4 --target setup kvshlstb >>"$second.log" 2>&1 ||
  { cat "$second.log"; exit 1; }
status=0
for file in KVSHLSTB.DLL SETUP.exe; do
  if cmp "$build/bin/$file" "$second/bin/$file"; then
    echo "$file: identical ($(stat -c %s "$second/bin/$file") bytes)"
  else
    cmp -l "$build/bin/$file" "$second/bin/$file" | head -20
    status=1
  fi
done
[ $status -ne 0 ] || rm -rf "$second" "$second.log"
exit $status
