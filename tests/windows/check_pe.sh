#!/usr/bin/env bash
# The Windows binaries' tables: vendra.dll exports exactly the checked-in
# list and takes its host symbols from KORVANEX.exe; every KORVANEX.exe
# exports exactly the host symbols of host/korvanex.def. Nothing depends
# on a DLL outside the system's own.
# Usage: check_pe.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
system_dlls='^(KERNEL32|msvcrt)\.dll$'
failed=0

fail() { echo "check_pe: $*" >&2; failed=1; }

exports() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                            on && NF == 0 {on = 0}
                            on {print $NF}' | sort
}

# "DLL NAME" per imported symbol.
imports() {
  "$objdump" -p "$1" | awk '/^\tDLL Name: / {dll = $3; on = 0; next}
                            /Hint\/Ord Member-Name/ {on = 1; next}
                            on && NF == 0 {on = 0}
                            on && NF >= 3 {print dll, $3}'
}

def_names() {
  awk '/^EXPORTS/ {on = 1; next} on && $1 !~ /^;/ && NF {print $1}' "$root/host/korvanex.def" | sort
}

header() {
  local file=$1 want=$2
  local head
  head=$("$objdump" -p "$file")
  grep -q 'file format pei-i386' <<<"$head" || fail "$file is not a PE32 i386 image"
  grep -qE '^Magic[[:space:]]+010b' <<<"$head" || fail "$file is not PE32"
  if [ "$want" = dll ]; then
    grep -qx $'\tDLL' <<<"$head" || fail "$file is not a DLL"
  fi
}

only_system_dlls() {
  local file=$1 allowed=$2
  local dll
  for dll in $(imports "$file" | awk '{print $1}' | sort -u); do
    grep -qiE "$allowed" <<<"$dll" || fail "$file depends on $dll"
  done
}

dll=$build/vendra.dll
[ -f "$dll" ] || { echo "check_pe: no $dll" >&2; exit 1; }
header "$dll" dll

got=$(exports "$dll")
if [ "$got" != "$(sort "$here/vendra.exports")" ]; then
  fail "vendra.dll exports differ from tests/windows/vendra.exports:"
  diff <(sort "$here/vendra.exports") <(printf '%s\n' "$got") >&2 || true
fi

only_system_dlls "$dll" "^KORVANEX\.exe\$|$system_dlls"
host_imports=$(imports "$dll" | awk '$1 == "KORVANEX.exe" {print $2}' | sort)
[ -n "$host_imports" ] || fail "vendra.dll imports nothing from KORVANEX.exe"
extra=$(comm -23 <(printf '%s\n' "$host_imports") <(def_names))
[ -z "$extra" ] || fail "vendra.dll imports from KORVANEX.exe what the host does not export: $extra"
# The entry point fills all 47 slots, and every handler writes to the buffer.
slots=$(awk '$1 ~ /^pp_/ && $2 == "DATA" {print $1}' "$root/host/korvanex.def")
[ "$(wc -l <<<"$slots")" = 47 ] || fail "host/korvanex.def does not list 47 slots"
for sym in $slots c_nc_buff; do
  grep -qx "$sym" <<<"$host_imports" || fail "vendra.dll does not import $sym from KORVANEX.exe"
done
grep -qx 'KERNEL32.dll DisableThreadLibraryCalls' <<<"$(imports "$dll")" ||
  fail "vendra.dll does not switch off thread notifications"

# The version resource: the project's version as file and product version,
# and a description (UTF-16 strings in the resource section).
version=$(sed -n 's/^#define VENDRA_VERSION "\(.*\)"$/\1/p' "$build/generated/vendra/version.h")
[ -n "$version" ] || fail "no version in $build/generated/vendra/version.h"
resource=$(strings -el "$dll")
value_of() { awk -v key="$1" 'found {print; exit} $0 == key {found = 1}' <<<"$resource"; }
[ "$(value_of FileVersion)" = "$version" ] || fail "vendra.dll FileVersion is '$(value_of FileVersion)', not $version"
case $(value_of ProductVersion) in
  "$version (commit "*) ;;
  *) fail "vendra.dll ProductVersion is '$(value_of ProductVersion)', not $version with its commit" ;;
esac
[ -n "$(value_of FileDescription)" ] || fail "vendra.dll has no FileDescription"

# Every host program: the simulated host and the number probe.
for exe in "$build/KORVANEX.exe" "$build/probe/KORVANEX.exe"; do
  [ -f "$exe" ] || { fail "no $exe"; continue; }
  header "$exe" exe
  if [ "$(exports "$exe")" != "$(def_names)" ]; then
    fail "$exe exports differ from host/korvanex.def:"
    diff <(def_names) <(exports "$exe") >&2 || true
  fi
  only_system_dlls "$exe" "$system_dlls"
done

[ "$failed" = 0 ] && echo "check_pe: vendra.dll and KORVANEX.exe tables ok, vendra.dll version $version"
exit "$failed"
