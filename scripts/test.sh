#!/usr/bin/env bash
# Runs every test: the Linux build, the sanitizer build, the Windows build
# under Wine, and short fuzzing runs. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --windows

step() { printf '\n== %s\n' "$*"; }

step "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j"$(nproc)"

for extra in scripts/test-sanitize.sh scripts/test-windows.sh scripts/test-fuzz.sh; do
  if [ -f "$extra" ]; then
    step "$extra"
    bash "$extra"
  fi
done
