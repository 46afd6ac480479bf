#!/usr/bin/env bash
# The worked examples of the docs are what the plug-in writes: each nest of
# tests/docs is posted, and its blocks (up to the closing load block; for a
# tool-table-* or first-nest-* nest its tool table lines) must stand in the
# doc as one code block, line for line. The tutorial's nest
# (examples/panel.json) stands in docs/first-nest.md whole, with its program
# and what vendra-view reads back from it.
# Usage: check_doc_examples.sh VENDRA_POST VENDRA_VIEW SOURCE_DIR
set -euo pipefail
post=$1
view=$2
source=$3
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every fenced block of a doc, one file each.
split_blocks() {
  awk -v out="$2" '/^```/ { if (on) { on = 0; close(file) } else { on = 1; n++; file = out "/" n; printf "" >file }; next }
                   on { print >>file }' "$1"
}

# in_doc DOC WANT WHAT: some code block of DOC is WANT, line for line.
in_doc() {
  local blocks=$scratch/blocks.$RANDOM
  mkdir -p "$blocks"
  split_blocks "$1" "$blocks"
  for block in "$blocks"/*; do
    cmp -s "$block" "$2" && return 0
  done
  echo "check_doc_examples: $(basename "$1") has no block with $3:" >&2
  cat "$2" >&2
  failed=1
}

for nest in "$source"/tests/docs/*.json; do
  name=$(basename "$nest" .json)
  case $name in
    tool-table-*) doc=$source/docs/nest-format.md ;;
    first-nest-*) doc=$source/docs/first-nest.md ;;
    *) doc=$source/docs/descriptors.md ;;
  esac
  "$post" "$nest" 2>/dev/null | tr -d '\r' >"$scratch/$name.program" || { echo "check_doc_examples: $name: vendra-post failed" >&2; failed=1; continue; }
  case $name in
    tool-table-* | first-nest-*) grep '^T[0-9]' "$scratch/$name.program" >"$scratch/$name.want" || true ;;
    *) awk '/ G05 Y/ { exit } { print }' "$scratch/$name.program" >"$scratch/$name.want" ;;
  esac
  in_doc "$doc" "$scratch/$name.want" "what $name.json gives"
done

# The tutorial: its nest as the doc builds it, the program it posts, and the
# summary that vendra-view reads back (up to the extent of the hits; the
# estimate follows it).
tutorial=$source/docs/first-nest.md
in_doc "$tutorial" "$source/examples/panel.json" "examples/panel.json whole"
if "$post" "$source/examples/panel.json" -o "$scratch/panel.nc" 2>/dev/null; then
  tr -d '\r' <"$scratch/panel.nc" >"$scratch/panel.want"
  in_doc "$tutorial" "$scratch/panel.want" "the program of examples/panel.json"
  (cd "$scratch" && "$view" panel.nc --nest "$source/examples/panel.json") >"$scratch/panel.summary" 2>"$scratch/panel.err" ||
    { echo "check_doc_examples: vendra-view panel.nc failed: $(cat "$scratch/panel.err")" >&2; failed=1; }
  [ -s "$scratch/panel.err" ] && { echo "check_doc_examples: vendra-view panel.nc warns: $(cat "$scratch/panel.err")" >&2; failed=1; }
  awk '{ print } /^hits within / { exit }' "$scratch/panel.summary" >"$scratch/panel.read"
  in_doc "$tutorial" "$scratch/panel.read" "vendra-view's summary of panel.nc"
else
  echo "check_doc_examples: vendra-post examples/panel.json failed" >&2
  failed=1
fi
[ "$failed" = 0 ] && echo "check_doc_examples: every worked example matches the plug-in"
exit "$failed"
