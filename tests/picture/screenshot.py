#!/usr/bin/env python3
"""Screenshots of pages as they open in headless Chromium.

usage: screenshot.py PAGE.html IMAGE.png [PAGE.html IMAGE.png ...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402


def main():
    pairs = sys.argv[1:]
    if not pairs or len(pairs) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    with Browser(width=1400, height=820) as b:
        for page, image in zip(pairs[::2], pairs[1::2]):
            b.open(page)
            b.screenshot(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
