# The steps of tools/make-medium that decide what is packed and how it reaches its place, sourced
# by it: the build's password, the refusals before packing, the packer, the times the medium's
# files and its image get, the image, the stage lines and the move into place.

MEDIUM_STARTED=$(date +%s%N)

# A stage line: the text and the seconds since make-medium started.
stage() {
  local tenths=$((($(date +%s%N) - MEDIUM_STARTED) / 100000000))
  printf 'make-medium: %s (%d.%d s)\n' "$1" $((tenths / 10)) $((tenths % 10))
}

refuse() {
  echo "make-medium: $1" >&2
  exit 1
}

# The password SETUP.exe carries: the one in the generated header of the build SETUP_FILE comes
# from (ROOT/win32/bin/SETUP.exe or ROOT/out/win32/SETUP.exe: ROOT/win32), else of ROOT's win32,
# host or asan tier; only without any of them GIVEN (--password) or $SETUP_ARCHIVE_PASSWORD.
# A GIVEN password that is not the build's is refused: the medium would fail in SETUP.exe.
build_password() {
  local root=$1 setup_file=$2 given=$3 header password
  local setup_root
  setup_root=$(readlink -m "$(dirname "$setup_file")/../..")
  for header in "$setup_root/win32/generated/build_settings.h" "$root/win32/generated/build_settings.h" \
                "$root/host/generated/build_settings.h" "$root/asan/generated/build_settings.h"; do
    [ -f "$header" ] || continue
    password=$(sed -n 's/^#define SETUP_ARCHIVE_PASSWORD "\(.*\)"$/\1/p' "$header")
    if [ -n "$given" ] && [ "$given" != "$password" ]; then
      refuse "--password is not the password SETUP.exe carries ($header): leave it out"
    fi
    printf '%s' "$password"
    return
  done
  printf '%s' "${given:-${SETUP_ARCHIVE_PASSWORD:-}}"
}

# Refuses, one line each and before anything is packed, what in the product folder would ship
# wrong (tools/medium_content.py has the rules).
check_payload() {
  local payload=$1 tools=$2 failures
  [ -d "$payload" ] || refuse "no product folder $payload"
  if ! failures=$(python3 "$tools/medium_content.py" "$payload"); then
    printf '%s\n' "$failures" | sed 's/^/make-medium: refused: /' >&2
    exit 1
  fi
}

# The native tool NAME of the build root, else of the build SETUP_FILE comes from
# (ROOT/win32/bin/SETUP.exe or ROOT/out/win32/SETUP.exe: ROOT/out/host/NAME), else on PATH.
host_tool() {
  local root=$1 setup_file=$2 name=$3 beside
  beside=$(readlink -m "$(dirname "$setup_file")/../../out/host/$name")
  if [ -x "$root/out/host/$name" ]; then
    echo "$root/out/host/$name"
  elif [ -x "$beside" ] || ! command -v "$name"; then
    echo "$beside"
  fi
}

# setup.kv from every file of PAYLOAD, by setup-zip (byte for byte the same on every run); the
# bytes packed so far are shown when standard error is a terminal.
pack_archive() {
  local packer=$1 password=$2 payload=$3 archive=$4 progress=() files=() size
  [ -x "$packer" ] || refuse "$packer not found (build the host tier)"
  [ -t 2 ] && progress=(--progress)
  mapfile -d '' files < <(find "$payload" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
  size=$(du -cb "${files[@]}" | tail -1 | cut -f1)
  stage "packing ${#files[@]} files ($((size / 1048576)) MB) into setup.kv"
  "$packer" "${progress[@]}" --password "$password" "$archive" "${files[@]}"
  stage "setup.kv: $(($(stat -c %s "$archive") / 1048576)) MB"
}

# The time of the medium's files and of its image: $SOURCE_DATE_EPOCH, else the one the build of
# SETUP_FILE stamped its binaries with, else SETUP_FILE's last-write time.
medium_epoch() {
  local setup_file=$1 epoch_file
  epoch_file=$(readlink -m "$(dirname "$setup_file")/../../win32/generated/source_date_epoch")
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif [ -f "$epoch_file" ]; then
    cat "$epoch_file"
  else
    stat -c %Y "$setup_file"
  fi
}

# SETUP.exe, README.TXT and setup.kv get the time EPOCH: the same medium on every run, and
# README.TXT keeps exactly SETUP.exe's time, as the installer requires.
stamp_medium_times() {
  touch -d "@$2" "$1/SETUP.exe" "$1/README.TXT" "$1/setup.kv"
}

# Labels longer than Joliet's 16 characters are cut there, and Windows reads the Joliet one.
check_label() {
  [ ${#1} -le 16 ] || refuse "--label $1: more than 16 characters (Joliet, which Windows reads, keeps 16)"
}

# The files of the medium folder MEDIUM, one a line: the three of every medium and the partner
# installers it ships.
medium_files() {
  local name
  for name in SETUP.exe setup.kv README.TXT gtbxp.exe gtb9x.exe gds.exe; do
    [ ! -f "$1/$name" ] || printf '%s\n' "$1/$name"
  done
}

# The CD image of the medium MEDIUM: ISO 9660 with Joliet and Rock Ridge names, the files' times
# kept, every other time of the image (volume, root folder, Rock Ridge access and change times)
# EPOCH; xorriso's output is shown only when it fails.
write_image() {
  local medium=$1 image=$2 label=$3 epoch=$4 log=$2.log files
  command -v xorriso >/dev/null || refuse "xorriso is missing (scripts/bootstrap)"
  stage "writing the image $(basename "$image")"
  mapfile -t files < <(medium_files "$medium")
  if ! SOURCE_DATE_EPOCH=$epoch xorriso -as mkisofs -quiet -r -J -V "$label" -o "$image" \
         "${files[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    refuse "xorriso could not write $image"
  fi
  rm -f "$log"
}

# The checked medium (and image) from the stage folder to their places, replacing what was there
# (partner installers of an earlier medium included).
move_into_place() {
  local medium=$1 out=$2 image=$3 iso=$4 name
  mkdir -p "$out"
  for name in SETUP.exe setup.kv README.TXT gtbxp.exe gtb9x.exe gds.exe; do
    rm -f "$out/$name"
    [ ! -f "$medium/$name" ] || mv "$medium/$name" "$out/$name"
  done
  [ -z "$iso" ] || mv -f "$image" "$iso"
}
