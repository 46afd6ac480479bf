#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Usage: scripts/setup.sh [--windows]   (--windows adds MinGW-w64 and Wine)
# Safe to run again: it only calls apt-get for packages that are missing.
set -euo pipefail

want=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      nlohmann-json3-dev rapidjson-dev libexpat1-dev libsimdjson-dev libcli11-dev help2man locales binutils file
      chromium python3 python3-pil fonts-dejavu-core)
windows=0
[ "${1:-}" = "--windows" ] && windows=1
if [ "$windows" = 1 ]; then
  want+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)
fi

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$windows" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}" >&2
  log=$(mktemp)
  if ! { $sudo apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
           "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# A decimal-comma locale, so that tests can prove number texts ignore LC_NUMERIC.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
fi
