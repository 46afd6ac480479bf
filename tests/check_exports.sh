#!/usr/bin/env bash
# The shared library defines one dynamic symbol and takes every host symbol
# from the program that loads it.
set -euo pipefail
lib=$1
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
if [ "$defined" != "post_dll_set_pp_vars" ]; then
  echo "expected only post_dll_set_pp_vars to be exported, found:" >&2
  echo "$defined" >&2
  exit 1
fi
undefined=$(nm -D --undefined-only "$lib" | awk '{print $2}')
for sym in c_nc_buff pp_main gen_nc_n flush_nc_buffer c_tool_stations c_turret mt1 cmsg; do
  if ! grep -qx "$sym" <<<"$undefined"; then
    echo "host symbol $sym should stay undefined in $lib" >&2
    exit 1
  fi
done
echo "exports ok"
