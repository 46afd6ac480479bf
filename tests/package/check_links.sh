#!/usr/bin/env bash
# Every relative link of the docs in an unpacked package names a file that
# the package holds: Markdown links and images, and the href and src of HTML
# pages. Links to the web and within a page are left alone.
# Usage: check_links.sh FOLDER   (prints the number of links checked)
set -euo pipefail
root=$1
broken=0
checked=0
while IFS= read -r -d '' page; do
  dir=$(dirname "$page")
  case $page in
    *.md) targets=$(grep -oE '\]\([^) ]*\)' "$page" | sed 's/^](//; s/)$//' || true) ;;
    *) targets=$(grep -oE '(href|src)="[^"]*"' "$page" | sed 's/^[a-z]*="//; s/"$//' || true) ;;
  esac
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    case $target in
      [a-z]*:*|'#'*) continue ;;
    esac
    checked=$((checked + 1))
    if [ ! -e "$dir/${target%%#*}" ]; then
      echo "check_links: ${page#"$root"/} links $target, which the package lacks" >&2
      broken=1
    fi
  done <<<"$targets"
done < <(find "$root" \( -name '*.md' -o -name '*.html' \) -print0)
[ "$broken" = 0 ] || exit 1
echo "$checked"
