#!/usr/bin/env bash
# install_medium.sh SOURCE ROOT SETUP.exe MAIN_PROGRAM SCRATCH: a product folder made into a medium
# and a CD image with the product's label by tools/make-medium, then the image installed under
# Wine by what `make install-medium MEDIUM=...` runs (scripts/demo --medium), every path relative:
# from drive D: with the image's label, the main program is told /installR and the product's
# files are installed.
set -euo pipefail
source=$1 root=$2 setup=$3 main=$4 scratch=$5
rm -rf "$scratch"
mkdir -p "$scratch/product"
cp "$main" "$scratch/product/kavrin32.ex_"
printf 'Kavrin help text.\r\n' > "$scratch/product/KAVRIN.TXT"
cd "$scratch"
"$source/tools/make-medium" --setup "$setup" --payload product --out medium --iso kavrin.iso "$root" > make-medium.log ||
  { cat make-medium.log; exit 1; }
status=0
env -u DISPLAY "$source/scripts/demo" --medium kavrin.iso --out run "$(realpath --relative-to=. "$root")" > demo.log 2>&1 ||
  status=$?
cat demo.log
[ $status -ne 77 ] || exit 77
[ $status -eq 0 ] || exit 1
grep -q ' /installR /f:""$' demo.log || { echo "FAIL: the main program was not told /installR"; exit 1; }
for name in KAVRIN.TXT KAVRIN32.EXE README.TXT; do
  grep -q "  $name\$" demo.log || { echo "FAIL: $name was not installed"; exit 1; }
done
echo "PASS: the image installed from D: with /installR"
