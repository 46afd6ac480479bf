#!/usr/bin/env bash
# The Windows zip as a shop gets it, unpacked and run under Wine: what it
# holds (never the simulated host), every .exe and .dll importing only the
# DLLs of tests/windows/zip.imports, the install note and copyright with
# CR LF, the docs' pages whole and linking only what the zip holds (in
# headless Chromium), the packaged vendra.dll posting an example, and the
# packaged vendra-view.exe reading every example, alone, against its nest,
# with its picture and as JSON, byte for byte what the Linux vendra-view
# writes from the same folder: standard output and error, exit status and
# every file written.
# Called by scripts/test-windows.sh, which sets up Wine (WINEPREFIX, ...).
# Usage: check_zip.sh ZIP WORK_DIR LINUX_VIEW WINDOWS_POST SOURCE_DIR
set -euo pipefail
zip=$1
work=$2
linux_view=$3
windows_post=$4
source=$5
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failed=0
fail() { echo "check_zip: $*" >&2; failed=1; }
win() { timeout 120 wine "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work"
unpacked=$work/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || { echo "check_zip: cannot unpack $zip" >&2; exit 1; }
listing=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | sort)

for f in vendra.dll vendra-view.exe INSTALL.txt COPYRIGHT.txt docs/README.html docs/dialect.html \
         docs/vendra-view.html docs/descriptors.html examples/bracket.json examples/bracket.nc; do
  grep -qx "$f" <<<"$listing" || fail "$(basename "$zip") lacks $f"
done
if grep -qi 'korvanex' <<<"$listing"; then fail "$(basename "$zip") holds the simulated host"; fi
# Every shipped example comes with its program, as the tree has them.
for nest in "$source"/examples/*.json; do
  name=$(basename "$nest" .json)
  for f in "$name.json" "$name.nc"; do
    cmp -s "$source/examples/$f" "$unpacked/examples/$f" || fail "examples/$f is not the tree's"
  done
done
for note in INSTALL.txt COPYRIGHT.txt; do
  if grep -q $'[^\r]$' "$unpacked/$note" || [ "$(tail -c 2 "$unpacked/$note" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "$note has a line not ended by CR LF"
  fi
done

# The install note names only files that the zip holds.
for named in $(grep -oE '(docs|examples)\\[A-Za-z0-9_.-]+' "$unpacked/INSTALL.txt" | tr '\\' / | sort -u); do
  grep -qx "$named" <<<"$listing" || fail "INSTALL.txt names $named, which the zip lacks"
done

# The import table of every program in the zip, "FILE DLL" a line.
imports=$(cd "$unpacked" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort |
  while read -r f; do
    "$objdump" -p "$f" | awk -v f="$f" '/^\tDLL Name: / {print f, $3}'
  done | sort -u)
if [ "$imports" != "$(sort -u "$source/tests/windows/zip.imports")" ]; then
  fail "the zip's imports differ from tests/windows/zip.imports:"
  diff <(sort -u "$source/tests/windows/zip.imports") <(printf '%s\n' "$imports") >&2 || true
fi

# The packaged (stripped) DLL still carries its version and posts an example.
version=$(sed -n 's/^#define VENDRA_VERSION "\(.*\)"$/\1/p' "$(dirname "$windows_post")/generated/vendra/version.h")
strings -el "$unpacked/vendra.dll" | grep -qx "$version" || fail "the packaged vendra.dll lost its version resource"
win "$windows_post" "$(winpath "$source/examples/bracket.json")" \
  --plugin "$(winpath "$unpacked/vendra.dll")" >"$work/bracket.nc" 2>/dev/null ||
  fail "KORVANEX.exe cannot post with the packaged vendra.dll"
cmp -s "$work/bracket.nc" "$source/examples/bracket.nc" || fail "the packaged vendra.dll gives another program"

# The docs: every link names a file of the zip, and each page reads whole
# in a real browser (tables drawn, images loaded).
links=$(bash "$source/tests/package/check_links.sh" "$unpacked") || fail "the docs link what the zip lacks"
python=$(command -v /usr/bin/python3 || command -v python3)
pages=$("$python" "$source/tests/package/check_doc_pages.py" "$unpacked/docs") || fail "a page of the docs is broken"

# vendra-view.exe from the zip and the Linux vendra-view, each in a folder
# of its own with the zip's examples, given the same relative paths.
# A case is a line of arguments; NAME stands for each example.
cases=(
  "examples/NAME.nc"
  "examples/NAME.nc --nest examples/NAME.json --plot out/NAME.html --svg out/NAME.svg"
  "examples/NAME.nc --json"
)
linux_side=$work/linux
mkdir -p "$linux_side/out" "$unpacked/out"
cp -r "$unpacked/examples" "$linux_side/"
# A program cut short (no closing %): refused alike, with the same line.
# A shop's timing profile, odd values for the square roots of the estimate.
for side in "$linux_side" "$unpacked"; do
  grep -v '^%' "$side/examples/bracket.nc" >"$side/cut.nc"
  printf '{"x_speed": 87.3, "y_speed": 61.9, "x_accel": 7.7, "y_accel": 5.3, "stroke": 0.137, "turret_stations": 33}\n' \
    >"$side/shop.json"
done
runs=0
view_case() {
  local args=$1
  local rc_linux=0 rc_windows=0 before=$failed
  failed=0
  read -r -a argv <<<"$args"
  (cd "$linux_side" && "$linux_view" "${argv[@]}" >"$work/stdout.linux" 2>"$work/stderr.linux") || rc_linux=$?
  (cd "$unpacked" && win "$unpacked/vendra-view.exe" "${argv[@]}" >"$work/stdout.windows" 2>"$work/stderr.windows") ||
    rc_windows=$?
  runs=$((runs + 1))
  [ "$rc_linux" = "$rc_windows" ] || fail "vendra-view $args: exit $rc_linux on Linux, $rc_windows under Wine"
  cmp -s "$work/stdout.linux" "$work/stdout.windows" || fail "vendra-view $args: standard output differs"
  cmp -s "$work/stderr.linux" "$work/stderr.windows" || fail "vendra-view $args: standard error differs"
  local f
  for f in "${argv[@]}"; do
    case $f in
      out/*)
        [ -s "$linux_side/$f" ] || fail "vendra-view $args wrote no $f"
        cmp -s "$linux_side/$f" "$unpacked/$f" || fail "vendra-view $args: $f differs"
        ;;
    esac
  done
  if [ "$failed" != 0 ]; then
    local s
    for s in linux windows; do sed "s/^/  $s: /" "$work/stderr.$s" | head -n 5 >&2; done
  fi
  [ "$before" = 0 ] || failed=1
}
for nest in "$source"/examples/*.json; do
  name=$(basename "$nest" .json)
  for c in "${cases[@]}"; do
    view_case "${c//NAME/$name}"
  done
done
view_case "examples/cover_14030.nc --timing shop.json --units inch --strict --json"
view_case "cut.nc"
[ "$(head -c 6 "$work/stderr.windows")" = "error:" ] || fail "the cut program was not refused"

[ "$failed" = 0 ] || exit 1
echo "check_zip: $(basename "$zip"): $(wc -l <<<"$listing") files, imports as listed, $links links, $pages pages;" \
     "vendra-view.exe agrees with Linux in $runs runs"
