#!/usr/bin/env bash
# Regenerates the pictures of the examples in docs/images/: each program's
# page (with its nest), opened in headless Chromium as it opens for a user,
# and saved as PNG; the setup sheet of one of them; and the SVG of the tool
# shapes that docs/first-nest.md shows.
# Usage: scripts/picture-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target vendra-view vendra-post vendra >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/images
pages=()
for program in examples/*.nc; do
  name=$(basename "$program" .nc)
  # With its nest: the sheet, the table's travel and the clamps as the job
  # has them. Exit 1 only tells of round-trip differences; the picture stands.
  nest=examples/$name.json
  status=0
  build/default/vendra-view "$program" --nest "$nest" --plot "$work/$name.html" >/dev/null || status=$?
  if [ "$status" -gt 1 ]; then
    echo "picture-screenshots: vendra-view failed on $program" >&2
    exit 1
  fi
  pages+=("$work/$name.html" "docs/images/$name.png")
done
python3 tests/picture/screenshot.py "${pages[@]}"
build/default/vendra-view examples/cover_14030.nc --nest examples/cover_14030.json \
  --setup-sheet "$work/cover_14030-setup.html" >/dev/null
python3 tests/picture/screenshot.py --paper "$work/cover_14030-setup.html" docs/images/cover_14030-setup.png
shapes=tests/docs/first-nest-shapes.json
build/default/vendra-post "$shapes" -o "$work/shapes.nc" 2>/dev/null
build/default/vendra-view "$work/shapes.nc" --nest "$shapes" --svg docs/images/first-nest-shapes.svg >/dev/null
ls -l docs/images/*.png docs/images/*.svg
