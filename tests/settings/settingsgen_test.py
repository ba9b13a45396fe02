"""Tests of the settings catalogue generator (src/tools/settingsgen/settingsgen.py)."""

import importlib.util
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

ROOT = os.environ.get("TESVORA_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
SPEC = importlib.util.spec_from_file_location(
    "settingsgen", os.path.join(ROOT, "src", "tools", "settingsgen", "settingsgen.py"))
settingsgen = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(settingsgen)

PAGES = 'tpnFirst "First"\ntpnSecond "Second & more"\n'
GOOD = """# comment
hsAlpha   tpnFirst  skBoolean given    PH     -           "1"
hsBeta    tpnSecond skString  given    secret "Key Beta"  "\\Export"
haGamma   tpnSecond skString  default-given - -           tr"Guest Type"
hsDelta   tpnFirst  skString  default-given - -           computed:ProgramFiles"\\Sub\\Dir"
hsEpsilon tpnFirst  skString  inferred -      "Gamma"     ""
shares hsEpsilon haGamma
"""


class GeneratorTest(unittest.TestCase):
    def run_generator(self, settings, pages=PAGES):
        with tempfile.TemporaryDirectory() as folder:
            pages_path = os.path.join(folder, "pages.txt")
            settings_path = os.path.join(folder, "settings.txt")
            out = os.path.join(folder, "out")
            with open(pages_path, "w", encoding="utf-8") as f:
                f.write(pages)
            with open(settings_path, "w", encoding="utf-8") as f:
                f.write(settings)
            err = io.StringIO()
            with redirect_stderr(err):
                code = settingsgen.main(["--pages", pages_path, "--settings", settings_path,
                                         "--out", out])
            files = {}
            if code == 0:
                for name in sorted(os.listdir(out)):
                    with open(os.path.join(out, name), encoding="utf-8") as f:
                        files[name] = f.read()
            return code, err.getvalue().replace(folder + os.sep, ""), files

    def test_good_catalogue(self):
        code, err, files = self.run_generator(GOOD)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(sorted(files), ["HotelSetupKL_gen.cpp", "HotelSetupKL_gen.h",
                                         "HotelSetupTL_gen.h"])
        tl = files["HotelSetupTL_gen.h"]
        self.assertIn("    tpnFirst,\n    tpnSecond,\n};", tl)
        self.assertIn("    hsAlpha,\n    hsBeta,\n    haGamma,\n    hsDelta,\n    hsEpsilon,\n};", tl)
        self.assertIn("SettingCount = 5;", tl)
        self.assertIn('u"Second & more", // tpnSecond', files["HotelSetupKL_gen.h"])
        self.assertIn("SharedSearchKeyCount = 1;", files["HotelSetupKL_gen.h"])
        cpp = files["HotelSetupKL_gen.cpp"]
        self.assertIn('{u"hsAlpha", u"", u"1", tpnFirst, skBoolean, TDefaultSource::Literal, true, false},', cpp)
        self.assertIn('{u"hsBeta", u"Key Beta", u"\\\\Export", tpnSecond, skString, TDefaultSource::Literal, false, true},', cpp)
        self.assertIn('{u"haGamma", u"", u"Guest Type", tpnSecond, skString, TDefaultSource::Translatable, false, false},', cpp)
        self.assertIn('{u"hsDelta", u"", u"\\\\Sub\\\\Dir", tpnFirst, skString, TDefaultSource::ProgramFiles, false, false},', cpp)
        self.assertIn("{hsEpsilon, haGamma},", cpp)

    def test_bad_data_is_reported_with_its_line(self):
        cases = [
            ("unknown page", 'hsA tpnThird skBoolean given - - ""\n', 'settings.txt:1: unknown page tpnThird'),
            ("unknown kind", 'hsA tpnFirst skBool given - - ""\n', 'settings.txt:1: unknown kind skBool'),
            ("twice", 'hsA tpnFirst skBoolean given - - ""\nhsA tpnFirst skBoolean given - - ""\n',
             'settings.txt:2: member hsA listed twice'),
            ("columns", 'hsA tpnFirst skBoolean given - ""\n', 'settings.txt:1: expected 7 columns, found 6'),
            ("prefix", 'xxA tpnFirst skBoolean given - - ""\n', 'settings.txt:1: member must be an identifier'),
            ("flag", 'hsA tpnFirst skBoolean given PH,hot - ""\n', 'settings.txt:1: unknown flag in PH,hot'),
            ("unterminated", 'hsA tpnFirst skBoolean given - "Key ""\n', 'settings.txt:1: a text must end its column'),
            ("open text", 'hsA tpnFirst skBoolean given - - "x\n', 'settings.txt:1: unterminated text'),
            ("blank key", 'hsA tpnFirst skBoolean given - " " ""\n', 'settings.txt:1: an explicit search key cannot be blank'),
            ("inferred default", 'hsA tpnFirst skBoolean inferred - - "1"\n', 'settings.txt:1: an inferred setting has no default'),
            ("computed", 'hsA tpnFirst skString given - - computed:Nowhere\n', 'settings.txt:1: unknown computed default'),
            ("shares without clash", 'hsA tpnFirst skBoolean given - - ""\nhsB tpnFirst skBoolean given - - ""\nshares hsA hsB\n',
             'settings.txt:3: hsA and hsB do not share a search key'),
            ("shares with other kind", 'hsA tpnFirst skBoolean given - "B" ""\nhsB tpnFirst skString given - - ""\nshares hsA hsB\n',
             'settings.txt:3: hsA and hsB share a value but differ in kind'),
            ("shares unknown", 'hsA tpnFirst skBoolean given - - ""\nshares hsA hsZ\n', 'settings.txt:2: unknown member hsZ'),
            ("empty", '# nothing\n', 'settings.txt:0: no settings'),
        ]
        for label, settings, message in cases:
            with self.subTest(label):
                code, err, _ = self.run_generator(settings)
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_bad_pages_are_reported(self):
        code, err, _ = self.run_generator(GOOD, pages='tpnFirst "First"\ntpnFirst "Again"\n')
        self.assertEqual(code, 1)
        self.assertIn("pages.txt:2: page tpnFirst listed twice", err)

    def test_unchanged_output_is_not_rewritten(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "x.h")
            settingsgen.write_if_changed(path, "text\n")
            os.utime(path, (1, 1))
            settingsgen.write_if_changed(path, "text\n")
            self.assertEqual(os.stat(path).st_mtime, 1)
            settingsgen.write_if_changed(path, "other\n")
            self.assertNotEqual(os.stat(path).st_mtime, 1)


if __name__ == "__main__":
    sys.exit(unittest.main())
