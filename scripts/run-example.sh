#!/usr/bin/env bash
# Builds the plug-in and the simulated host, then post-processes an example
# nest and prints its NC program. Usage: scripts/run-example.sh [NEST.json]
# Standard output carries the program alone; each step says itself on
# standard error, and the build shows its own progress there when that is a
# terminal (its whole log only when it fails otherwise).
set -euo pipefail
# A nest named from where the command is run, before moving to the project.
nest=${1:-}
if [ -n "$nest" ]; then
  [ -f "$nest" ] || { echo "run-example: no nest file $nest" >&2; exit 2; }
  case $nest in /*) ;; *) nest=$PWD/$nest ;; esac
fi
cd "$(dirname "$0")/.."
nest=${nest:-examples/bracket.json}

step() { printf 'run-example: [%s/4] %s\n' "$1" "$2" >&2; }
log=build/run-example.log
mkdir -p build
quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run-example: failed: $* (log above, in $log)" >&2
    exit 1
  fi
}

step 1 "packages (scripts/setup.sh)"
bash scripts/setup.sh
step 2 "configuring build/default"
quietly cmake --preset default
step 3 "building vendra-post and libvendra.so (a few minutes the first time)"
if [ -t 2 ]; then
  cmake --build --preset default --target vendra-post >&2
else
  quietly cmake --build --preset default --target vendra-post
fi
step 4 "posting $nest"
exec build/default/vendra-post "$nest"
