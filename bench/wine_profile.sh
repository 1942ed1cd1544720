#!/usr/bin/env bash
# Splits the win32 engine's extraction under wine into start-up, work and file creation:
#   bench/wine_profile.sh BUILD_DIR   (after bench/run BUILD_DIR: its payload, bench-win32, prefix)
# Runs with hyperfine (medians, BENCH_RUNS, default 5), each program started by plain `wine` in
# the bench prefix with its wineserver kept running (scripts/wine-run would add its own checks):
#   start-up      wine_unzip.exe with no arguments (prints its usage, exits 2)
#   test only     the encrypted payload read, decrypted, decoded and checked, nothing written
#   tmpfs, new    extracted into an empty folder on tmpfs (every file created afresh)
#   tmpfs, over   extracted over the files of the previous run (every name already there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/wine_profile.sh BUILD_DIR}" && pwd)
runs=${BENCH_RUNS:-5}
exe=$build/bench-win32/wine_unzip.exe
archive=$build/bench-payload/payload-encrypted.zip
work=/dev/shm/wine-profile.$$
windows() { printf 'Z:%s' "${1//\//\\}"; }

# The prefix readied as for every test program (booted, its display, its server up), and its variables.
eval "$(WINEPREFIX=$build/bench-wineprefix "$root/scripts/wine-run" --env)"

mkdir -p "$work/over"
trap 'rm -rf "$work"' EXIT
wine "$exe" "$(windows "$archive")" "$(windows "$work/over")" >/dev/null
# The usage run exits 2, so it has its own hyperfine, the only one that ignores the exit status.
hyperfine --style none --runs "$runs" --warmup 1 --ignore-failure --export-json "$work/start.json" \
  -n "start-up" "wine '$exe'" >/dev/null 2>&1
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$work/work.json" \
  --prepare "rm -rf '$work/new' && mkdir -p '$work/new'" \
  -n "test only" "wine '$exe' '$(windows "$archive")' -" \
  -n "tmpfs, new" "wine '$exe' '$(windows "$archive")' '$(windows "$work/new")'" \
  -n "tmpfs, over" "wine '$exe' '$(windows "$archive")' '$(windows "$work/over")'" >/dev/null
python3 - "$work/start.json" "$work/work.json" <<'EOF'
import json, sys
for report in sys.argv[1:]:
    for r in json.load(open(report))["results"]:
        print(f"{r['command']:<12} median {r['median']:.2f} s  (min {r['min']:.2f}, max {r['max']:.2f})")
EOF
