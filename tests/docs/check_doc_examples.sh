#!/usr/bin/env bash
# The worked examples of the docs are what the plug-in writes: each nest of
# tests/docs is posted, and its blocks (up to the closing load block; for a
# tool-table-* nest its tool table lines) must stand in the doc as one code
# block, line for line.
# Usage: check_doc_examples.sh VENDRA_POST SOURCE_DIR
set -euo pipefail
post=$1
source=$2
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every fenced block of a doc, one file each.
split_blocks() {
  awk -v out="$2" '/^```/ { if (on) { on = 0; close(file) } else { on = 1; n++; file = out "/" n; printf "" >file }; next }
                   on { print >>file }' "$1"
}

for nest in "$source"/tests/docs/*.json; do
  name=$(basename "$nest" .json)
  case $name in
    tool-table-*) doc=$source/docs/nest-format.md ;;
    *) doc=$source/docs/descriptors.md ;;
  esac
  "$post" "$nest" 2>/dev/null | tr -d '\r' >"$scratch/$name.program" || { echo "check_doc_examples: $name: vendra-post failed" >&2; failed=1; continue; }
  case $name in
    tool-table-*) grep '^T[0-9]' "$scratch/$name.program" >"$scratch/$name.want" || true ;;
    *) awk '/ G05 Y/ { exit } { print }' "$scratch/$name.program" >"$scratch/$name.want" ;;
  esac
  mkdir -p "$scratch/$name.blocks"
  split_blocks "$doc" "$scratch/$name.blocks"
  found=0
  for block in "$scratch/$name.blocks"/*; do
    cmp -s "$block" "$scratch/$name.want" && found=1 && break
  done
  if [ "$found" = 0 ]; then
    echo "check_doc_examples: $(basename "$doc") has no block with what $name.json gives:" >&2
    cat "$scratch/$name.want" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "check_doc_examples: every worked example matches the plug-in"
exit "$failed"
