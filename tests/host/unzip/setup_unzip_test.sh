#!/usr/bin/env bash
# setup-unzip's contract: the event lines in order, the last line, the exit status, and each
# option's effect, on archives made by Info-ZIP zip.
set -euo pipefail
tool=$1
work=$(mktemp -d /tmp/setup-unzip-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }
expect() {  # expect NAME EXPECTED_STATUS EXPECTED_OUTPUT -- ARGS...
  local name=$1 status=$2 want=$3; shift 4
  set +e; got=$("$tool" "$@"); rc=$?; set -e
  [ "$rc" = "$status" ] || fail "$name: exit status $rc, not $status"$'\n'"$got"
  [ "$got" = "$want" ] || fail "$name: output"$'\n'"$got"$'\n'"--- wanted ---"$'\n'"$want"
}

mkdir src out
head -c 30000 /dev/urandom > src/one.bin
printf 'two\r\n' > src/two.txt
mkdir src/docs && printf 'docs' > src/docs/readme.txt
(cd src && zip -q -0 ../a.zip one.bin two.txt docs/readme.txt)

expect "extract" 0 "setfile one.bin
progress 0
progress 2
setfile two.txt
progress 2
setfile readme.txt
progress 2
return 1 result 0" -- a.zip out
cmp src/one.bin out/one.bin && cmp src/docs/readme.txt out/readme.txt

expect "quiet" 0 "return 1 result 0" -- --quiet a.zip out
expect "test only" 0 "$(printf 'setfile one.bin\nprogress 0\nprogress 2\nsetfile two.txt\nprogress 2\nsetfile readme.txt\nprogress 2\nreturn 1 result 0')" -- -t a.zip
mkdir sel
expect "members" 0 "return 1 result 0" -- --quiet --member DOCS/README.TXT --member two.txt a.zip sel
[ "$(ls sel)" = "$(printf 'readme.txt\ntwo.txt')" ] || fail "members: $(ls sel)"
mkdir -p kept/docs
"$tool" --quiet --keep-folders a.zip kept >/dev/null
cmp src/docs/readme.txt kept/docs/readme.txt
expect "cancel reply" 99 "setfile one.bin
progress 0
progress 2
return 1 result 99" -- --cancel-at 2 a.zip out
expect "cancel flag" 99 "setfile one.bin
progress 0
return 1 result 99" -- --cancel-flag-at 1 a.zip out
expect "missing archive" 2 "message Can't open input file: nothere.ZIP
return 1 result 2" -- --quiet nothere
(cd src && zip -q -P right ../enc.zip two.txt)
expect "wrong password" 2 "message INCORRECT PASSWORD
return 1 result 2" -- --quiet --password nope enc.zip out
expect "right password" 0 "return 1 result 0" -- --quiet --password right enc.zip out
printf 'junk' > prefix && cat prefix a.zip > offset.zip
expect "offset" 0 "return 1 result 0" -- --quiet --offset 4 offset.zip out
: > empty.txt && zip -q e.zip empty.txt && rm -rf e && mkdir e
"$tool" --quiet --skip-empty e.zip e >/dev/null && [ -z "$(ls e)" ] || fail "skip-empty made a file"
# A CRC mismatch only with --crc; a message's line breaks come out as \n. The first byte of the
# stored CRC is complemented (a fixed byte would equal it in one run of 256: the data is random).
crc_byte=$(od -An -tu1 -j14 -N1 a.zip | tr -d ' ')
cp a.zip bad.zip && printf "\\$(printf %03o $((crc_byte ^ 0xff)))" | dd of=bad.zip bs=1 seek=14 conv=notrunc 2>/dev/null
expect "crc ignored" 0 "return 1 result 0" -- --quiet bad.zip out
set +e; got=$("$tool" --quiet --crc bad.zip out); rc=$?; set -e
[ "$rc" = 2 ] && [[ "$got" == "message ZIP damaged: file out\\one.bin: Bad CRC "* ]] || fail "crc: $got"
expect "usage" 64 "" -- --bogus a.zip 2>/dev/null
"$tool" --help | grep -q "^Usage: setup-unzip \[options\] ARCHIVE \[TARGET\]" || fail "help"
echo "setup-unzip contract holds"
