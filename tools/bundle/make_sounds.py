#!/usr/bin/python3
"""Synthesises the sounds of a sound list with sox.

    make_sounds.py LIST OUT_DIR [NAME...]

See the list's header for its two kinds of line. With names given, only those are made.
sox runs with an argument vector (no shell); the effects come from the list, a file of the
repository. A sound whose bytes do not change is not rewritten.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bundlelib import fail, parse_options, read_lines, write_bytes

RATE = "22050"


def sox(args, where):
    result = subprocess.run(["sox"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        fail("%s: sox failed: %s" % (where, result.stderr.decode("utf-8", "replace").strip()))


def note_file(folder, index, note, seconds, wave, where):
    path = os.path.join(folder, "n%03d.wav" % index)
    if note == "r":
        sox(["-n", "-r", RATE, "-c", "1", path, "trim", "0", "%.4f" % seconds], where)
    else:
        sox(["-n", "-r", RATE, "-c", "1", path, "synth", "%.4f" % seconds, wave, "%" + note_offset(note, where),
             "fade", "0.005", "%.4f" % seconds, "%.4f" % (seconds * 0.3)], where)
    return path


NOTES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_offset(note, where):
    """Semitones from A4, the form sox's synth takes after '%'."""
    try:
        pitch = NOTES[note[0].upper()]
        rest = note[1:]
        if rest.startswith("#"):
            pitch, rest = pitch + 1, rest[1:]
        elif rest.startswith("b"):
            pitch, rest = pitch - 1, rest[1:]
        octave = int(rest)
    except (KeyError, ValueError, IndexError):
        fail("%s: '%s' is not a note" % (where, note))
    return str(octave * 12 + pitch - (4 * 12 + 9))


def melody(out_path, options, where):
    beat = 60.0 / float(options.get("tempo", "120"))
    wave = options.get("wave", "pluck")
    notes = [n for n in options.get("notes", "").split(",") if n]
    bass = [n for n in options.get("bass", "").split(",") if n]
    repeat = int(options.get("repeat", "1"))
    if not notes:
        fail("%s: a melody needs notes=" % where)
    with tempfile.TemporaryDirectory() as folder:
        lead = [note_file(folder, i, n, beat, wave, where) for i, n in enumerate(notes * repeat)]
        lead_path = os.path.join(folder, "lead.wav")
        sox(lead + [lead_path], where)
        mix = lead_path
        if bass:
            low = [note_file(folder, 500 + i, n, beat * 2, "sine", where) for i, n in enumerate(bass * repeat)]
            bass_path = os.path.join(folder, "bass.wav")
            sox(low + [bass_path], where)
            mix = os.path.join(folder, "mix.wav")
            sox(["-m", lead_path, bass_path, mix], where)
        sox([mix, "-r", RATE, "-c", "1", out_path, "gain", options.get("gain", "0")], where)


def main():
    if len(sys.argv) < 3:
        fail("usage: make_sounds.py LIST OUT_DIR [NAME...]")
    list_path, out_dir, only = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for number, words in read_lines(list_path):
            where = "%s:%d" % (list_path, number)
            if len(words) < 2 or os.path.splitext(words[0])[1] not in (".wav", ".mp3"):
                fail("%s: want NAME.wav|NAME.mp3 sox|melody ..." % where)
            name, kind = words[0], words[1]
            if only and name not in only:
                continue
            made = os.path.join(scratch, name)
            if kind == "sox":
                sox(["-n", "-r", RATE, "-c", "1", made] + words[2:], where)
            elif kind == "melody":
                melody(made, parse_options(words[2:], where), where)
            else:
                fail("%s: unknown kind '%s'" % (where, kind))
            with open(made, "rb") as f:
                write_bytes(os.path.join(out_dir, name), f.read())


if __name__ == "__main__":
    main()
