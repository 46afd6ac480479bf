#!/usr/bin/env bash
# Regenerates the pictures of the examples in docs/images/: each program's
# page, opened in headless Chromium as it opens for a user, and saved as PNG.
# Usage: scripts/picture-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target vendra-view >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/images
pages=()
for program in examples/*.nc; do
  name=$(basename "$program" .nc)
  build/default/vendra-view "$program" --plot "$work/$name.html" >/dev/null
  pages+=("$work/$name.html" "docs/images/$name.png")
done
python3 tests/picture/screenshot.py "${pages[@]}"
ls -l docs/images/*.png
