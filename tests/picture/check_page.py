#!/usr/bin/env python3
"""The picture of a program in a real browser, used as a person would use it:
the page's marks against the summary of vendra-view, a hover that names the
block and the time it is punched, clicks between the drawing and the text,
zoom, pan, the player in seconds of machine time, the legend's times against
the estimate, and a screenshot whose pixels hold every tool's colour.

usage: check_page.py VENDRA_VIEW VENDRA_POST SOURCE_DIR WORK_DIR
"""

import io
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402

# For each example: points of the sheet where a hit lands, with the block that
# made it; and a line whose marks a click on it must light up, with how many;
# and the first hit's time worked out by hand (docs/timing.md).
EXAMPLES = [
    {
        "name": "cover_14030",
        # From X0 Y600 (the load block's Y) to X100 Y100 at F20 (1/3 m/s): Y 0.5 m
        # takes 0.5 / (1/3) + (1/3) / 8 = 1.54 s.
        "first": (100, 100, "punched at 0:01.5"),
        "marks": [(100, 100, "N4 G02 X100 Y100 T1 F20"),
                  (250, 400, "N10 G02 X250 Y400 T5 F20 C90"),
                  (500, 50, "N13 G71 X300 Y50 I100 A0 H5 T12 F20")],
        "line": ("N6 G72 X500 Y250 R40 A0 B60 H6 T1 F20", 6),
    },
    {
        "name": "subroutines",
        # From X0 Y600 to X50 Y50 at F20: Y 0.55 m, 0.55 / (1/3) + (1/3) / 8 = 1.69 s.
        "first": (50, 50, "punched at 0:01.7"),
        "marks": [(50, 50, "N1 G02 X50 Y50 T6 F20")],
        # A subroutine's line: one mark for each run of the two calls of it.
        "line": ("N9 G02 X0 Y0 T6 F20", 4),
    },
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def summary_of(view, program):
    """vendra-view's summary as JSON."""
    out = run([view, program, "--json"])
    if out.returncode != 0:
        raise RuntimeError("vendra-view --json failed: " + out.stderr)
    return json.loads(out.stdout)


def summary_hits(view, program):
    """Hits per station as vendra-view's summary counts them."""
    return {int(t["station"]): int(t["hits"]) for t in summary_of(view, program)["tools"]}


def colours_present(png_bytes, colours):
    from PIL import Image
    image = Image.open(io.BytesIO(png_bytes)).convert("RGB")
    counts = {c: 0 for c in colours}
    wanted = {tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)): c for c in colours}
    found = image.getcolors(maxcolors=1 << 24)  # (count, colour) pairs
    for n, rgb in found:
        if rgb in wanted:
            counts[wanted[rgb]] += n
    return counts, len(found)


def state(b):
    return json.loads(b.evaluate("""JSON.stringify({
        rows: [...document.querySelectorAll('#legend-rows tr')].map(r => ({
            station: +r.dataset.station, drawn: +r.dataset.drawn, color: r.dataset.color,
            seconds: +r.dataset.seconds, time: r.querySelector('.time').textContent})),
        time: +document.body.dataset.time, label: document.getElementById('step-label').textContent,
        max: +document.getElementById('step').max,
        tip: document.getElementById('tip').hidden ? null : document.getElementById('tip').textContent,
        selected: document.body.dataset.selectedLine, marks: document.body.dataset.selectedMarks,
        selText: (document.querySelector('.ln.sel') || {}).textContent || null})"""))


def hover(b, x, y):
    # Whole pixels: a mouse event's position is one.
    sx, sy = [round(v) for v in b.evaluate("window.vendraView.toScreen(%r, %r)" % (x, y))]
    b.mouse("mouseMoved", sx, sy)
    return sx, sy


def check_example(b, view, source, work, case):
    name = case["name"]
    program = os.path.join(source, "examples", name + ".nc")
    with open(program, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    page = os.path.join(work, name + ".html")
    svg = os.path.join(work, name + ".svg")
    for stale in (page, svg):
        if os.path.exists(stale):
            os.remove(stale)
    made = run([view, program, "--plot", page, "--svg", svg])
    check(made.returncode == 0, "%s: vendra-view --plot exit %d: %s" % (name, made.returncode, made.stderr))
    hits = summary_hits(view, program)
    b.open(page)

    # 1. Marks per tool: what the page drew, against the summary.
    s = state(b)
    drawn = {r["station"]: r["drawn"] for r in s["rows"]}
    for station, n in hits.items():
        check(drawn.get(station, 0) == n, "%s: T%d has %d hits in the summary, %s marks on the page"
              % (name, station, n, drawn.get(station)))
    for station, n in drawn.items():
        check(station in hits or n == 0, "%s: the page draws T%d, which the summary lacks" % (name, station))

    # 2. The screenshot is a picture: every tool that left a mark shows its
    #    colour in the drawing, the legend's swatches switched off.
    b.evaluate("document.getElementById('tip').hidden = true")
    b.evaluate("document.getElementById('show-legend').click()")
    shot = b.screenshot_bytes()
    b.evaluate("document.getElementById('show-legend').click()")
    with open(os.path.join(work, name + ".png"), "wb") as out:
        out.write(shot)
    colours = {r["color"]: r["station"] for r in s["rows"] if r["drawn"] > 0}
    counts, distinct = colours_present(shot, list(colours))
    check(distinct > 20, "%s: the screenshot has %d colours, a blank page" % (name, distinct))
    for colour, n in counts.items():
        check(n > 0, "%s: no pixel of T%d's colour %s in the screenshot" % (name, colours[colour], colour))

    # 3. Hover a mark: its block's number and text. Click it: its line.
    for x, y, text in case["marks"]:
        sx, sy = hover(b, x, y)
        tip = state(b)["tip"] or ""
        check(text in tip and tip.startswith(text.split()[0]),
              "%s: hovering (%g, %g) shows %r, not the block %r" % (name, x, y, tip, text))
        b.click(sx, sy)
        s = state(b)
        check(s["selText"] is not None and s["selText"].endswith(text),
              "%s: clicking (%g, %g) selects line %r, not %r" % (name, x, y, s["selText"], text))
        check(lines[int(s["selected"])] == text, "%s: selected line %s is not %r" % (name, s["selected"], text))

    # 4. Click a line of the text: its marks light up.
    text, marks = case["line"]
    index = lines.index(text)
    b.evaluate("document.getElementById('text').scrollTop = %d * 18" % max(0, index - 2))
    b.evaluate("""new Promise(r => requestAnimationFrame(() => {
        document.querySelector('.ln[data-line="%d"]').click(); r(0); }))""" % index)
    s = state(b)
    check(s["selected"] == str(index) and s["marks"] == str(marks),
          "%s: clicking line %r lights %s marks on line %s, not %d" % (name, text, s["marks"], s["selected"], marks))

    # 5. Zoom at a mark keeps it under the pointer; a drag moves the drawing.
    x, y, text = case["marks"][0]
    sx, sy = hover(b, x, y)
    b.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": sx, "y": sy, "deltaX": 0, "deltaY": -600})
    after = b.evaluate("window.vendraView.toScreen(%r, %r)" % (x, y))
    check(abs(after[0] - sx) < 1 and abs(after[1] - sy) < 1, "%s: zoom moved the point under the pointer" % name)
    zoomed = b.evaluate("window.vendraView.scale()")
    b.mouse("mousePressed", sx, sy, "left", 1)
    for k in range(1, 6):
        b.mouse("mouseMoved", sx + 20 * k, sy + 10 * k, "left")
    b.mouse("mouseReleased", sx + 100, sy + 50, "left", 1)
    moved = b.evaluate("window.vendraView.toScreen(%r, %r)" % (x, y))
    check(abs(moved[0] - sx - 100) < 1 and abs(moved[1] - sy - 50) < 1,
          "%s: a drag of (100, 50) moved the drawing to %r from %r" % (name, moved, (sx, sy)))
    check(zoomed > 0 and b.evaluate("window.vendraView.scale()") == zoomed, "%s: a drag changed the zoom" % name)
    hover(b, x, y)
    tip = state(b)["tip"] or ""
    check(text in tip, "%s: after zoom and pan the mark at (%g, %g) shows %r" % (name, x, y, tip))

    # 6. The player, in seconds of machine time: nothing at its start, the
    #    first block after one step, some of the program halfway through its
    #    time, everything at its end, which is the estimate's total.
    estimate = summary_of(view, program)["estimate"]
    total = estimate["total"]
    s = state(b)
    check(s["max"] == math.ceil(total * 100), "%s: the slider ends at %s, the estimate at %g s" % (name, s["max"], total))
    tenths = round(total * 10)
    end = "%d:%04.1f" % (tenths // 600, (tenths % 600) / 10)
    check(s["label"] == end + " / " + end, "%s: the player reads %r at its end, the estimate %s" % (name, s["label"], end))

    def slide(value):
        b.evaluate("(() => { const s = document.getElementById('step'); s.value = %s;"
                   " s.dispatchEvent(new Event('input')); })()" % value)
        return state(b)
    s = slide(0)
    check(sum(r["drawn"] for r in s["rows"]) == 0 and s["time"] == 0, "%s: marks drawn before the first block" % name)
    b.evaluate("document.getElementById('step-on').click()")
    first = sum(r["drawn"] for r in state(b)["rows"])
    check(0 <= first <= max(hits.values()), "%s: one step drew %d marks" % (name, first))
    s = slide("s.max / 2")
    half = sum(r["drawn"] for r in s["rows"])
    check(abs(s["time"] - total / 2) < 0.01, "%s: halfway the player is at %g s of %g" % (name, s["time"], total))
    check(0 < half < sum(hits.values()), "%s: halfway through its time the page draws %d of %d marks"
          % (name, half, sum(hits.values())))
    s = slide("s.max")
    drawn = {r["station"]: r["drawn"] for r in s["rows"]}
    check(all(drawn.get(k, 0) == v for k, v in hits.items()), "%s: the player's end is not the whole program" % name)

    # 7. Each tool's time in the legend is the estimate's; the first hit's
    #    tip tells when it is punched, as worked out by hand.
    seconds = {int(t["station"]): t["seconds"] for t in estimate["tools"]}
    for r in s["rows"]:
        check(abs(r["seconds"] - seconds.get(r["station"], 0)) < 1e-9 and r["time"].startswith(
              "%g s" % round(seconds.get(r["station"], 0), 2)),
              "%s: the legend gives T%d %r, the estimate %r s" % (name, r["station"], r["time"], seconds.get(r["station"])))
    b.evaluate("document.getElementById('fit').click()")
    x, y, when = case["first"]
    hover(b, x, y)
    tip = state(b)["tip"] or ""
    check(when in tip, "%s: hovering the first hit at (%g, %g) shows %r, not %r" % (name, x, y, tip, when))

    # 8. The SVG of the same drawing, rendered by the browser: the same colours.
    b.open(svg, wait=False)
    b.evaluate("document.querySelector('.legend').remove()")
    counts, distinct = colours_present(b.screenshot_bytes(), list(colours))
    for colour, n in counts.items():
        check(n > 0, "%s: the SVG shows no pixel of T%d's colour %s" % (name, colours[colour], colour))


# Nibbling with square and rectangular tools: what the strokes remove, the
# tool's corners at both ends included. A 10 x 10 square nibbling 40 along X
# from X30 removes X25 to 75; a 20 x 4 rectangle along a quarter arc keeps
# its angle, so its corners stand out at the arc's end.
NIBBLED = """O1
O1 X200 Y100 T1
T001 S1 K1 F3 A10 B10 H30
T002 S1 K1 F4 A20 B4 H30
T003 S1 K1 F1 A10 H30
N1 G80 X30 Y50 P0 L40 A0 S1 T1 F20
N2 G80 X120 Y30 P0 L40 A90 S1 T1 F20
N3 G81 X160 Y50 P0 R20 A0 B90 S1 T2 F20
N4 G80 X30 Y85 P0 L40 A0 S1 T3 F20
N5 G03
%
"""


def pixel_colours(png_bytes, points):
    from PIL import Image
    image = Image.open(io.BytesIO(png_bytes)).convert("RGB")
    return ["#%02x%02x%02x" % image.getpixel((round(x), round(y))) for x, y in points]


def check_nibbled_corners(b, view, work):
    """The drawing of nibbling as the footprint model has it: true corners
    for square and rectangular tools, round ends for round ones."""
    program = os.path.join(work, "nibbled.nc")
    with open(program, "w") as f:
        f.write(NIBBLED.replace("\n", "\r\n"))
    page = os.path.join(work, "nibbled.html")
    made = run([view, program, "--plot", page])
    check(made.returncode == 0, "nibbled: vendra-view --plot exit %d: %s" % (made.returncode, made.stderr))
    b.open(page)
    b.evaluate("document.getElementById('tip').hidden = true")
    b.evaluate("document.getElementById('show-legend').click()")
    colour = {r["station"]: r["color"] for r in state(b)["rows"]}
    # (sheet point, the tool whose colour it must show, or None for the sheet's)
    probes = [
        ((74, 54), 1, "the square's far corner at the line's end"),
        ((26, 46), 1, "the square's corner at the line's start"),
        ((50, 54), 1, "the middle of the band"),
        ((76, 50), None, "past the square's end"),
        ((124, 74), 1, "the corner at the end of a line along Y"),
        ((169, 71.5), 2, "the rectangle's corner at the arc's end"),
        ((178.5, 48.5), 2, "the rectangle's corner at the arc's start"),
        ((74.5, 85), 3, "the round tool's round end"),
        ((74, 89), None, "beside the round end: no corner there"),
    ]
    screen = [b.evaluate("window.vendraView.toScreen(%r, %r)" % p) for p, _, _ in probes]
    shot = b.screenshot_bytes()
    with open(os.path.join(work, "nibbled.png"), "wb") as out:
        out.write(shot)
    got = pixel_colours(shot, screen)
    sheet = "#dde3ea"
    for (point, tool, what), seen in zip(probes, got):
        want = colour[tool] if tool else sheet
        check(seen == want, "nibbled: %s at %r shows %s, not %s" % (what, point, seen, want))
    b.evaluate("document.getElementById('show-legend').click()")


# A grid of 400 x 300 hits half a millimetre apart (a pixel of the first view
# holds about four), and a few single hits of another tool.
DENSE = """O1
O1 X500 Y400 T1
T001 S1 K1 F1 A0.3 H30
T002 S1 K1 F3 A10 B10 H30
N1 G02 X20 Y20 T2 F20
N2 G73 X50 Y50 I0.5 J0.5 A0 H400 K300 T1 F20
N3 G02 X480 Y380 T2 F20
N4 G03
%
"""


def check_dense_grid(b, view, work):
    """A run too dense to draw hit by hit is one shape with its count: filled
    in its tool's colour between the hits' places too, at the first view and
    zoomed in, with its count written on it; the single hits as before."""
    program, page, svg = (os.path.join(work, "dense." + k) for k in ("nc", "html", "svg"))
    with open(program, "w") as f:
        f.write(DENSE)
    made = run([view, program, "--plot", page, "--svg", svg])
    check(made.returncode == 0, "dense: vendra-view --plot exit %d: %s" % (made.returncode, made.stderr))
    hits = summary_hits(view, program)
    b.open(page)
    regions = b.evaluate("window.vendraView.regions()")
    check([(r["station"], r["count"]) for r in regions] == [(1, 120000)], "dense: the shapes drawn are %r" % regions)
    drawn = {r["station"]: r["drawn"] for r in state(b)["rows"]}
    check(drawn == hits, "dense: the page counts %r, the summary %r" % (drawn, hits))
    b.evaluate("document.getElementById('tip').hidden = true")
    b.evaluate("document.getElementById('show-legend').click()")
    b.evaluate("document.getElementById('show-moves').click()")
    colour = {r["station"]: r["color"] for r in state(b)["rows"]}
    sheet = "#dde3ea"
    # Places of the sheet: between four hits, near the grid's corners, the
    # single hits, and past the grid's edge.
    probes = [((80.25, 60.25), colour[1]), ((51, 51), colour[1]), ((248.75, 198.75), colour[1]),
              ((20, 20), colour[2]), ((480, 380), colour[2]), ((260, 120), sheet), ((150, 215), sheet)]

    def look(what):
        screen = [b.evaluate("window.vendraView.toScreen(%r, %r)" % p) for p, _ in probes]
        got = pixel_colours(b.screenshot_bytes(), screen)
        for (point, want), seen in zip(probes, got):
            check(seen == want, "dense, %s: %r shows %s, not %s" % (what, point, seen, want))
    look("first view")
    # The count is written on the shape: dark pixels of its text at its middle.
    from PIL import Image
    cx, cy = b.evaluate("window.vendraView.toScreen(149.75, 124.75)")
    image = Image.open(io.BytesIO(b.screenshot_bytes())).convert("RGB")
    dark = sum(1 for dx in range(-60, 61) for dy in range(-8, 9)
               if image.getpixel((round(cx + dx), round(cy + dy))) == (0x11, 0x11, 0x11))
    check(dark > 20, "dense: no count written on the shape (%d dark pixels)" % dark)
    sx, sy = hover(b, 200.25, 100.25)
    tip = state(b)["tip"] or ""
    check("N2 G73" in tip and "120\u2009000 hits" in tip and "one shape" in tip, "dense: hovering it shows %r" % tip)
    # Zoomed in eight times between four hits: still the shape, no gap.
    b.evaluate("document.getElementById('tip').hidden = true")
    for _ in range(3):
        x, y = b.evaluate("window.vendraView.toScreen(80.25, 60.25)")
        b.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": round(x), "y": round(y), "deltaX": 0, "deltaY": -462})
    probes = [((80.25, 60.25), colour[1]), ((80.5, 60.5), colour[1])]
    b.mouse("mouseMoved", 1, 1)
    b.evaluate("new Promise(r => setTimeout(r, 300))")
    look("zoomed in")
    # The player: the shape shows from its block on.
    b.evaluate("document.getElementById('fit').click()")
    b.evaluate("(() => { const s = document.getElementById('step'); s.value = 0; s.dispatchEvent(new Event('input')); })()")
    probes = [((80.25, 60.25), sheet)]
    look("before its block")
    b.evaluate("document.getElementById('show-legend').click()")
    # The SVG: the same shape, and no hit of it one by one.
    with open(svg) as f:
        text = f.read()
    check(text.count("<use ") == 2 and 'class="dense"' in text, "dense: the SVG has %d uses" % text.count("<use "))
    b.open(svg, wait=False)
    # Where a point of the sheet is on screen: the SVG's Y is downward.
    left, top, shown, vx, vy, vw = b.evaluate("""(() => { const e = document.querySelector('svg'),
        r = e.getBoundingClientRect(), v = e.viewBox.baseVal; return [r.left, r.top, r.width, v.x, v.y, v.width]; })()""")
    k = shown / vw
    got = pixel_colours(b.screenshot_bytes(), [(left + (80.25 - vx) * k, top + (-60.25 - vy) * k)])
    check(got == [colour[1]], "dense: the SVG shows %r in the grid" % got)


def check_long_text(b, view, work):
    """A program whose scene and text stand deflated in the page: its marks
    are the summary's hits; its lines, read back after the first frame, are
    the program's, in the text beside the drawing and in a hover."""
    program, page = os.path.join(work, "long.nc"), os.path.join(work, "long.html")
    lines = ["O1", "O1 X2500 Y1250 T1", "T001 S1 K1 F1 A5 H30"]
    for i in range(100000):
        # Hits farther apart than a cell of the dense shapes: drawn one by one.
        lines.append("N%d G02 X%.2f Y%.2f T1 F20" % (i + 1, 10 + (i % 400) * 6.1, 10 + (i // 400) * 5))
    lines += ["N100001 G03", "%"]
    with open(program, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    made = run([view, program, "--plot", page])
    check(made.returncode == 0, "long: vendra-view --plot exit %d: %s" % (made.returncode, made.stderr))
    with open(page) as f:
        html = f.read()
    for element in ("vendra-scene", "vendra-text"):
        check('<script id="%s" type="application/json">{"deflated":"' % element in html,
              "long: the page's %s is not deflated" % element)
    b.open(page)
    drawn = {r["station"]: r["drawn"] for r in state(b)["rows"]}
    check(drawn == summary_hits(view, program), "long: the page draws %r" % drawn)
    b.evaluate("""new Promise((done, fail) => { const t0 = Date.now(); (function wait() {
        if (document.body.dataset.text === '1') done(0); else if (Date.now() - t0 > 60000) fail(new Error('no text'));
        else setTimeout(wait, 50); })(); })""")
    for index in (3, 50000, len(lines) - 1):
        b.evaluate("document.getElementById('text').scrollTop = %d * 18" % max(0, index - 2))
        shown = b.evaluate("""new Promise(r => setTimeout(() => { const e = document.querySelector('.ln[data-line="%d"]');
            r(e ? e.textContent : null); }, 100))""" % index)
        check(shown == str(index + 1) + lines[index], "long: line %d shows %r, not %r" % (index + 1, shown, lines[index]))
    b.evaluate("document.getElementById('tip').hidden = true")
    hover(b, 10 + 207 * 6.1, 10 + 1 * 5)
    tip = state(b)["tip"] or ""
    check(lines[3 + 607] in tip, "long: hovering the hit of %r shows %r" % (lines[3 + 607], tip))


def check_inch(b, view, source, work):
    """An inch program is drawn in inches: the scale bar's length, the
    legend's tool sizes (the nest's tools: the program has no tool table)
    and a mark's place in the hover text, as the program writes them."""
    program = os.path.join(source, "examples", "inch_plate.nc")
    page = os.path.join(work, "inch_plate.html")
    made = run([view, program, "--nest", os.path.join(source, "examples", "inch_plate.json"), "--plot", page])
    check(made.returncode == 0, "inch_plate: vendra-view --plot exit %d: %s" % (made.returncode, made.stderr))
    b.open(page)
    scale = b.evaluate("document.getElementById('scale').textContent").strip()
    check(scale.endswith(" inch") and scale.split()[0] in ("1", "2", "5", "10", "20", "50"),
          "inch_plate: the scale bar reads %r" % scale)
    width_px = b.evaluate("parseFloat(document.querySelector('#scale span').style.width)")
    inches = float(scale.split()[0])
    check(abs(width_px - inches * 25.4 * b.evaluate("window.vendraView.scale()")) < 1,
          "inch_plate: the scale bar of %r is %g px wide" % (scale, width_px))
    sizes = b.evaluate("[...document.querySelectorAll('#legend-rows tr')].map(r => r.children[3].textContent)")
    check(sizes == ["\u23000.25", "0.5 \u00d7 0.5", "\u23001"], "inch_plate: the legend's sizes are %r" % sizes)
    hover(b, 25.4, 25.4)
    tip = state(b)["tip"] or ""
    check("at X1 Y1" in tip, "inch_plate: hovering the hit at X1 Y1 shows %r" % tip)


def check_refusals(view, work):
    """A program that the reader refuses: its error, and no file at all."""
    cases = [
        ("truncated", "O5\nN1 G02 X10 Y10 T1 F20\nN2 G02 X2", ":3:"),
        ("unknown code", "O5\nN1 G02 X10 Y10 T1 F20\nN2 G47 X1\nN3 G03\n%\n", ":3:"),
    ]
    for what, text, where in cases:
        program = os.path.join(work, "refused.nc")
        with open(program, "w") as f:
            f.write(text)
        page, svg = os.path.join(work, "refused.html"), os.path.join(work, "refused.svg")
        for stale in (page, svg):
            if os.path.exists(stale):
                os.remove(stale)
        out = run([view, program, "--plot", page, "--svg", svg])
        check(out.returncode != 0, "%s: vendra-view --plot took a refused program" % what)
        check(where in out.stderr, "%s: the error %r does not name the line" % (what, out.stderr))
        check(not os.path.exists(page) and not os.path.exists(svg), "%s: a refused program left a file" % what)
        leftovers = [f for f in os.listdir(work) if f.startswith("refused.") and f != "refused.nc"]
        check(not leftovers, "%s: files left behind: %r" % (what, leftovers))


def check_post(b, view, post, source, work):
    """vendra-post --plot: the program it has just written, with the nest's
    clamp dead zones and a hit in one of them marked."""
    with open(os.path.join(source, "examples", "bracket.json")) as f:
        nest = json.load(f)
    nest["machine"]["clamp_zone"] = [400, 60]   # clamp A's zone holds the hit at (25, 25)
    nest_path = os.path.join(work, "zoned.json")
    with open(nest_path, "w") as f:
        json.dump(nest, f)
    program, page = os.path.join(work, "zoned.nc"), os.path.join(work, "zoned.html")
    out = run([post, nest_path, "-o", program, "--plot", page])
    check(out.returncode == 0, "vendra-post --plot exit %d: %s" % (out.returncode, out.stderr))
    hits = summary_hits(view, program)
    b.open(page)
    s = state(b)
    drawn = {r["station"]: r["drawn"] for r in s["rows"]}
    check(all(drawn.get(k, 0) == v for k, v in hits.items()),
          "vendra-post's picture draws %r, the summary counts %r" % (drawn, hits))
    scene = json.loads(b.evaluate("document.getElementById('vendra-scene').textContent"))
    check(scene["clamp_zone"] == [400, 60], "the picture has the clamp zone %r" % scene["clamp_zone"])
    placed = [w for w in scene["warnings"] if w["x"] is not None]
    check(any(abs(w["x"] - 25) < 1e-6 and abs(w["y"] - 25) < 1e-6 for w in placed),
          "no warning marked at the hit in the dead zone: %r" % scene["warnings"])
    counts, _ = colours_present(b.screenshot_bytes(), ["#e02020"])
    check(counts["#e02020"] > 0, "the warning's mark is not on screen")
    # A picture that cannot be written: exit 4, and no file of it.
    missing = os.path.join(work, "no-such-folder", "x.html")
    out = run([post, nest_path, "-o", program, "--plot", missing])
    check(out.returncode == 4 and "no-such-folder" in out.stderr,
          "an unwritable picture gives exit %d: %s" % (out.returncode, out.stderr))


def check_clashes(view, post, source, work):
    """A picture never takes the place of the program, the nest or the other
    picture: the command refuses, and the file is as it was."""
    import shutil
    program, nest = os.path.join(work, "kept.nc"), os.path.join(work, "kept.json")
    shutil.copy(os.path.join(source, "examples", "bracket.nc"), program)
    shutil.copy(os.path.join(source, "examples", "bracket.json"), nest)
    written = os.path.join(work, "kept-out.nc")
    page = os.path.join(work, "kept.html")
    cases = [
        ([view, program, "--plot", program], 2, program),
        ([view, program, "--nest", nest, "--svg", nest], 2, nest),
        ([view, program, "--plot", page, "--svg", page], 2, None),
        ([post, nest, "-o", written, "--plot", nest], 2, nest),
        ([post, nest, "-o", written, "--svg", written], 2, None),
    ]
    for args, status, kept in cases:
        before = open(kept, "rb").read() if kept else None
        out = run(args)
        check(out.returncode == status and "error:" in out.stderr,
              "%s: exit %d (%r), not %d" % (" ".join(args[1:]), out.returncode, out.stderr, status))
        if kept:
            check(open(kept, "rb").read() == before, "%s: %s was overwritten" % (" ".join(args[1:]), kept))
    check(not os.path.exists(page), "a refused picture left %s" % page)


def main():
    view, post, source, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    check_refusals(view, work)
    check_clashes(view, post, source, work)
    with Browser() as b:
        for case in EXAMPLES:
            check_example(b, view, source, work, case)
        check_post(b, view, post, source, work)
        check_nibbled_corners(b, view, work)
        check_inch(b, view, source, work)
        check_dense_grid(b, view, work)
        check_long_text(b, view, work)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("the page of %s: every check passed" % ", ".join(c["name"] for c in EXAMPLES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
