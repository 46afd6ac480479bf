#!/usr/bin/env python3
"""The include rules of docs/architecture.md, checked against the tree.

Every folder that holds C++ sources is a room with a row in the table of
docs/architecture.md; each #include "folder/file" of a room names a folder
that its row allows (its own is always allowed, `*` allows any). A plug-in
room allows only plug-in rooms. Usage: check_rooms.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

SOURCES = ('.h', '.hpp', '.cpp', '.cc')
root = sys.argv[1]
doc = os.path.join(root, 'docs', 'architecture.md')
faults = []


def read_table():
    """{room: (side, allowed)} from the rows between the two markers."""
    text = open(doc, encoding='utf-8').read()
    m = re.search(r'<!-- rooms -->(.*?)<!-- end of rooms -->', text, re.S)
    if not m:
        sys.exit(f'check_rooms: {doc} has no table between <!-- rooms --> and <!-- end of rooms -->')
    rooms = {}
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) < 4 or not cells[0].startswith('`'):
            continue
        room = cells[0].strip('`').rstrip('/')
        allowed = {a.rstrip('/') for a in re.findall(r'`([^`]+)`', cells[-1])}
        rooms[room] = (cells[1], allowed)
    return rooms


def tracked_files():
    """The files git tracks below root, or None outside a git checkout."""
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return [os.path.join(root, f) for f in out.stdout.decode('utf-8', 'replace').split('\0') if f]


def rooms_in_tree():
    """{top folder: [source files]} for every folder below root that holds sources:
    the tracked files in a git checkout (a build folder anywhere stays out), else
    every file but those of build/."""
    found = {}
    tracked = tracked_files()
    if tracked is not None:
        for path in tracked:
            parts = os.path.relpath(path, root).split(os.sep)
            if len(parts) > 1 and path.endswith(SOURCES) and os.path.isfile(path):
                found.setdefault(parts[0], []).append(path)
        return found
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith('.') or top == 'build' or not os.path.isdir(path):
            continue
        for folder, dirs, files in os.walk(path):
            dirs[:] = [d for d in dirs if not d.startswith('.')]
            for f in files:
                if f.endswith(SOURCES):
                    found.setdefault(top, []).append(os.path.join(folder, f))
    return found


table = read_table()
tree = rooms_in_tree()
for room in sorted(set(tree) - set(table)):
    faults.append(f'{room}/ holds sources but has no row in docs/architecture.md')
for room in sorted(set(table) - set(tree)):
    faults.append(f'docs/architecture.md has a row for {room}/, which holds no sources')
for room, (side, allowed) in sorted(table.items()):
    if side == 'plug-in':
        for a in sorted(allowed):
            if a in table and table[a][0] != 'plug-in':
                faults.append(f'{room}/ is a plug-in room but its row allows {a}/ of the host side')

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
for room, files in sorted(tree.items()):
    if room not in table:
        continue
    allowed = table[room][1] | {room}
    for path in sorted(files):
        with open(path, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = include.match(line)
                if not m:
                    continue
                name = m.group(1)
                where = f'{os.path.relpath(path, root)}:{number}'
                if '/' not in name:
                    faults.append(f'{where}: #include "{name}" does not name its folder')
                elif '*' not in allowed and name.split('/')[0] not in allowed:
                    faults.append(f'{where}: {room}/ may not include "{name}"')

for fault in faults:
    print('check_rooms: ' + fault)
if faults:
    sys.exit(1)
print(f'check_rooms: {sum(len(f) for f in tree.values())} files in {len(tree)} rooms keep the include rules')
