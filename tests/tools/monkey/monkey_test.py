#!/usr/bin/python3
"""tools/monkey's reading of a run: the known-faults file, the log, the screen check's lines and
the script it cuts from a recording for a finding."""

import argparse
import os
import shutil
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "monkey")
# The tool is a script without a .py name: read as a module of its own.
monkey = types.ModuleType("monkey")
monkey.__file__ = TOOL
with open(TOOL) as source:
    exec(compile(source.read(), TOOL, "exec"), monkey.__dict__)

RECORDING = """# skirmora --record: design size 2368x1334 (2372x1334 on this screen), screen 592x333
# monkey 7; replayed with --size 592x333 --draw-every 8 --monkey 7 --input THIS-FILE
16 dump monkey-000016.json
16 tap 100 200
40 dump monkey-000040.json
40 key Escape
# monkey: frame 56: back-closes-more Title/heroPage/shopLayer: one back key closed 2 layers: a, b
64 dump monkey-000064.json
64 down 1 5 5
65 up 1 5 5
# monkey: frame 90: dead-end Title/namePopup: 12 taps
96 dump monkey-000096.json
96 tap 7 7
120 quit
"""


class KnownTest(unittest.TestCase):
    def known(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".known", delete=False) as f:
            f.write(text)
        self.addCleanup(os.remove, f.name)
        return monkey.Known(f.name)

    def test_an_entry_matches_its_kind_and_a_place_or_words_of_the_finding(self):
        known = self.known("# about\n\n## faults still to mend\n"
                           "back-closes-more Title/heroPage/* -- the hero page's popups (#73)\n"
                           "text-overlap *lblInstanceMessage* -- two toasts at once\n")
        self.assertEqual(known.reason("back-closes-more", "Title/heroPage/shopLayer"), "the hero page's popups (#73)")
        self.assertIsNone(known.reason("back-no-home", "Title/heroPage/shopLayer"))
        self.assertIsNone(known.reason("back-closes-more", "Title/eventPopup/monthly"))
        self.assertIsNotNone(known.reason("text-overlap", "Title/namePopup/btnOk/lbl",
                                          "/Scene#0/Title#1/namePopup/btnOk/lbl & /Scene#0/Title#1/lblInstanceMessage"))

    def test_an_entry_without_its_reason_is_refused_with_its_line(self):
        with self.assertRaisesRegex(ValueError, r":2: want"):
            self.known("## faults\ndead-end Title/namePopup\n")


class ReadingTest(unittest.TestCase):
    def test_the_log_gives_the_monkeys_findings_sanitizer_reports_and_the_games_own_errors(self):
        log = "\n".join([
            "init done",
            "monkey: frame 3175: dead-end Title/namePopup: 49 taps over 51 s",
            "/src/game/x.cpp:10:5: runtime error: signed integer overflow",
            "TMX: map file 'stage24.tmx' not found",
            "TMX: map file 'stage25.tmx' not found",
            # The run's own conditions: the server down, no sound device.
            "Title: the server did not answer (code -1): Failed to connect to 127.0.0.1 port 9",
            "AudioEngine: no audio device could be opened; sound is off",
        ])
        found = [(f.kind, f.where, f.frame) for f in monkey.monkey_findings(log) + monkey.log_findings(log, 4000)]
        self.assertEqual(found, [
            ("dead-end", "Title/namePopup", 3175),
            ("sanitizer", "/src/game/x.cpp:10:5: runtime error: signed integer overflow", 4000),
            ("logged-error", "TMX: map file 'stageN.tmx' not found", 4000),
            ("logged-error", "TMX: map file 'stageN.tmx' not found", 4000),
        ])
        self.assertEqual(len(monkey.first_of_each(monkey.log_findings(log, 4000))), 2)

    def test_a_screen_finding_is_placed_at_its_dumps_frame_by_its_plain_path(self):
        line = ("/tmp/run/monkey-000127.json: text-overlap /Scene#0/Title#1/namePopup/btnRandom/lbl & "
                "/Scene#0/Title#1/lblInstanceMessage [1084 274 1288 340] overlaps [1026 231 1346 289] 'Random'")
        (finding,) = monkey.screen_findings(line + "\nnot a finding\n")
        self.assertEqual((finding.kind, finding.where, finding.frame),
                         ("text-overlap", "Title/namePopup/btnRandom/lbl", 127))
        self.assertIn("lblInstanceMessage", finding.what)

    def test_what_a_panel_hides_is_one_finding_told_by_the_panel(self):
        lines = "\n".join("/tmp/run/monkey-000%d.json: control-covered /Scene#0/BattleHud#3/trainLayer/%s & "
                          "/Scene#0/BattleHud#3/trainLayer/imgBackground [0 0 9 9] is hidden by "
                          "/Scene#0/BattleHud#3/trainLayer/imgBackground [0 221 2368 1555]" % (frame, button)
                          for frame, button in ((400, "btnClose"), (420, "btnTab0")))
        found = monkey.first_of_each(monkey.screen_findings(lines))
        self.assertEqual([(f.kind, f.where, f.frame) for f in found],
                         [("control-covered", "BattleHud/trainLayer/imgBackground", 400)])

    def test_a_run_that_hangs_crashes_or_quits_before_its_frames_is_a_finding(self):
        ends = [
            # code, hung, last look, frames: the finding's kind, or None
            (0, False, 4677, 4700, None),
            (0, True, 900, 4700, "hang"),
            (-11, False, 900, 4700, "crash"),
            (3, False, 4677, 4700, "crash"),
            (0, False, 3086, 9000, "ended-early"),
        ]
        for code, hung, last, frames, kind in ends:
            found = monkey.end_findings(code, hung, last, frames)
            self.assertEqual([f.kind for f in found], [kind] if kind else [], (code, hung, last, frames))
            self.assertTrue(all(f.frame == last for f in found))

    def test_the_first_finding_of_a_kind_and_place_is_kept(self):
        findings = [monkey.Finding("stall", "Title", 900, "later"), monkey.Finding("stall", "Title", 300, "first"),
                    monkey.Finding("stall", "Intro", 600, "other")]
        self.assertEqual([f.what for f in monkey.first_of_each(findings)], ["first", "other"])


class PlayTest(unittest.TestCase):
    def test_a_program_named_from_the_callers_folder_runs_inside_the_runs_folder(self):
        here = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, here, ignore_errors=True)
        os.makedirs(os.path.join(here, "build", "local-server"))
        program = os.path.join(here, "build", "skirmora")
        with open(program, "w") as f:
            f.write("#!/bin/sh\necho \"$PWD $*\" >&2\n")
        os.chmod(program, 0o755)
        args = argparse.Namespace(program="build/skirmora", server=None, size="592x333", language="en",
                                  offline=True, draw_every=8, stage=None)
        old = os.getcwd()
        os.chdir(here)
        self.addCleanup(os.chdir, old)
        setting = monkey.Setting(args)
        self.assertEqual(setting.server, os.path.join(here, "build", "local-server", "skirmora-server"))
        folder = os.path.join(here, "runs", "seed1")
        code, log, hung = setting.play(folder, ["--monkey", "1"], 10)
        self.assertEqual((code, hung), (0, False), log)
        self.assertIn(os.path.realpath(folder), os.path.realpath(log.split()[0]))
        self.assertIn("--monkey 1", log)


class ScriptTest(unittest.TestCase):
    def test_a_finding_s_script_ends_at_its_look_with_a_screenshot(self):
        cut = monkey.cut_script(RECORDING, 64, {64})
        self.assertEqual(cut.splitlines()[2:], [
            "16 dump monkey-000016.json",
            "16 tap 100 200",
            "40 dump monkey-000040.json",
            "40 key Escape",
            "# monkey: frame 56: back-closes-more Title/heroPage/shopLayer: one back key closed 2 layers: a, b",
            "64 dump monkey-000064.json",
            "64 screenshot monkey-000064.png",
            "65 quit",
        ])
        self.assertEqual(monkey.seed_of(cut), "7")

    def test_a_whole_run_keeps_every_line_and_its_quit(self):
        whole = monkey.cut_script(RECORDING, None, {16, 96})
        self.assertIn("16 dump monkey-000016.json\n16 screenshot monkey-000016.png\n16 tap", whole)
        self.assertIn("96 screenshot monkey-000096.png\n96 tap 7 7\n120 quit\n", whole)
        self.assertEqual(monkey.last_frame(whole), 120)


class RotationTest(unittest.TestCase):
    def test_a_commit_picks_one_run_and_another_commit_or_no_commit_another(self):
        picks = {}
        with tempfile.TemporaryDirectory() as folder:
            saved = monkey.ROOT
            try:
                # Two commits of a repository of its own, and a folder that is none (the date picks).
                run = lambda *args: monkey.subprocess.run(["git", "-C", folder] + list(args), check=True,
                                                          capture_output=True)
                run("init", "-q")
                for message in ("one", "two"):
                    run("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", message)
                    monkey.ROOT = folder
                    picks[message] = monkey.rotation()
                    self.assertEqual(monkey.rotation(), picks[message], "the same commit, the same run")
                shutil.rmtree(os.path.join(folder, ".git"))
                monkey.ROOT = folder
                picks["date"] = monkey.rotation()
            finally:
                monkey.ROOT = saved
        for seed, size, language, source in picks.values():
            self.assertGreaterEqual(int(seed), 1000)
            self.assertIn(size, monkey.ROTATED_SIZES)
            self.assertIn(language, monkey.ROTATED_LANGUAGES)
        self.assertTrue(picks["one"][3].startswith("commit "))
        self.assertTrue(picks["date"][3].startswith("date "))
        self.assertNotEqual(picks["one"][:3], picks["two"][:3])


if __name__ == "__main__":
    unittest.main()
