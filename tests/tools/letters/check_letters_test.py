#!/usr/bin/python3
"""tools/check-letters on a two-language table against fonts with and without Hangul."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "check-letters")
TABLE = os.path.join(HERE, "language.csv")
# Debian's DejaVu (fonts-dejavu-core) has no Hangul; Nanum (fonts-nanum) has it.
LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
HANGUL = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"


def check(*args):
    run = subprocess.run([sys.executable, "-B", TOOL, "--language", TABLE] + list(args), capture_output=True,
                         text=True)
    return run.returncode, run.stdout, run.stderr


class CheckLettersTest(unittest.TestCase):
    def test_a_letter_the_font_lacks_is_named_with_its_language_and_key(self):
        code, out, _ = check("--font", LATIN)
        self.assertEqual(code, 1)
        self.assertIn("korean DejaVuSans-Bold.ttf: '플' U+D50C in play", out)
        self.assertNotIn("english", out)
        self.assertEqual(check("--font", HANGUL)[0], 0)

    def test_a_language_is_drawn_with_the_font_of_its_own_folder_where_there_is_one(self):
        with tempfile.TemporaryDirectory() as fonts:
            shutil.copy(LATIN, os.path.join(fonts, "BMDOHYEON.ttf"))
            # The story messages' pixel font draws no Korean: the Latin font does for it.
            shutil.copy(LATIN, os.path.join(fonts, "visitor1.ttf"))
            self.assertEqual(check("--fonts", fonts)[0], 1)
            os.mkdir(os.path.join(fonts, "korean"))
            shutil.copy(HANGUL, os.path.join(fonts, "korean", "BMDOHYEON.ttf"))
            self.assertEqual(check("--fonts", fonts), (0, "", ""))

    def test_a_file_that_is_no_font_is_refused(self):
        code, _, err = check("--font", TABLE)
        self.assertEqual(code, 2)
        self.assertIn("not a font", err)


if __name__ == "__main__":
    unittest.main()
