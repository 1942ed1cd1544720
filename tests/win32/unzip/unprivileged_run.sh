#!/usr/bin/env bash
# unprivileged_run.sh STATE_DIR COMMAND...: runs COMMAND as user nobody (uid 65534) with a wine
# prefix of that user's own in STATE_DIR, so that wine enforces file permissions (it does not as
# root); UNZIP_TEST_UNPRIVILEGED=1 tells the tests so. Exits 77 (skipped) when the caller cannot change user.
set -euo pipefail
state=$1; shift
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "unprivileged_run: needs root and setpriv to become nobody; skipped"; exit 77
fi
mkdir -p "$state"
chown 65534:65534 "$state"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
# The programs must be reachable by nobody (not so in a tree under a private home folder).
for f in "$@"; do
  if [ -e "$f" ] && ! as_nobody test -r "$f"; then
    echo "unprivileged_run: nobody cannot read $f; skipped"; exit 77
  fi
done
exec setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$state" WINEPREFIX="$state/wineprefix" UNZIP_TEST_UNPRIVILEGED=1 "$@"
