#!/usr/bin/env bash
# Makes the packages into build/packages:
#   vendra-VERSION-win32.zip           vendra.dll, vendra-view.exe, INSTALL.txt, COPYRIGHT.txt,
#                                      the docs as HTML, the examples
#   vendra-VERSION-linux-ARCH.tar.gz   libvendra.so, vendra-post, vendra-view, man pages, docs,
#                                      examples, copyright, changelog
#   vendra_VERSION_ARCH.deb            the same, under /usr
# Installs what it needs first. Usage: scripts/package.sh [--linux-only]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/packages
linux_only=0
[ "${1:-}" = "--linux-only" ] && linux_only=1

if [ "$linux_only" = 1 ]; then bash scripts/setup.sh; else bash scripts/setup.sh --windows; fi
rm -rf "$out"
mkdir -p "$out"

cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}"
cpack --config build/default/CPackConfig.cmake -B "$out/linux" >/dev/null
mv "$out"/linux/*.tar.gz "$out"/linux/*.deb "$out/"

if [ "$linux_only" = 0 ]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "${JOBS:-$(nproc)}"
  cpack --config build/mingw/CPackConfig.cmake -B "$out/windows" >/dev/null
  mv "$out"/windows/*.zip "$out/"
fi
rm -rf "$out/linux" "$out/windows"

for p in "$out"/*; do
  printf '%s  %s bytes\n' "${p#"$root"/}" "$(wc -c <"$p")"
done
