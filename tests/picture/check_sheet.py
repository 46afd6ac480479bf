#!/usr/bin/env python3
"""The setup sheet in a real browser and on paper: for every example, the
sheet of vendra-view and of vendra-post, its stations against the summary of
vendra-view, its tools measured on screen at the scale it states, its small
picture in the tools' colours, and its PDF from `chromium --print-to-pdf`
with as many A4 pages as it should have; a turret too long for one page on
two. Then the refusals: no sheet of a refused program, none over a file the
command reads or writes, none that cannot be written.

usage: check_sheet.py VENDRA_VIEW VENDRA_POST SOURCE_DIR WORK_DIR
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, find_chromium  # noqa: E402
from check_page import colours_present  # noqa: E402

failures = []
CSS_PX_PER_MM = 96 / 25.4
A4_POINTS = (595.28, 841.89)


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def summary(view, program, nest=None):
    out = run([view, program, "--json"] + (["--nest", nest] if nest else []))
    if out.returncode not in (0, 1):
        raise RuntimeError("vendra-view --json failed: " + out.stderr)
    return json.loads(out.stdout)


def full_screenshot(b):
    """The whole page, also what lies below the window."""
    import base64
    width, height = b.evaluate("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
    return base64.b64decode(b.call("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})["data"])


def sheet_state(b):
    return json.loads(b.evaluate("""JSON.stringify({
        rows: [...document.querySelectorAll('table.turret tbody tr')].map(r => {
            const p = r.querySelector('svg.tool path').getBoundingClientRect();
            return {station: +r.dataset.station, classes: r.className,
                    hits: r.children[5].firstChild.textContent.trim(),
                    time: r.children[7].firstChild.textContent.trim(),
                    color: r.querySelector('svg.tool path').getAttribute('fill'),
                    width: p.width, height: p.height};
        }),
        scale: document.querySelector('table.turret th.draw').textContent,
        lacking: (document.getElementById('lacking') || {}).textContent || null,
        total: (document.getElementById('total') || {}).textContent || null,
        pictureHits: document.querySelectorAll('figure.picture svg use').length,
        sheetRect: (r => r && [r.getBoundingClientRect().width, r.getBoundingClientRect().height,
                               +r.getAttribute('width'), +r.getAttribute('height')])(
            document.querySelector('figure.picture rect.sheet')),
        title: document.title})"""))


def print_pdf(page, pdf):
    if os.path.exists(pdf):
        os.remove(pdf)
    args = [find_chromium(), "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + os.path.abspath(page)]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if out.returncode != 0 or not os.path.exists(pdf):
        raise RuntimeError("chromium --print-to-pdf failed: " + out.stderr.decode(errors="replace")[-2000:])
    return pdf_pages(pdf)


def pdf_pages(pdf):
    """The page count of the PDF's page tree, and each page's size in points."""
    with open(pdf, "rb") as f:
        data = f.read()
    counts = [int(n) for n in re.findall(rb"/Type\s*/Pages\b[^>]*?/Count\s+(\d+)", data, re.S)]
    counts += [int(n) for n in re.findall(rb"/Count\s+(\d+)[^>]*?/Type\s*/Pages\b", data, re.S)]
    boxes = [tuple(float(v) for v in m) for m in
             re.findall(rb"/MediaBox\s*\[\s*[-\d.]+\s+[-\d.]+\s+([-\d.]+)\s+([-\d.]+)\s*\]", data)]
    return (max(counts) if counts else 0), boxes


def check_paper(name, page, work, pages):
    count, boxes = print_pdf(page, os.path.join(work, name + ".pdf"))
    check(count == pages, "%s: the sheet prints on %d pages, not %d" % (name, count, pages))
    check(boxes and all(abs(w - A4_POINTS[0]) < 2 and abs(h - A4_POINTS[1]) < 2 for w, h in boxes),
          "%s: the PDF's pages are %r, not A4" % (name, boxes))


def check_sheet(b, name, page, doc):
    """The page against vendra-view's summary of the same program."""
    b.open(page, wait=False)
    s = sheet_state(b)
    tools = {t["station"]: t for t in doc["tools"]}
    stations = [r["station"] for r in s["rows"]]
    check(stations == sorted(stations), "%s: stations out of order: %r" % (name, stations))
    check(set(stations) == set(tools), "%s: the sheet lists %r, the summary %r" % (name, stations, sorted(tools)))
    scale = float(s["scale"].split("1:")[1])
    for r in s["rows"]:
        t = tools.get(r["station"])
        if not t:
            continue
        check(r["hits"] == str(t["hits"]), "%s: T%d has %s hits on the sheet, %d in the summary"
              % (name, r["station"], r["hits"], t["hits"]))
        lacking = "lacking" in r["classes"]
        check(lacking == (not t["in_table"] and any(x["in_table"] for x in doc["tools"])),
              "%s: T%d is %s marked as lacking from the tool table" % (name, r["station"], "" if lacking else "not"))
        # Drawn at the scale the head states: its size on screen in CSS mm.
        if t["in_table"] and t.get("width") and t["shape"] in ("round", "square", "rectangle", "oblong"):
            want_w = t["width"] / scale * CSS_PX_PER_MM
            want_h = (t["height"] or t["width"]) / scale * CSS_PX_PER_MM
            check(abs(r["width"] - want_w) < 0.6 and abs(r["height"] - want_h) < 0.6,
                  "%s: T%d is drawn %.1f x %.1f px, at 1:%g it is %.1f x %.1f"
                  % (name, r["station"], r["width"], r["height"], scale, want_w, want_h))
    check(s["pictureHits"] == doc["hits"], "%s: the small picture has %d hits, the program %d"
          % (name, s["pictureHits"], doc["hits"]))
    # The page's style leaves the picture's drawing as it is: the sheet keeps its proportions.
    if s["sheetRect"]:
        w, h, x, y = s["sheetRect"]
        check(h > 0 and abs(w / h - x / y) < 0.01 * x / y,
              "%s: the small picture draws the sheet %g x %g as %.1f x %.1f px" % (name, x, y, w, h))
    # The estimate: the summary's total, and each station's time.
    est = doc["estimate"]
    check(s["total"] == est["clock"], "%s: the sheet's total %r, the summary's %r" % (name, s["total"], est["clock"]))
    timed = {t["station"]: t["seconds"] for t in est["tools"]}
    for r in s["rows"]:
        if r["station"] not in timed:
            continue
        shown = float(r["time"].split()[0]) if r["time"].endswith(" s") else None
        check(shown is not None and abs(shown - timed[r["station"]]) <= 0.051,
              "%s: T%d takes %r on the sheet, %.3f s in the summary" % (name, r["station"], r["time"],
                                                                       timed[r["station"]]))
    # Every tool that punches shows its colour in the small picture.
    shot = full_screenshot(b)
    colours = {r["color"]: r["station"] for r in s["rows"] if tools.get(r["station"], {}).get("hits")}
    counts, distinct = colours_present(shot, list(colours))
    check(distinct > 20, "%s: the screenshot has %d colours, a blank page" % (name, distinct))
    for colour, n in counts.items():
        check(n > 0, "%s: no pixel of T%d's colour %s on the sheet" % (name, colours[colour], colour))
    return s


def check_examples(b, view, post, source, work):
    for nest in sorted(glob.glob(os.path.join(source, "examples", "*.json"))):
        name = os.path.splitext(os.path.basename(nest))[0]
        program = os.path.join(source, "examples", name + ".nc")
        page = os.path.join(work, name + ".html")
        made = run([view, program, "--nest", nest, "--setup-sheet", page])
        check(made.returncode == 0 and os.path.exists(page),
              "%s: vendra-view --setup-sheet exit %d: %s" % (name, made.returncode, made.stderr))
        if not os.path.exists(page):
            continue
        check_sheet(b, name, page, summary(view, program, nest))
        with open(os.path.join(work, name + ".png"), "wb") as out:
            out.write(full_screenshot(b))
        check_paper(name, page, work, 1)

        # vendra-post's sheet of the program it has just written: the same.
        posted, posted_page = os.path.join(work, name + "-posted.nc"), os.path.join(work, name + "-posted.html")
        made = run([post, nest, "-o", posted, "--setup-sheet", posted_page])
        check(made.returncode == 0 and os.path.exists(posted_page),
              "%s: vendra-post --setup-sheet exit %d: %s" % (name, made.returncode, made.stderr))
        if os.path.exists(posted_page):
            check_sheet(b, name + " (posted)", posted_page, summary(view, posted, nest))


def turret_program(stations):
    """A program of `stations` stations, each in the tool table with one hit."""
    lines = ["O900", 'O"MANY TOOLS"', 'OP"MANY TOOLS"', 'OM"S235"', "O900 X1500 Y1000 T3 A200 B1300"]
    shapes = ["F1 A%d" % (5 + 2 * (i % 10)) if i % 3 == 0 else
              "F4 A%d B5 G0" % (10 + i % 15) if i % 3 == 1 else "F2 A%d B6 G0" % (12 + i % 8)
              for i in range(stations)]
    for i in range(stations):
        lines.append("T%03d S%d K1 %s H30" % (i + 1, 1 + i % 4, shapes[i]))
    n = 0
    for i in range(stations):
        n += 1
        lines.append("N%d G02 X%d Y%d T%d F20" % (n, 60 + (i % 10) * 130, 100 + (i // 10) * 200, i + 1))
    lines += ["N%d G03" % (n + 1), "%"]
    return "\r\n".join(lines) + "\r\n"


def check_long_turret(b, view, work):
    """A turret too long for one page runs on to a second, its head again;
    the examples' few stations stay on one."""
    for stations, pages in ((12, 1), (30, 2)):
        name = "turret-%d" % stations
        program, page = os.path.join(work, name + ".nc"), os.path.join(work, name + ".html")
        with open(program, "w", newline="") as f:
            f.write(turret_program(stations))
        made = run([view, program, "--setup-sheet", page])
        check(made.returncode == 0, "%s: vendra-view --setup-sheet exit %d: %s" % (name, made.returncode, made.stderr))
        if made.returncode != 0:
            continue
        s = check_sheet(b, name, page, summary(view, program))
        check(len(s["rows"]) == stations, "%s: %d rows" % (name, len(s["rows"])))
        with open(os.path.join(work, name + ".png"), "wb") as out:
            out.write(full_screenshot(b))
        check_paper(name, page, work, pages)


def check_refusals(view, post, source, work):
    """No sheet of a refused program; none over the program, the nest or a
    picture; none where it cannot be written, and then the right status."""
    program, nest = os.path.join(work, "kept.nc"), os.path.join(work, "kept.json")
    shutil.copy(os.path.join(source, "examples", "bracket.nc"), program)
    shutil.copy(os.path.join(source, "examples", "bracket.json"), nest)
    refused = os.path.join(work, "refused.nc")
    with open(refused, "w") as f:
        f.write("O5\nN1 G02 X10 Y10 T1 F20\nN2 G47 X1\nN3 G03\n%\n")
    page, plot = os.path.join(work, "refused-sheet.html"), os.path.join(work, "kept-plot.html")
    written = os.path.join(work, "kept-out.nc")
    missing = os.path.join(work, "no-such-folder", "sheet.html")
    for stale in (page, written):
        if os.path.exists(stale):
            os.remove(stale)
    cases = [
        # args, exit status, what stderr names, the file that must stay as it was
        ([view, refused, "--setup-sheet", page], 2, ":3:", None),
        ([view, program, "--setup-sheet", program], 2, "would overwrite", program),
        ([view, program, "--nest", nest, "--setup-sheet", nest], 2, "would overwrite", nest),
        ([view, program, "--timing", nest, "--setup-sheet", nest], 2, "would overwrite", nest),
        ([view, program, "--plot", page, "--setup-sheet", page], 2, "would overwrite", None),
        ([view, program, "--setup-sheet", missing], 4, "no-such-folder", None),
        ([post, nest, "-o", written, "--setup-sheet", nest], 2, "would overwrite", nest),
        ([post, nest, "-o", written, "--setup-sheet", written], 2, "would overwrite", None),
        ([post, nest, nest, "--out-dir", work, "--setup-sheet", page], 2, "one nest", None),
    ]
    for args, status, says, kept in cases:
        before = open(kept, "rb").read() if kept else None
        out = run(args)
        what = " ".join(os.path.basename(a) for a in args[1:])
        check(out.returncode == status and says in out.stderr,
              "%s: exit %d (%r), not %d naming %r" % (what, out.returncode, out.stderr, status, says))
        if kept:
            check(open(kept, "rb").read() == before, "%s: %s was overwritten" % (what, kept))
        check(not os.path.exists(page), "%s: a refused sheet left %s" % (what, page))
    check(not os.path.exists(written), "a refused post wrote its program")
    check(not os.path.exists(os.path.dirname(missing)), "an unwritable sheet made its folder")
    # vendra-post writes the program all the same, and says why the sheet is not there.
    out = run([post, nest, "-o", written, "--setup-sheet", missing])
    check(out.returncode == 4 and "no-such-folder" in out.stderr and os.path.exists(written),
          "an unwritable sheet of vendra-post: exit %d (%r)" % (out.returncode, out.stderr))
    leftovers = [f for f in os.listdir(work) if f.startswith(("refused-sheet", "kept-plot"))]
    check(not leftovers, "files left behind: %r" % leftovers)


def main():
    view, post, source, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    check_refusals(view, post, source, work)
    with Browser() as b:
        check_examples(b, view, post, source, work)
        check_long_turret(b, view, work)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("the setup sheets of every example: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
