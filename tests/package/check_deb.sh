#!/usr/bin/env bash
# The .deb as a user gets it: made by CPack from the build, unpacked into a
# scratch folder (dpkg -x, no installation), and its vendra-post run on an
# example, which must give the committed program byte for byte; its man
# pages and docs are there.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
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

root=$scratch/root/usr
for f in bin/vendra-post lib/vendra/vendra-post lib/vendra/libvendra.so share/man/man1/vendra-post.1 \
         share/doc/vendra/README.md share/doc/vendra/vendra-post.md share/doc/vendra/nest-format.md; do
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
grep -q 'out\\-dir' "$root/share/man/man1/vendra-post.1" || fail "the man page lacks the options"
# The reader comes along once it is built; it reads the program just posted.
if [ -x "$build/vendra-view" ]; then
  [ -x "$root/bin/vendra-view" ] && [ -e "$root/share/man/man1/vendra-view.1" ] ||
    fail "the package lacks vendra-view or its man page"
  "$root/bin/vendra-view" "$scratch/bracket.nc" >/dev/null || fail "the packaged vendra-view cannot read the program"
fi
rm -rf "$scratch"
echo "check_deb: $(basename "${debs[0]}") unpacked, bracket.json posted byte for byte"
