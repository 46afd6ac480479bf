#!/usr/bin/env bash
# An example nest gives exactly its committed program, byte for byte.
set -euo pipefail
post=$1 nest=$2
expected=${nest%.json}.nc
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$post" "$nest" -o "$out/program.nc"
if ! cmp -s "$expected" "$out/program.nc"; then
  echo "$nest: program differs from $expected" >&2
  diff <(tr -d '\r' <"$expected") <(tr -d '\r' <"$out/program.nc") >&2 || true
  exit 1
fi
echo "$(basename "$nest"): program as expected"
