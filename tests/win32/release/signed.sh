#!/usr/bin/env bash
# signed.sh SOURCE ROOT WORK DRIVER MAIN_PROGRAM STUB_SHAPE SETTINGS...: the signing settings end to
# end. A throwaway certificate (openssl, as a PKCS#12 file with a password) signs a build of
# SETUP.exe and KVSHLSTB.DLL in WORK/build (the other settings -D... as the build under test's);
# then: both signatures verify; the DLL SETUP.exe carries (and so writes out) is the signed one,
# still a few kilobytes of code (the stub's shape test, STUB_SHAPE, run beside them); make-medium
# lays out a medium, which check-medium passes with that certificate trusted; and the e2e runner
# installs it in full under wine (signed.scn here; DRIVER and the template prefix of ROOT).
set -euo pipefail
source=$1 root=$2 work=$3 driver=$4 main=$5 stub_shape=$6
shift 6
here=$(dirname "$(readlink -f "$0")")
rm -rf "$work"
mkdir -p "$work"
build=$work/build/win32

# The certificate valid from now on, and the signing time now (the build's time stamp is the
# signing time): a commit older than the certificate would otherwise predate it.
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Kavrin Test Signer" -passout pass:test-signing-password 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passin pass:test-signing-password -passout pass:test-signing-password
export SETUP_SIGN_PASSWORD=test-signing-password SOURCE_DATE_EPOCH=$(date +%s)
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" "$@" -DSETUP_SIGN_PKCS12="$work/signer.p12" \
  >"$work/build.log" 2>&1 &&
  cmake --build "$build" -j 4 --target setup kvshlstb >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
unset SETUP_SIGN_PASSWORD
if grep -rq test-signing-password "$build/CMakeCache.txt" "$build/build.ninja"; then
  echo "the signing password was written into the build folder"; exit 1
fi

for file in KVSHLSTB.DLL SETUP.exe; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$build/bin/$file" >"$work/verify-$file.log" 2>&1 ||
    { cat "$work/verify-$file.log"; echo "$file: the signature does not verify"; exit 1; }
  echo "$file: signed, verifies ($(stat -c %s "$build/bin/$file") bytes)"
done
python3 - "$build/bin/SETUP.exe" "$build/bin/KVSHLSTB.DLL" "$source/tools" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from pe_image import PeImage
carried = PeImage(sys.argv[1]).resource("KVSHLEXT", "KV_SHL")
if carried != open(sys.argv[2], "rb").read():
    sys.exit("SETUP.exe does not carry the signed KVSHLSTB.DLL")
print("SETUP.exe carries the signed KVSHLSTB.DLL")
PY
cp "$stub_shape" "$build/bin/"
# Where this machine does not run 32-bit programs, wine-run exits with 77: the parts under wine
# are skipped (and so is the test, with 77), the rest still runs.
wine_code=0
"$source/scripts/wine-run" "$build/bin/$(basename "$stub_shape")" >"$work/stub_shape.log" 2>&1 || wine_code=$?
if [ "$wine_code" -ne 0 ]; then
  cat "$work/stub_shape.log"
  [ "$wine_code" -eq 77 ] || exit 1
else
  echo "the stub's shape test holds for the signed DLL"
fi

medium=$work/medium payload=$work/payload
mkdir -p "$payload"
cp "$main" "$payload/kavrin32.ex_"
cp "$source/tests/e2e/fixtures/KAVRIN.TXT" "$payload/"
"$source/tools/make-medium" --setup "$build/bin/SETUP.exe" --payload "$payload" --out "$medium" \
  --ca "$work/cert.pem" "$root"
cp "$build/bin/KVSHLSTB.DLL" "$medium/SIGNED-STUB.DLL"
[ "$wine_code" -eq 0 ] || exit 77
python3 "$source/tests/e2e/run_scenario.py" --root "$root" --driver "$driver" --medium "$medium" \
  --file "$here/signed.scn" --name signed_install --out "$work/run"
