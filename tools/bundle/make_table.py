#!/usr/bin/python3
"""Writes a comma-separated table of the bundle from its source, with CR LF row ends.

    make_table.py [--language] SOURCE.csv OUT.csv

The game's readers cut rows at CR LF and cells at every comma, and know nothing of quoting
beyond a pair of double quotes; so a source may hold no double quote, every row must have as
many cells as the header, and no cell may start or end with a blank. With --language the
table is the language table: its header is the key column and the nine language columns, and
a text may hold at most one "\\n" (the reader turns only the first into a line break).
"""

import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, write_bytes

LANGUAGE_COLUMNS = ["english", "french", "german", "spanish", "russian", "korean", "japanese", "pt", "turkish"]


def main():
    args = sys.argv[1:]
    language = bool(args) and args[0] == "--language"
    if language:
        args = args[1:]
    if len(args) != 2:
        fail("usage: make_table.py [--language] SOURCE.csv OUT.csv")
    source, out = args
    text = open(source, encoding="utf-8").read()
    rows = [r[:-1] if r.endswith("\r") else r for r in text.split("\n")]
    while rows and rows[-1] == "":
        rows.pop()
    if not rows:
        fail("%s: empty table" % source)
    header = rows[0].split(",")
    if language and header[1:] != LANGUAGE_COLUMNS:
        fail("%s: the header must be a key column then %s" % (source, ",".join(LANGUAGE_COLUMNS)))
    keys = {}
    for number, row in enumerate(rows, 1):
        where = "%s:%d" % (source, number)
        if '"' in row or "`" in row:
            fail("%s: no double quotes or backticks in a table" % where)
        cells = row.split(",")
        if len(cells) != len(header):
            fail("%s: %d cells, the header has %d" % (where, len(cells), len(header)))
        if any(c != c.strip() for c in cells):
            fail("%s: a cell starts or ends with a blank" % where)
        if number > 1:
            if not cells[0]:
                fail("%s: empty row key" % where)
            if cells[0] in keys:
                fail("%s: key '%s' is already a row at line %d" % (where, cells[0], keys[cells[0]]))
            keys[cells[0]] = number
            if language and any(c.count("\\n") > 1 for c in cells[1:]):
                fail("%s: a text holds more than one \\n" % where)
            if language and any(not c for c in cells[1:]):
                fail("%s: a text is missing" % where)
    write_bytes(out, ("\r\n".join(rows) + "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
