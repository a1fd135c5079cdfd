#!/usr/bin/python3
"""tools/check-screen on one small dump per finding kind, a clean screen and the allow file."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "check-screen")
KINDS = ["text-past-holder", "text-past-screen", "text-overlap", "text-covered", "control-covered",
         "under-modal", "empty-button", "empty-entry", "flat-picture", "raw-key"]


def check(*args):
    run = subprocess.run([sys.executable, "-B", TOOL, "--language", os.path.join(HERE, "language.csv")] + list(args),
                         capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def dump(name):
    return os.path.join(HERE, "dumps", name + ".json")


class CheckScreenTest(unittest.TestCase):
    def test_each_fault_is_found_as_its_own_kind(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                code, out, err = check(dump(kind))
                self.assertEqual(code, 1, err)
                kinds = {line.split(": ", 1)[1].split()[0] for line in out.splitlines()}
                self.assertEqual(kinds, {kind}, out)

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

    def test_a_dump_without_nodes_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json") as old:
            old.write('{"frame": 1, "texts": [], "buttons": []}\n')
            old.flush()
            self.assertEqual(check(old.name)[0], 2)


if __name__ == "__main__":
    unittest.main()
