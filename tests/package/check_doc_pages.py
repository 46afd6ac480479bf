"""The docs' HTML pages of a package, each opened in headless Chromium: a
title and a heading, every Markdown table drawn as a table (no row of bars
left as text), every image loaded, every link to a file landing on a file
that is there, and no script error. Prints the number of pages.
Usage: check_doc_pages.py DOCS_FOLDER [SCREENSHOT.png]"""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picture"))
from browser import Browser  # noqa: E402

PAGE_FACTS = """(() => ({
  title: document.title,
  h1: document.querySelectorAll('h1').length,
  tables: document.querySelectorAll('table').length,
  bars: [...document.querySelectorAll('p')].filter(p => /^\\s*\\|.*\\|\\s*$/m.test(p.textContent)).length,
  images: [...document.images].map(i => ({src: i.src, loaded: i.complete && i.naturalWidth > 0})),
  links: [...document.querySelectorAll('a[href]')].map(a => a.href).filter(h => h.startsWith('file:')),
}))()"""


def main():
    folder = os.path.abspath(sys.argv[1])
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    pages = sorted(f for f in os.listdir(folder) if f.endswith(".html"))
    if not pages:
        sys.exit("check_doc_pages: no pages in %s" % folder)
    problems = []
    with Browser() as browser:
        for page in pages:
            browser.events = []
            browser.open(os.path.join(folder, page), wait=False)
            facts = browser.evaluate(PAGE_FACTS)
            errors = [e for e in browser.events if e.get("method") == "Runtime.exceptionThrown"]
            if not facts["title"] or facts["h1"] != 1:
                problems.append("%s: title %r, %d top headings" % (page, facts["title"], facts["h1"]))
            if facts["bars"]:
                problems.append("%s: %d tables left as text" % (page, facts["bars"]))
            for image in facts["images"]:
                if not image["loaded"]:
                    problems.append("%s: image %s does not load" % (page, image["src"]))
            for link in facts["links"]:
                path = urllib.parse.unquote(urllib.parse.urlparse(link).path)
                if not os.path.exists(path):
                    problems.append("%s: link to %s, which is not there" % (page, path))
            if errors:
                problems.append("%s: script error %s" % (page, errors[0]))
            if shot and page == "README.html":
                browser.screenshot(shot)
    for p in problems:
        print("check_doc_pages: " + p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(len(pages))


if __name__ == "__main__":
    main()
