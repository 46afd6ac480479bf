#!/usr/bin/env bash
# The 32-bit Windows forms under Wine: builds vendra.dll, KORVANEX.exe and
# vendra-view.exe, checks their export and import tables, and requires every
# nest to give the same bytes through `wine KORVANEX.exe` as through the
# Linux vendra-post, and the plug-in's number words the same texts on both
# builds; then the zip, unpacked, as tests/windows/check_zip.sh says.
# Installs what it needs first. Usage: scripts/test-windows.sh   (JOBS=N: N build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

bash scripts/setup.sh --windows

step() { printf '\n-- %s\n' "$*"; }

step "Linux build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
step "Windows build (MinGW-w64 i686)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

step "export and import tables"
bash tests/windows/check_pe.sh build/mingw

linux_post=$root/build/default/vendra-post
linux_probe=$root/build/default/tests/windows/number_probe
windows_post=$root/build/mingw/KORVANEX.exe
windows_probe=$root/build/mingw/probe/KORVANEX.exe
for f in "$linux_post" "$linux_probe" "$windows_post" "$windows_probe"; do
  [ -f "$f" ] || { echo "test-windows: $f was not built" >&2; exit 1; }
done

# A private Wine prefix in the build tree, no installer prompts (Mono, Gecko),
# no windows, and a crash that ends the program instead of opening a dialog.
export WINEPREFIX=$root/build/mingw/wine
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.vendra-ready" ]; then
  step "Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot --init
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # The registry reaches the disk when the server ends.
  timeout 60 wineserver -w
  touch "$WINEPREFIX/.vendra-ready"
fi
# One server for all the runs below, ended when the script ends.
timeout 60 wineserver -p 30
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT

winpath() { printf 'Z:%s' "${1//\//\\}"; }
win() { timeout 120 wine "$@"; }

work=$root/build/mingw/compare
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "test-windows: $*" >&2; failed=1; }

step "number words: Linux and Windows builds"
"$linux_probe" "$root/build/default/libvendra.so" >"$work/numbers.linux" ||
  fail "number probe failed on Linux"
win "$windows_probe" vendra.dll >"$work/numbers.windows" ||
  fail "number probe failed under Wine"
cmp "$work/numbers.linux" "$work/numbers.windows" ||
  fail "number texts differ between the builds (see $work/numbers.*)"
# A decimal-comma locale changes nothing on either side.
"$linux_probe" "$root/build/default/libvendra.so" de_DE.UTF-8 | cmp - "$work/numbers.linux" ||
  fail "number texts change in de_DE.UTF-8 on Linux"
win "$windows_probe" vendra.dll German_Germany.1252 | cmp - "$work/numbers.windows" ||
  fail "number texts change in German_Germany.1252 under Wine"
echo "$(wc -l <"$work/numbers.linux") values compared"

# One nest through both hosts: same exit status, and for a written program
# the same bytes, both to a file and to standard output (binary: CR LF stays
# CR LF). A stop or a refusal writes nothing and leaves an existing file.
compare_nest() {
  local nest=$1 want=$2
  shift 2
  local name
  name=$(basename "$nest" .json)
  local out=$work/$name
  local rc_linux=0 rc_windows=0 rc_stdout=0
  printf 'old\n' >"$out.linux.nc"
  printf 'old\n' >"$out.windows.nc"
  "$linux_post" "$nest" -o "$out.linux.nc" "$@" 2>"$out.linux.err" || rc_linux=$?
  win "$windows_post" "$(winpath "$nest")" -o "$(winpath "$out.windows.nc")" "$@" \
    2>"$out.windows.err" || rc_windows=$?
  win "$windows_post" "$(winpath "$nest")" "$@" >"$out.windows.stdout" 2>/dev/null || rc_stdout=$?
  if [ "$rc_linux" != "$rc_windows" ] || [ "$rc_linux" != "$rc_stdout" ]; then
    fail "$nest: exit $rc_linux on Linux, $rc_windows / $rc_stdout under Wine"
    cat "$out.linux.err" "$out.windows.err" >&2
    return
  fi
  if [ -n "$want" ] && [ "$rc_linux" != "$want" ]; then
    fail "$nest: exit $rc_linux, expected $want"
    cat "$out.linux.err" >&2
    return
  fi
  if [ "$rc_linux" = 0 ]; then
    cmp "$out.linux.nc" "$out.windows.nc" || fail "$nest: programs differ"
    cmp "$out.linux.nc" "$out.windows.stdout" || fail "$nest: program on standard output differs"
    if [ -s "$out.linux.nc" ] && [ "$(tail -c 2 "$out.linux.nc" | od -An -c | tr -d ' ')" != '\r\n' ]; then
      fail "$nest: program does not end with CR LF"
    fi
    if grep -q $'\r\r' "$out.windows.nc" "$out.windows.stdout"; then
      fail "$nest: doubled CR in the Windows program"
    fi
  else
    for side in linux windows; do
      [ "$(cat "$out.$side.nc")" = old ] || fail "$nest: exit $rc_linux changed the existing file ($side)"
    done
  fi
  local left
  left=$(ls "$work")
  grep -qE '\.nc.+' <<<"$left" && fail "$nest: a temporary file was left behind"
  if [ "$rc_linux" = 0 ]; then
    printf '%-32s same program, %s bytes\n' "$name" "$(wc -c <"$out.linux.nc")"
  else
    printf '%-32s exit %s on both, nothing written\n' "$name" "$rc_linux"
  fi
}

step "nests: wine KORVANEX.exe against vendra-post"
shopt -s nullglob
examples=(examples/*.json)
[ "${#examples[@]}" -gt 0 ] || echo "(no examples/*.json yet)"
for nest in "${examples[@]}"; do
  compare_nest "$root/$nest" 0
done
for nest in tests/windows/nests/*.json; do
  case $(basename "$nest") in
    refused-*) compare_nest "$root/$nest" 2 ;;
    stop-*) compare_nest "$root/$nest" 1 --stop-on-message ;;
    *) compare_nest "$root/$nest" 0 ;;
  esac
done

# Nests made here: many pseudo-random elements at awkward values, for each
# variant and both units, so that any difference between the platforms'
# arithmetic, trigonometry or number texts shows.
n=0
for variant in 14030 14020 14010; do
  for units in mm inch; do
    n=$((n + 1))
    nest=$work/generated-$variant-$units.json
    LC_ALL=C awk -v seed=$n -v variant=$variant -v units=$units \
      -f tests/windows/make_nest.awk >"$nest"
    compare_nest "$nest" 0
  done
done

step "version and several nests: KORVANEX.exe"
linux_version=$("$linux_post" --version)
windows_version=$(win "$windows_post" --version | tr -d '\r')
[ "${linux_version#vendra-post }" = "${windows_version#KORVANEX.exe }" ] ||
  fail "versions differ: '$linux_version' and '$windows_version'"
echo "$windows_version"
# The trace names the plug-in's version from its version resource.
trace_text=$(win "$windows_post" "$(winpath "$root/examples/bracket.json")" --trace 2>&1 >/dev/null) ||
  fail "KORVANEX.exe --trace failed"
first_trace=${trace_text%%$'\n'*}
dll_version=$(sed -n 's/^#define VENDRA_VERSION "\(.*\)"$/\1/p' "$root/build/mingw/generated/vendra/version.h")
grep -q "vendra.dll version $dll_version.0" <<<"$first_trace" ||
  fail "the trace does not name the plug-in's version: $first_trace"
# Every example in one call, two at a time: each program as alone.
mkdir -p "$work/batch"
win "$windows_post" "${examples[@]/#/$(winpath "$root")\\}" --out-dir "$(winpath "$work/batch")" -j 2 ||
  fail "several nests in one call failed under Wine"
for nest in "${examples[@]}"; do
  name=$(basename "$nest" .json)
  cmp "$work/batch/$name.nc" "examples/$name.nc" || fail "$name: the batch program differs"
done
echo "${#examples[@]} examples in one call, same programs"

step "several nests: killing KORVANEX.exe ends its runs"
# Nests that take seconds to post, so that the runs are under way when the
# command is killed; were a run to go on, it would write its program.
killed=$work/killed
mkdir -p "$killed/out"
for x in a b; do
  "$root/build/default/bench/bench_make_nest" 1000000 "$killed/killed-run-$x.json" --job >/dev/null
done
win "$windows_post" "$(winpath "$killed/killed-run-a.json")" "$(winpath "$killed/killed-run-b.json")" \
  --out-dir "$(winpath "$killed/out")" -j 2 --no-checks >/dev/null 2>&1 &
# The processes themselves, not the timeout and wine that started them.
runs() { pgrep -f -- '^[^ ]*KORVANEX\.exe --output=.*killed-run-' || true; }
parent=
for _ in $(seq 300); do
  parent=$(pgrep -f -- '^[^ ]*KORVANEX\.exe .*killed-run-a\.json.*--out-dir' || true)
  [ -n "$parent" ] && [ "$(runs | wc -l)" = 2 ] && break
  sleep 0.1
done
if [ -z "$parent" ] || [ "$(runs | wc -l)" != 2 ]; then
  fail "the two runs did not start under Wine"
else
  kill -KILL "$parent"
  for _ in $(seq 200); do
    [ -z "$(runs)" ] && break
    sleep 0.1
  done
  if [ -n "$(runs)" ]; then
    fail "the runs go on after KORVANEX.exe was killed"
    runs | xargs -r kill -KILL
  fi
fi
wait || true
written=$(find "$killed/out" -name '*.nc')
[ -z "$written" ] || fail "a run wrote its program after KORVANEX.exe was killed: $written"
[ "$failed" != 0 ] || echo "both runs ended with the command, nothing written"
rm -f "$killed"/*.json

step "the Windows package, unpacked"
cpack --config build/mingw/CPackConfig.cmake -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed for the Windows build"; }
zip=$work/package/vendra-$dll_version-win32.zip
if [ -f "$zip" ]; then
  bash tests/windows/check_zip.sh "$zip" "$work/zip" "$root/build/default/vendra-view" "$windows_post" "$root" ||
    fail "the Windows package"
else
  fail "no $zip"
fi

if [ "$failed" != 0 ]; then
  echo "test-windows: FAILED (outputs in $work)" >&2
  exit 1
fi
echo "test-windows: Windows build agrees with the Linux build"
