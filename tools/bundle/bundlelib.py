"""Helpers shared by the bundle tools: source-line parsing, property lists, file output."""

import os
import re
import sys
from xml.sax.saxutils import escape


def fail(message):
    sys.stderr.write("bundle: %s\n" % message)
    sys.exit(1)


def read_lines(path):
    """Yields (line number, words) of a source file; '#' starts a comment, blank lines are skipped."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if line:
                yield number, line.split()


def parse_options(words, where):
    """key=value words into a dict; a word without '=' is a flag set to '1'."""
    options = {}
    for word in words:
        key, sep, value = word.partition("=")
        options[key] = value if sep else "1"
    return options


def parse_size(text, where):
    m = re.fullmatch(r"(\d+)x(\d+)", text)
    if not m:
        fail("%s: '%s' is not a size WxH" % (where, text))
    return int(m.group(1)), int(m.group(2))


def parse_color(text, where):
    text = text.lstrip("#")
    if not re.fullmatch(r"[0-9a-fA-F]{6}([0-9a-fA-F]{2})?", text):
        fail("%s: '%s' is not a colour RRGGBB[AA]" % (where, text))
    values = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    return tuple(values) if len(values) == 4 else tuple(values) + (255,)


def ensure_dir(path):
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)


def write_bytes(path, data):
    """Writes only when the bytes differ, so a rebuild leaves unchanged outputs untouched
    (the build tracks each step by a stamp file of its own)."""
    ensure_dir(path)
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def write_text(path, text, newline="\n"):
    write_bytes(path, text.replace("\n", newline).encode("utf-8"))


def save_png(image, path):
    import io
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=False, compress_level=9)
    write_bytes(path, out.getvalue())


def plist_value(value, indent):
    pad = "\t" * indent
    if isinstance(value, bool):
        return pad + ("<true/>" if value else "<false/>")
    if isinstance(value, int):
        return pad + "<integer>%d</integer>" % value
    if isinstance(value, float):
        return pad + "<real>%s</real>" % repr(value)
    if isinstance(value, str):
        return pad + "<string>%s</string>" % escape(value)
    if isinstance(value, (list, tuple)):
        if not value:
            return pad + "<array/>"
        return "\n".join([pad + "<array>"] + [plist_value(v, indent + 1) for v in value] + [pad + "</array>"])
    if isinstance(value, dict):
        lines = [pad + "<dict>"]
        for key, item in value.items():
            lines.append(pad + "\t<key>%s</key>" % escape(key))
            lines.append(plist_value(item, indent + 1))
        lines.append(pad + "</dict>")
        return "\n".join(lines)
    raise TypeError(type(value))


def plist_text(root):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n' + plist_value(root, 0) + "\n</plist>\n")
