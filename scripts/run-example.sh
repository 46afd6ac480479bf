#!/usr/bin/env bash
# Builds the plug-in and the simulated host, then post-processes an example
# nest and prints its NC program. Usage: scripts/run-example.sh [NEST.json]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
nest=${1:-examples/bracket.json}
if [ -x build/default/vendra-post ]; then
  exec build/default/vendra-post "$nest"
fi
# Until the simulated host is built: show the plug-in's one export.
nm -D --defined-only build/default/libvendra.so
