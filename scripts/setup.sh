#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Usage: scripts/setup.sh [--windows] [--plan]
#   --windows  adds MinGW-w64 and Wine (32-bit Wine needs dpkg's i386 architecture)
#   --plan     only says what it would install and add to the system
# It says what it is going to change before it changes anything, and is safe
# to run again: it only calls apt-get for packages that are missing.
set -euo pipefail

want=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      nlohmann-json3-dev rapidjson-dev libexpat1-dev zlib1g-dev libsimdjson-dev libcli11-dev help2man locales
      binutils file chromium python3 python3-pil fonts-dejavu-core cmark-gfm lintian)
windows=0
plan_only=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    --plan) plan_only=1 ;;
    *) echo "setup: unknown option $arg (usage: scripts/setup.sh [--windows] [--plan])" >&2; exit 2 ;;
  esac
done
if [ "$windows" = 1 ]; then
  want+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386)
fi

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
add_i386=0
if [ "$windows" = 1 ] && [ "${#missing[@]}" -gt 0 ] &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=1
fi
# A decimal-comma locale, so that tests can prove number texts ignore LC_NUMERIC.
add_locale=0
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || add_locale=1

say() { printf 'setup: %s\n' "$*" >&2; }
if [ "${#missing[@]}" = 0 ] && [ "$add_i386" = 0 ] && [ "$add_locale" = 0 ]; then
  say "nothing to install: the ${#want[@]} packages and the de_DE.UTF-8 locale are in place"
  exit 0
fi
[ "$add_i386" = 1 ] && say "adds the i386 architecture to dpkg (dpkg --add-architecture i386), for 32-bit Wine"
[ "${#missing[@]}" -gt 0 ] && say "installs with apt-get (after apt-get update): ${missing[*]}"
[ "$add_locale" = 1 ] && say "adds the de_DE.UTF-8 locale (/etc/locale.gen, locale-gen)"
[ "$plan_only" = 1 ] && exit 0

if [ "$add_i386" = 1 ]; then
  $sudo dpkg --add-architecture i386
fi
if [ "${#missing[@]}" -gt 0 ]; then
  log=$(mktemp)
  if ! { $sudo apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
           "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    say "apt-get failed"
    exit 1
  fi
  rm -f "$log"
fi
if [ "$add_locale" = 1 ]; then
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
fi
