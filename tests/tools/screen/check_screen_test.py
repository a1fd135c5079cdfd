#!/usr/bin/python3
"""tools/check-screen on one small dump per finding kind, a clean screen and the allow file."""

import fnmatch
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "check-screen")
# Each fixture shows one fault, found as this kind.
SHOWN = {"text-past-holder": "text-past-holder", "text-past-screen": "text-past-screen", "text-overlap": "text-overlap",
         "text-covered": "text-covered", "text-cut": "text-cut", "control-covered": "control-covered",
         "control-overlap": "control-overlap", "under-modal": "under-modal", "past-panel": "past-panel",
         "empty-button": "empty-button", "empty-entry": "empty-entry", "empty-page": "empty-page",
         "missing-number": "missing-number", "flat-picture": "flat-picture", "flat-drawing": "flat-picture",
         "raw-key": "raw-key", "placeholder": "placeholder", "missing-glyph": "missing-glyph", "over-cap": "over-cap",
         "text-lost": "text-lost", "text-lone-end": "text-lone-end"}
# Each "ok-" fixture is what a kind must let pass: the design beside the fault it looks for.
PASSING = ["text-cut", "control-covered", "control-overlap", "past-panel", "placeholder", "over-cap", "empty-page", "missing-number",
           "flat-drawing", "flat-picture", "text-lost", "text-lone-end"]


def check(*args):
    run = subprocess.run([sys.executable, "-B", TOOL, "--language", os.path.join(HERE, "language.csv")] + list(args),
                         capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def dump(name):
    return os.path.join(HERE, "dumps", name + ".json")


class CheckScreenTest(unittest.TestCase):
    def test_each_fault_is_found_as_its_own_kind(self):
        for fixture, kind in SHOWN.items():
            with self.subTest(fixture=fixture):
                code, out, err = check(dump(fixture))
                self.assertEqual(code, 1, err)
                kinds = {line.split(": ", 1)[1].split()[0] for line in out.splitlines()}
                self.assertEqual(kinds, {kind}, out)

    def test_the_design_beside_each_fault_passes(self):
        for fixture in PASSING:
            with self.subTest(fixture=fixture):
                self.assertEqual(check(dump("ok-" + fixture)), (0, "", ""))

    def test_each_fault_a_player_meets_on_todays_screens_is_found(self):
        with open(os.path.join(HERE, "real", "faults.txt"), encoding="utf-8") as f:
            faults = [line.split(" -- ")[0].split() for line in f if line.strip() and not line.startswith("#")]
        self.assertTrue(faults)
        for name, kind, pattern in faults:
            with self.subTest(fault=name + " " + kind):
                code, out, err = check(os.path.join(HERE, "real", name + ".json"))
                self.assertEqual(code, 1, err)
                # "KIND PATH [& PATH] [BOX] ...": the kind, and the paths before the box.
                found = []
                for line in out.splitlines():
                    words = line.split(": ", 1)[1].split(" [", 1)[0].split()
                    found.append((words[0], words[1::2]))
                self.assertTrue(any(k == kind and any(fnmatch.fnmatchcase(p, pattern) for p in paths)
                                    for k, paths in found), out)

    def test_the_usage_names_every_kind(self):
        with open(TOOL, encoding="utf-8") as f:
            usage = f.read().split('"""')[1]
        for kind in set(SHOWN.values()):
            self.assertRegex(usage, r"\n    %s  " % kind)

    def test_a_popup_over_its_page_is_clean(self):
        self.assertEqual(check(dump("clean")), (0, "", ""))

    def test_the_allow_file_lets_a_reviewed_finding_pass(self):
        with tempfile.NamedTemporaryFile("w", suffix=".allow") as allow:
            allow.write("## intended\ntext-overlap /page/text1 in text-overlap.json -- the badge sits on the name\n")
            allow.flush()
            self.assertEqual(check("--allow", allow.name, dump("text-overlap"))[0], 0)
            # Another dump, or another kind, is still reported.
            self.assertEqual(check("--allow", allow.name, dump("text-covered"))[0], 1)

    def test_an_allowed_finding_needs_its_reason(self):
        with tempfile.NamedTemporaryFile("w", suffix=".allow") as allow:
            allow.write("text-overlap /page/text1\n")
            allow.flush()
            code, _, err = check("--allow", allow.name, dump("text-overlap"))
            self.assertEqual(code, 2)
            self.assertIn(":1:", err)

    def test_a_folder_stands_for_its_dumps_and_other_json_is_passed_over(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "settings.json"), "w") as f:
                f.write('{"music": true}\n')
            self.assertEqual(check(folder)[0], 0)
            with open(dump("flat-picture")) as source, open(os.path.join(folder, "01-page.json"), "w") as f:
                f.write(source.read())
            self.assertEqual(check(folder)[0], 1)
            self.assertEqual(check("--since", str(os.path.getmtime(os.path.join(folder, "01-page.json")) + 10), folder)[0], 0)

    def test_at_rest_the_places_of_moving_nodes_are_not_judged(self):
        """A bar sliding in, or what it holds, may cross another on its way: --at-rest (the
        monkey's dumps, taken at any moment) judges places once at rest; the other kinds stay."""
        for fixture in ("text-overlap", "text-covered", "control-covered", "past-panel", "raw-key"):
            with self.subTest(fixture=fixture), open(dump(fixture)) as f:
                shown = json.load(f)
            for node in shown["nodes"]:
                if node.get("parent", -1) not in [n["id"] for n in shown["nodes"]]:
                    node["moving"] = True
            with tempfile.NamedTemporaryFile("w", suffix=".json") as moving:
                json.dump(shown, moving)
                moving.flush()
                self.assertEqual(check(moving.name)[0], 1, fixture)
                self.assertEqual(check("--at-rest", moving.name)[0], 1 if fixture == "raw-key" else 0, fixture)
                self.assertEqual(check("--at-rest", dump(fixture))[0], 1, fixture)

    def test_a_dump_without_nodes_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json") as old:
            old.write('{"frame": 1, "texts": [], "buttons": []}\n')
            old.flush()
            self.assertEqual(check(old.name)[0], 2)


if __name__ == "__main__":
    unittest.main()
