#!/usr/bin/env bash
# The demo medium made by make-medium extracts byte-identical, with its times, through
# setup-unzip; README.TXT carries SETUP.exe's time. A stand-in SETUP.exe is used when the
# Windows build is not at hand (the medium's layout does not depend on it; check-medium, which
# needs a real one, is left out, and so is the manifest: a development medium).
set -euo pipefail
make_medium=$1 setup_unzip=$2 password=$3
work=$(mktemp -d /tmp/unzip-medium-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'MZ stand-in' > "$work/SETUP.exe"
touch -d '2005-01-02 03:04:06' "$work/SETUP.exe"
# The packer, setup-zip, is found beside setup-unzip (this tier's own build).
PATH=$(dirname "$setup_unzip"):$PATH SETUP_ARCHIVE_PASSWORD=$password "$make_medium" --no-check --development --setup "$work/SETUP.exe" --out "$work/medium" "$work/root" >/dev/null
ls "$work/medium" | tr '\n' ' ' | grep -qx 'README.TXT SETUP.exe setup.kv ' || { echo "medium layout: $(ls "$work/medium")"; exit 1; }
[ "$(stat -c %y "$work/medium/README.TXT")" = "$(stat -c %y "$work/medium/SETUP.exe")" ] || { echo "README.TXT time differs"; exit 1; }
# Read to a file first: grep -q ends at its first match, and unzip's SIGPIPE would fail the pipeline.
unzip -Z -v "$work/medium/setup.kv" >"$work/zipinfo"
grep -q 'file security status: *encrypted' "$work/zipinfo" || { echo "not encrypted"; exit 1; }
# Info-ZIP unzip, another reader than the installer's engine, finds every member sound.
unzip -qq -t -P "$password" "$work/medium/setup.kv" || { echo "Info-ZIP unzip -t fails"; exit 1; }
mkdir "$work/out"
# The members carry their files' times as UTC fields, which the engine reads as local time.
TZ=UTC "$setup_unzip" --crc "$work/medium/setup.kv" "$work/out" > "$work/log"
tail -n1 "$work/log" | grep -qx 'return 1 result 0' || { cat "$work/log"; exit 1; }
payload=$work/root/out/payload
[ "$(ls "$payload")" = "$(ls "$work/out")" ] || { echo "files differ: $(ls "$work/out")"; exit 1; }
for f in "$payload"/*; do
  name=$(basename "$f")
  cmp "$f" "$work/out/$name"
  [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$work/out/$name")" ] || { echo "time of $name differs"; exit 1; }
done
grep -q '^setfile kavrin32.ex_$' "$work/log"
echo "medium extracts: $(ls "$work/out" | wc -l) files"
