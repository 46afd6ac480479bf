#!/usr/bin/env python3
"""Time from open to drawn of the picture of a large program in headless
Chromium, and the cost of a frame while panning. A benchmark: it prints
figures and checks nothing about speed.

usage: bench_picture.py VENDRA_VIEW [HITS] [RUNS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "picture"))
from browser import Browser  # noqa: E402


def program(hits):
    """A 14030 program of single hits with four tools, one block a hit, laid
    out on a 2500 x 1250 sheet in rows."""
    out = ['O4242', 'O"PICTURE-BENCH"', 'OP"PICTURE-BENCH"', 'OM"DC01"', 'O4242 X2500 Y1250 T1.5 A300 B2200',
           'T001 S1 K1 F1 A5 H210', 'T002 S2 K1 F4 A8 B3 H210', 'T003 S3 K1 F2 A9 B4 H210',
           'T004 S4 K1 F3 A4 B4 H210', 'N1 G14', 'N2 G00']
    per_row = 400
    n = 3
    for i in range(hits):
        tool = 1 + (i * 4) // hits
        x = 20 + (i % per_row) * 6.1
        y = 20 + (i // per_row) * 4.9
        c = " C%d" % ((i * 15) % 180) if tool in (2, 3) else ""
        out.append("N%d G02 X%.2f Y%.2f T%d F20%s" % (n, x, y, tool, c))
        n += 1
    out.append("N%d G05 Y600 T1 F20 M0 C0" % n)
    out.append("N%d G03" % (n + 1))
    out.append("%")
    return "\r\n".join(out) + "\r\n"


def main():
    view = sys.argv[1]
    hits = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    work = tempfile.mkdtemp(prefix="vendra-picture-bench-")
    nc = os.path.join(work, "bench.nc")
    page = os.path.join(work, "bench.html")
    with open(nc, "w", newline="") as f:
        f.write(program(hits))
    t0 = time.monotonic()
    subprocess.run([view, nc, "--plot", page], check=True, stdout=subprocess.DEVNULL)
    write_s = time.monotonic() - t0
    opened, frames, drags, wheels, zoomed = [], [], [], [], []

    def answered(send):
        t = time.monotonic()
        send()
        return (time.monotonic() - t) * 1000

    with Browser(timeout=600) as b:
        for _ in range(runs):
            b.open(page)
            opened.append(b.evaluate("window.vendraView.drawnMs"))
            # The first full frame's cost, painting included, once it is known.
            frames.append(b.evaluate("""new Promise(r => { const t0 = Date.now(); (function w() {
                const f = window.vendraView.frameMs(); if (f > 0 || Date.now() - t0 > 60000) r(f);
                else setTimeout(w, 20); })(); })"""))
            time.sleep(1)  # past the redraw that follows the first picture
            x, y = 700, 450
            for k in range(10):
                wheels.append(answered(lambda: b.call("Input.dispatchMouseEvent", {
                    "type": "mouseWheel", "x": x, "y": y, "deltaX": 0, "deltaY": -40})))
            b.mouse("mousePressed", x, y, "left", 1)
            for k in range(1, 21):
                drags.append(answered(lambda: b.mouse("mouseMoved", x + 5 * k, y + 3 * k, "left")))
            b.mouse("mouseReleased", x + 100, y + 60, "left", 1)
            # The full frame once the hand rests, zoomed in about eight times.
            for k in range(4):
                b.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y, "deltaX": 0,
                                                    "deltaY": -346})
            zoomed.append(b.evaluate("""new Promise(r => { const f0 = window.vendraView.frameMs();
                setTimeout(() => r(window.vendraView.frameMs()), 3000); })"""))
    size = os.path.getsize(page)
    shutil.rmtree(work, ignore_errors=True)
    print("picture of %d hits: page %.1f MB, written in %.2f s" % (hits, size / 1e6, write_s))
    print("open to drawn in headless Chromium: median %.0f ms (min %.0f, max %.0f, %d runs)"
          % (statistics.median(opened), min(opened), max(opened), runs))
    print("one full frame, painted: median %.0f ms" % statistics.median(frames))
    print("one full frame zoomed in eight times, painted: median %.0f ms" % statistics.median(zoomed))
    print("while zooming, a wheel step answered in: median %.0f ms, max %.0f ms"
          % (statistics.median(wheels), max(wheels)))
    print("while panning, a mouse move answered in: median %.0f ms, max %.0f ms"
          % (statistics.median(drags), max(drags)))


if __name__ == "__main__":
    main()
