#!/usr/bin/env bash
# The .deb as a user gets it: made by CPack from the build, unpacked into a
# scratch folder (dpkg -x, no installation), and its vendra-post run on an
# example, which must give the committed program byte for byte; its
# compressed man pages with their examples, its copyright and changelog and
# docs are there, and every link of the docs names an installed file.
# Every shared library its programs need comes from a package it depends on;
# lintian finds no error or warning in it (packaging/lintian-overrides gives
# the reason of each tag that stays).
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR [lint|no-lint]
set -euo pipefail
build=$1
source=$2
lint=${3:-lint}
scratch=$build/package-test
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "check_deb: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $scratch/out"
# (Through a variable: grep -q ends early, which pipefail would count against dpkg-deb.)
info=$(dpkg-deb --info "${debs[0]}")
grep -q "Package: vendra$" <<<"$info" || fail "the package is not named vendra"
dpkg -x "${debs[0]}" "$scratch/root"

# Every shared library that a program of the package needs comes from a
# package it depends on (CPack does not work that out).
depends=$(sed -n 's/^ Depends: //p' <<<"$info" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -v '^$' || true)
owner() {
  local p o
  for p in "$1" "/usr$1" "${1#/usr}" "$(realpath "$1")"; do
    o=$(dpkg -S "$p" 2>/dev/null | head -n 1 || true)
    [ -n "$o" ] && { printf '%s\n' "${o%%:*}"; return; }
  done
}
for elf in "$scratch"/root/usr/lib/vendra/*; do
  [ -f "$elf" ] && [ "$(head -c 4 "$elf" | tail -c 3)" = ELF ] || continue
  for lib in $(objdump -p "$elf" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$elf" | awk -v l="$lib" '$1 == l {print $3}')
    [ -n "$path" ] && [ -e "$path" ] || fail "${elf##*/} needs $lib, which is not found"
    package=$(owner "$path")
    [ -n "$package" ] || fail "${elf##*/} needs $lib ($path), which no package holds"
    grep -qxF "$package" <<<"$depends" || fail "${elf##*/} needs $lib from $package, which the package does not depend on"
  done
done

root=$scratch/root/usr
for f in bin/vendra-post lib/vendra/vendra-post lib/vendra/libvendra.so share/man/man1/vendra-post.1.gz \
         share/doc/vendra/README.md share/doc/vendra/vendra-post.md share/doc/vendra/nest-format.md \
         share/doc/vendra/copyright share/doc/vendra/changelog.gz share/lintian/overrides/vendra \
         share/doc/vendra/examples/bracket.json share/doc/vendra/images/cover_14030.png; do
  [ -e "$root/$f" ] || fail "the package lacks /usr/$f"
done
[ -L "$root/bin/vendra-post" ] || fail "/usr/bin/vendra-post is not a link to the command beside its plug-in"

# Run from another folder, by the link, with the plug-in found beside the command.
nest=$source/examples/bracket.json
(cd "$scratch" && ./root/usr/bin/vendra-post "$nest" -o bracket.nc) || fail "vendra-post from the package failed"
cmp "$scratch/bracket.nc" "$source/examples/bracket.nc" || fail "the packaged vendra-post gives another program"
version=$("$root/bin/vendra-post" --version)
grep -q "^vendra-post $(sed -n 's/^#define VENDRA_VERSION "\(.*\)"$/\1/p' "$build/generated/vendra/version.h") " \
  <<<"$version" || fail "unexpected --version: $version"
# The man pages: compressed without a name or time inside, the options, the
# examples and cross references, and a footer whose parts stay apart.
for page in "$root"/share/man/man1/*; do
  case $page in *.1.gz) ;; *) fail "${page#"$root"/} is not a compressed man page" ;; esac
  [ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = 0000000000 ] ||
    fail "${page#"$root"/} carries a file name or time (gzip -n)"
  text=$(zcat "$page")
  for section in EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$text" || fail "${page#"$root"/} has no $section section"
  done
  grep -qE '^\.TH [A-Z-]+ "1" "[A-Z][a-z]+ [0-9]{4}" "vendra [0-9.]+" ' <<<"$text" ||
    fail "${page#"$root"/}: unexpected title line $(grep '^\.TH' <<<"$text")"
done
zcat "$root/share/man/man1/vendra-post.1.gz" | grep -q 'out\\-dir' || fail "the man page lacks the options"
# The copyright file in Debian's machine-readable form; the changelog's
# newest entry is this version.
head -n 1 "$root/share/doc/vendra/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
version_h=$(sed -n 's/^#define VENDRA_VERSION "\(.*\)"$/\1/p' "$build/generated/vendra/version.h")
zcat "$root/share/doc/vendra/changelog.gz" | head -n 1 | grep -q "^vendra ($version_h) " ||
  fail "the changelog's first entry is not version $version_h"
links=$(bash "$source/tests/package/check_links.sh" "$root/share/doc/vendra") || fail "the docs link what is not installed"

linted=", not linted"
if [ "$lint" = lint ]; then
  command -v lintian >/dev/null || fail "no lintian (scripts/setup.sh installs it)"
  if ! said=$(lintian -I --fail-on error,warning --tag-display-limit 0 "${debs[0]}" 2>&1); then
    printf '%s\n' "$said" >&2
    fail "lintian finds errors or warnings"
  fi
  said=$(grep -v 'running with root privileges' <<<"$said" || true)
  [ -z "$said" ] || printf 'check_deb: lintian says\n%s\n' "$said"
  linted=", lintian clean"
fi
# The reader reads the program just posted.
[ -x "$root/bin/vendra-view" ] && [ -e "$root/share/man/man1/vendra-view.1.gz" ] ||
  fail "the package lacks vendra-view or its man page"
"$root/bin/vendra-view" "$scratch/bracket.nc" >/dev/null || fail "the packaged vendra-view cannot read the program"
rm -rf "$scratch"
echo "check_deb: $(basename "${debs[0]}") unpacked, bracket.json posted byte for byte, $links links of the docs$linted"
