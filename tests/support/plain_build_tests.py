#!/usr/bin/env python3
"""Finds the tests whose checks only a build without a sanitizer can make.

    plain_build_tests.py <output.cmake> <test source>...

A test names korvane::test::plain_build() or resident_kib_trimmed() (-1 under
a sanitizer) in its body when it skips a check, or all of itself, under a
sanitizer: a sanitizer's heap keeps what is freed aside and grows every
block, so what memory is given back or how much is taken is measured on the
game's own heap only. Writes a CMake file setting plain_build_tests to one
regular expression per such test, matched against the discovered CTest names
("suite.name", "prefix/suite.name/index" for a parameterised test).
"""

import re
import sys

TEST = re.compile(r"^\s*TEST(_F|_P)?\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)", re.M)
MARKER = re.compile(r"\b(plain_build|resident_kib_trimmed)\s*\(")


def found_in(path):
    """The regular expressions of the tests of @a path that hold a marker."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    starts = [(m.start(), m.group(1), m.group(2), m.group(3)) for m in TEST.finditer(text)]
    found = []
    for marker in MARKER.finditer(text):
        enclosing = [s for s in starts if s[0] < marker.start()]
        if not enclosing:
            # A helper above the first test: the tests calling it must name the marker themselves.
            continue
        _, kind, suite, name = enclosing[-1]
        if kind == "_P":
            pattern = r"^([^/]+/)?%s\.%s/" % (suite, name)
        else:
            pattern = r"^%s\.%s$" % (suite, name)
        if pattern not in found:
            found.append(pattern)
    return found


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    patterns = []
    for path in sys.argv[2:]:
        patterns.extend(found_in(path))
    text = "set(plain_build_tests\n%s)\n" % "".join('  "%s"\n' % p.replace("\\", "\\\\") for p in patterns)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
