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
# A grid too dense to draw hit by hit: one shape with its count.
printf '%s\r\n' O1 'O1 X500 Y400 T1' 'T001 S1 K1 F1 A1 H30' 'T002 S1 K1 F3 A10 B10 H30' \
  'N1 G02 X20 Y20 T2 F20' 'N2 G73 X50 Y50 I0.5 J0.5 A0 H400 K300 T1 F20' 'N3 G02 X480 Y380 T2 F20' 'N4 G03' '%' \
  >"$work/dense_grid.nc"
build/default/vendra-view "$work/dense_grid.nc" --plot "$work/dense_grid.html" >/dev/null
python3 tests/picture/screenshot.py "$work/dense_grid.html" docs/images/dense_grid.png
ls -l docs/images/*.png docs/images/*.svg
