#!/usr/bin/env python3
"""Reports that once came out as cut PDFs with exit 0, run through the built
host as a user runs them and read back with poppler's tools: every page comes
out, or the job fails saying why and leaves no PDF. Each test works in a fresh
home folder with its own company on the fixture's database."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

TARVONEL = os.environ["TARVONEL"]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "cut-pdf")
OK, OUTPUT = 0, 5


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], check=True, capture_output=True, text=True).stdout


class PaintedReportsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvonel-painted-")
        self.work = os.path.join(self.home, "mapas")
        shutil.copytree(FIXTURES, self.work)
        self.env = dict(os.environ)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "TMPDIR": os.path.join(self.home, "tmp"),
            "CUPS_SERVER": "127.0.0.1:9",
            "LC_ALL": "C.UTF-8",
        })
        os.makedirs(self.env["TMPDIR"])

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_host(self, *args):
        return subprocess.run([TARVONEL, *args], capture_output=True, text=True, env=self.env, timeout=120)

    def report(self, template, database):
        """Runs `template` on a company of `database` to a PDF; answers the
        host's result and the PDF's path."""
        r = self.run_host("company", "create", "88", "--server", os.path.join(self.work, database), "--no-copy")
        self.assertEqual(r.returncode, OK, r.stderr)
        out = os.path.join(self.home, "relatorio.pdf")
        return self.run_host("report", os.path.join(self.work, template), "--company", "88", "--to", "pdf",
                             "--output", out), out

    def test_every_row_prints_its_page(self):
        cases = [
            # Names stored as Windows-1252 bytes by a legacy import.
            ("latin1-names.rpt", "latin1.db", ["Ana Silva", "Conceção", "Rui Costa", "Eva Lopes"]),
            # An image object of no width in the page header prints nothing.
            ("zero-width-logo.rpt", "valid.db", ["Ana Silva", "Rui Costa", "Eva Lopes"]),
        ]
        for template, database, names in cases:
            with self.subTest(template):
                r, out = self.report(template, database)
                self.assertEqual(r.returncode, OK, r.stderr)
                self.assertEqual(r.stdout.strip(), out)
                self.assertEqual(pdf_pages(out), len(names))
                text = pdf_text(out)
                for name in names:
                    self.assertIn(name, text)
                os.remove(out)
                shutil.rmtree(os.path.join(self.home, "data"))

    def test_an_image_too_long_for_the_painter_fails_the_job_naming_it(self):
        r, out = self.report("wide-logo.rpt", "valid.db")
        self.assertNotEqual(r.returncode, OK)
        self.assertIn("wide-logo.rpt, linha 10, coluna 25: imagem PNG demasiado comprida "
                      "(40000 x 1 pontos; o máximo é 32767 pontos de lado)", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
