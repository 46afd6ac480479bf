#!/usr/bin/env python3
"""Screenshots of pages as they open in headless Chromium.

usage: screenshot.py [--paper] PAGE.html IMAGE.png [PAGE.html IMAGE.png ...]

--paper: pages of paper (the setup sheet), each taken whole at the width of A4.
"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402


def main():
    pairs = sys.argv[1:]
    paper = bool(pairs) and pairs[0] == "--paper"
    if paper:
        pairs = pairs[1:]
    if not pairs or len(pairs) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    with Browser(width=900 if paper else 1400, height=1200 if paper else 820) as b:
        for page, image in zip(pairs[::2], pairs[1::2]):
            b.open(page)
            if not paper:
                b.screenshot(image)
                continue
            width, height = b.evaluate("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
            shot = b.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                     "clip": {"x": 0, "y": 0, "width": width, "height": height,
                                                              "scale": 1}})
            with open(image, "wb") as out:
                out.write(base64.b64decode(shot["data"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
