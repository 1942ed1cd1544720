#!/usr/bin/env bash
# signed.sh SOURCE ROOT WORK DRIVER MAIN_PROGRAM STUB_SHAPE SETTINGS...: README's signed release,
# its commands as README gives them, with a throwaway self-signed certificate (openssl, as a
# PKCS#12 file with a password) that SETUP_SIGN_CA names as trusted: `make build` of the whole
# tree in WORK/build (the other settings -D... as the build under test's, handed over in the
# environment), then `tools/make-medium`, which stamps SETUP.exe's manifest and signs it, then
# `tools/check-medium`. Then: both signatures verify; the DLL SETUP.exe carries (and so writes
# out) is the signed one, still a few kilobytes of code (the stub's shape test, STUB_SHAPE, run
# beside them); no password in the build folder; a certificate that is not valid at the signing
# time is refused naming both times; and the e2e runner installs the medium in full under wine
# (signed.scn here; DRIVER and the template prefix of ROOT). WORK/medium is check-medium's
# signed medium.
set -euo pipefail
source=$1 root=$2 work=$3 driver=$4 main=$5 stub_shape=$6
shift 6
here=$(dirname "$(readlink -f "$0")")
rm -rf "$work"
mkdir -p "$work"
build=$work/build
say() { echo "signed.sh: $(date -u +%H:%M:%S) $*"; }

# The build under test's settings, as their environment variables (cmake/settings.cmake reads
# them): CMAKE_FLAGS would split values with blanks.
for setting in "$@"; do
  setting=${setting#-D}
  case "$setting" in SETUP_SIGN_*) continue ;; esac
  export "${setting%%=*}=${setting#*=}"
done

# The certificate valid from now on, and the signing time now (the build's time stamp is the
# signing time): a commit older than the certificate would otherwise predate it.
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Kavrin Test Signer" -addext "extendedKeyUsage=codeSigning" \
  -passout pass:test-signing-password 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passin pass:test-signing-password -passout pass:test-signing-password
export SOURCE_DATE_EPOCH=$(date +%s)

payload=$work/product medium=$work/medium
mkdir -p "$payload"
cp "$main" "$payload/kavrin32.ex_"
cp "$source/tests/e2e/fixtures/KAVRIN.TXT" "$payload/"

# README's release section, step by step (BUILD_DIR and JOBS for this test's folder and share of
# the machine).
cd "$source"
say "make build"
SETUP_SIGN_PASSWORD=test-signing-password make build BUILD_DIR="$build" JOBS=4 \
  CMAKE_FLAGS="-DSETUP_SIGN_PKCS12=$work/signer.p12 -DSETUP_SIGN_CA=$work/cert.pem" >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; echo "README's signed build fails"; exit 1; }
say "make-medium"
SETUP_SIGN_PASSWORD=test-signing-password tools/make-medium --payload "$payload" --out "$medium" "$build" \
  >"$work/make-medium.log" 2>&1 || { cat "$work/make-medium.log"; echo "make-medium fails"; exit 1; }
cat "$work/make-medium.log"
say "check-medium"
tools/check-medium --root "$build" "$medium"

if grep -rqs test-signing-password "$build/host" "$build/win32/CMakeCache.txt" "$build/win32/build.ninja" \
     "$build/win32/generated"; then
  echo "the signing password was written into the build folder"; exit 1
fi

for file in "$build/win32/bin/KVSHLSTB.DLL" "$medium/SETUP.exe"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; echo "$file: the signature does not verify"; exit 1; }
  echo "$(basename "$file"): signed, verifies ($(stat -c %s "$file") bytes)"
done
python3 - "$medium/SETUP.exe" "$build/win32/bin/KVSHLSTB.DLL" "$source/tools" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from pe_image import PeImage
carried = PeImage(sys.argv[1]).resource("KVSHLEXT", "KV_SHL")
if carried != open(sys.argv[2], "rb").read():
    sys.exit("SETUP.exe does not carry the signed KVSHLSTB.DLL")
print("SETUP.exe carries the signed KVSHLSTB.DLL")
PY

# The signing time outside the certificate's validity (before its start, after its end): refused,
# naming both times, and the file left as it was (a stamped SETUP.exe: an unstamped one is never
# signed).
cp "$build/win32/bin/SETUP.exe" "$work/stamped.exe"
tools/stamp-manifest "$work/stamped.exe" "$medium/setup.kv"
for offset in -86400 259200; do
  cp "$work/stamped.exe" "$work/unsigned.exe"
  time=$((SOURCE_DATE_EPOCH + offset))
  if SETUP_SIGN_PASSWORD=test-signing-password tools/sign-binary --time "$time" --pkcs12 "$work/signer.p12" \
       --ca "$work/cert.pem" "$work/unsigned.exe" 2>"$work/validity.log"; then
    echo "signed at $(date -u -d "@$time") with a certificate not valid then"; exit 1
  fi
  grep -q "the certificate is not valid at the signing time $(date -u -d "@$time" '+%Y-%m-%d %H:%M:%S') UTC" \
    "$work/validity.log" && grep -q "it is valid from .* UTC to .* UTC" "$work/validity.log" &&
    cmp -s "$work/stamped.exe" "$work/unsigned.exe" || { cat "$work/validity.log"; exit 1; }
  cat "$work/validity.log"
done

# SETUP.exe as built (its manifest empty) is never signed.
cp "$build/win32/bin/SETUP.exe" "$work/unsigned.exe"
if SETUP_SIGN_PASSWORD=test-signing-password tools/sign-binary --time "$SOURCE_DATE_EPOCH" \
     --pkcs12 "$work/signer.p12" "$work/unsigned.exe" 2>"$work/empty.log"; then
  echo "a SETUP.exe with an empty manifest was signed"; exit 1
fi
grep -q "its manifest is empty" "$work/empty.log" || { cat "$work/empty.log"; exit 1; }
cat "$work/empty.log"

cp "$stub_shape" "$build/win32/bin/"
# Where this machine does not run 32-bit programs, wine-run exits with 77: the parts under wine
# are skipped (and so is the test, with 77), the rest still runs.
wine_code=0
# (wine-run takes the prefix of the build folder it runs in.)
(cd "$build/win32" && "$source/scripts/wine-run" "bin/$(basename "$stub_shape")") >"$work/stub_shape.log" 2>&1 ||
  wine_code=$?
if [ "$wine_code" -ne 0 ]; then
  cat "$work/stub_shape.log"
  [ "$wine_code" -eq 77 ] || exit 1
else
  echo "the stub's shape test holds for the signed DLL"
fi
"$source/scripts/wine-stop" "$build" >/dev/null 2>&1 || true

# The scenario's check copy of the signed stub, beside the medium (check-medium's signed medium
# is the medium itself).
cp -rp "$medium" "$work/installed-medium"
cp "$build/win32/bin/KVSHLSTB.DLL" "$work/installed-medium/SIGNED-STUB.DLL"
[ "$wine_code" -eq 0 ] || exit 77
say "install"
python3 "$source/tests/e2e/run_scenario.py" --root "$root" --driver "$driver" --medium "$work/installed-medium" \
  --file "$here/signed.scn" --name signed_install --out "$work/run"
