#!/usr/bin/env python3
"""No function of the C++ sources outside tests/ runs to 100 lines or more.

A function's length is counted as clang-tidy's readability-function-size
counts it: the lines of its body between the braces, blank lines and
comments included. The sources are the .h and .cpp files git tracks (every
such file below the folder outside a git checkout, build folders left out).
Usage: check_function_lengths.py SOURCE_DIR [--list N]
       check_function_lengths.py --self-test
"""
import os
import re
import subprocess
import sys

MOST = 99
SOURCES = ('.h', '.hpp', '.cpp', '.cc')


def blanked(text):
    """The text with comments, the insides of string and character literals
    and preprocessor lines made blanks, every newline kept, so that only
    code's own braces and parentheses are left."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == '#':
            # A directive and its continued lines.
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append(' \n')
                    i += 2
                    continue
                out.append(' ')
                i += 1
            continue
        if c == '/' and text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
            continue
        if c == '/' and text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
            continue
        m = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(').match(text, i) if c in 'uULR' else None
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            end = text.find(')' + m.group(1) + '"', m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:end]))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A digit separator (1'000) is not a character literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + (c if j < n else ''))
            i = j + 1
            continue
        out.append(c)
        line_start = c == '\n' or (line_start and c in ' \t')
        i += 1
    return ''.join(out)


# What may stand between a function's parameter list and its body.
AFTER_PARAMS = re.compile(
    r'\)\s*(?:const\b|volatile\b|noexcept\b(?:\s*\([^()]*\))?|override\b|final\b|&&|&|->\s*[\w:<>,\s*&]+|\s)*$')
# A constructor's member initializers, up to the body.
INITIALIZERS = re.compile(r'\)\s*(?:noexcept\b\s*)?:(?!:)')
NAME = re.compile(r'((?:[~\w]+::)*(?:operator\s*(?:\(\)|[^\w\s(]+)|~?\w+))\s*\([^()]*(?:\([^()]*\)[^()]*)*\)[^()]*$')


def kind_of(head):
    """What a brace opened after `head` at namespace or class scope opens."""
    h = head.strip()
    if re.match(r'^(?:inline\s+)?namespace\b', h) or re.fullmatch(r'extern\s*""', h):
        return 'namespace'
    if AFTER_PARAMS.search(h) or INITIALIZERS.search(h):
        return 'function'
    if re.search(r'\b(?:enum)\b', h) or h.endswith('='):
        return 'other'
    if re.search(r'\b(?:class|struct|union)\b', h):
        return 'class'
    return 'other'


def functions(text):
    """(name, first line, body lines) of every function defined at
    namespace or class scope; lambdas and local classes count as part of
    the function around them."""
    code = blanked(text)
    found = []
    scopes = [('namespace', 0, '')]
    head = []
    line = 1
    for i, c in enumerate(code):
        if c == '\n':
            line += 1
        kind = scopes[-1][0]
        inside = kind in ('function', 'block')
        if c == '{':
            h = ''.join(head)
            if inside:
                scopes.append(('block', line, ''))
            elif INITIALIZERS.search(h) and re.search(r'[\w>]\s*$', h) and not AFTER_PARAMS.search(h):
                # A member initializer in braces: a_{x}.
                scopes.append(('initializer', line, h))
            else:
                k = kind_of(h)
                name = ''
                if k == 'function':
                    m = NAME.search(INITIALIZERS.split(h)[0] + ')' if INITIALIZERS.search(h) else h)
                    name = m.group(1) if m else '?'
                scopes.append((k, line, name))
            if not inside:
                head = []
            continue
        if c == '}':
            if len(scopes) == 1:
                raise ValueError(f'line {line}: a brace closes that none opened')
            k, first, name = scopes.pop()
            if k == 'function':
                found.append((name, first, line - first))
            if k == 'initializer':
                head = list(name + '{}')
            elif not scopes[-1][0] in ('function', 'block'):
                head = []
            continue
        if inside:
            continue
        if c == ';':
            head = []
        elif c == ':' and re.fullmatch(r'\s*(?:public|private|protected)\s*', ''.join(head)):
            head = []
        else:
            head.append(c)
    if len(scopes) != 1:
        raise ValueError(f'the brace opened at line {scopes[-1][1]} does not close')
    return found


def tracked(root):
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], capture_output=True, check=True)
        return [f for f in out.stdout.decode('utf-8', 'replace').split('\0') if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith('.') and d != 'build']
            files += [os.path.relpath(os.path.join(top, f), root) for f in names]
        return files


def self_test():
    """The reading of functions on the forms that could mislead it."""
    body = lambda n: '\n' * n
    cases = [
        # (text, [(name, lines)])
        ('int f()\n{' + body(99) + '}\n', [('f', 99)]),
        ('int f() {' + body(100) + '}', [('f', 100)]),
        ('namespace a {\nnamespace {\nvoid g(int x) const noexcept {\n}\n}\n}', [('g', 1)]),
        ('struct s : b {\n  s() : x_{1}, y_(2) {\n\n}\n  int x_{0};\n};', [('s', 2)]),
        ('const char *t = "{"; char c = \'}\'; // {\n/* } */ int h() { return 0; }', [('h', 0)]),
        ('auto r = R"x(})x";\nint k() {\n  if (1) { [] { }; }\n}', [('k', 2)]),
        ('enum class e { a, b };\nint v[] = {1, 2};\nextern "C" {\nint w() { return 1; }\n}', [('w', 0)]),
        ('#define M(x) { x }\nauto m() -> int {\n}\nint n = 1\'000;\nvoid o() {}', [('m', 1), ('o', 0)]),
        ('bool operator==(const a &x, const a &y) {\n}', [('operator==', 1)]),
    ]
    bad = 0
    for text, want in cases:
        got = [(name, lines) for name, _, lines in functions(text)]
        if got != want:
            print(f'self-test: {text!r}: {got}, not {want}')
            bad += 1
    for text in ('int f() {', 'int f() {}}'):
        try:
            functions(text)
            print(f'self-test: {text!r} read without an error')
            bad += 1
        except ValueError:
            pass
    sys.exit(1 if bad else 0)


def main():
    if sys.argv[1:] == ['--self-test']:
        self_test()
    root = sys.argv[1]
    listing = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--list' else 0
    rows = []
    for rel in sorted(tracked(root)):
        if not rel.endswith(SOURCES) or rel.split('/')[0] == 'tests':
            continue
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            try:
                found = functions(f.read())
            except ValueError as e:
                sys.exit(f'check_function_lengths: {rel}: {e}')
        rows += [(lines, rel, first, name) for name, first, lines in found]
    rows.sort(reverse=True)
    for lines, rel, first, name in rows[:listing]:
        print(f'{lines:5} {rel}:{first} {name}')
    long = [r for r in rows if r[0] > MOST]
    for lines, rel, first, name in long:
        print(f'{rel}:{first}: {name} is {lines} lines long (at most {MOST}): split it by what it does')
    if not rows:
        sys.exit('check_function_lengths: no function found; is the folder right?')
    sys.exit(1 if long else 0)


if __name__ == '__main__':
    main()
