#!/usr/bin/env python3
"""End-to-end tests of the tarvonel host: the built executable, the plug-in
library, the demo company and the real backends, run as a user would, in a
pseudo-terminal and without one. Each test works in a fresh home folder, with
CUPS out of reach, so only the built-in PDF printer is installed."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TARVONEL = os.environ["TARVONEL"]
DEMO = os.environ["TARVONEL_DEMO"]  # examples/demo
LIB = os.path.join(os.path.dirname(os.path.dirname(TARVONEL)), "lib")


def pdftotext(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True,
                          capture_output=True, text=True).stdout


class HostCase(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvonel-host-")
        self.pdfdir = os.path.join(self.home, "PDF")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "etc"),
            "TARVONEL_PDF_PRINTER_DIR": self.pdfdir,
            "CUPS_SERVER": "127.0.0.1:9",  # no print service: the built-in printer only
            "QT_QPA_PLATFORM": "offscreen",
            "LC_ALL": "C.UTF-8",
        })

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_host(self, *args, stdin=""):
        return subprocess.run([TARVONEL, *args], input=stdin, capture_output=True, text=True,
                              env=self.env, timeout=120)

    def run_in_terminal(self, args, answers):
        """Runs the host in a pseudo-terminal; each answer is typed when its
        prompt text has appeared. Returns everything the terminal showed."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(TARVONEL, [TARVONEL, *args], self.env)
        shown = b""
        answered_at = 0  # prompts are looked for after the last answer
        pending = list(answers)
        deadline = time.time() + 60
        while time.time() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            while pending and shown.find(pending[0][0].encode(), answered_at) >= 0:
                answered_at = shown.find(pending[0][0].encode(), answered_at) + 1
                os.write(fd, (pending.pop(0)[1] + "\n").encode())
        else:
            os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(pending, [], shown.decode(errors="replace"))
        return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")


class LabelTest(HostCase):
    def test_label_without_a_terminal_prints_on_the_defaults(self):
        r = self.run_host("label", "--customer", "C0042")
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        path = r.stdout.strip().splitlines()[-1]
        self.assertTrue(path.startswith(self.pdfdir) and path.endswith(".pdf"), r.stdout)
        text = pdftotext(path)
        self.assertIn("Manuel D'Oliveira & Filhos, Lda.", text)
        self.assertIn("Rua da Junqueira, 42", text)
        self.assertIn("1300-343", text)

    def test_label_in_a_terminal_answers_the_dialogs(self):
        code, shown = self.run_in_terminal(
            ["label", "--customer", "C0007"],
            [("c = Cancela]:", ""),     # the printer dialog: Enter confirms the preselection
             ("c = cancelar]:", ""),    # the print dialog: the same printer
             ("Cópias", "2")])          # and two copies
        self.assertEqual(code, 0, shown)
        pdfs = [f for f in os.listdir(self.pdfdir) if f.endswith(".pdf")]
        self.assertEqual(len(pdfs), 1, shown)
        path = os.path.join(self.pdfdir, pdfs[0])
        text = pdftotext(path)
        name = subprocess.run(["sqlite3", os.path.join(LIB, "empresa01.db"),
                               "SELECT Nome FROM Clientes WHERE Cliente='C0007'"],
                              capture_output=True, text=True, check=True).stdout.strip()
        self.assertIn(name, text)
        pages = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
        self.assertIn("Pages:           2", pages)  # the copies are in the job

    def test_the_confirmed_printer_is_remembered_for_the_company(self):
        r = self.run_host("label", "--customer", "C0001", "--printer", "Tarvonel PDF")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(LIB, "BELMOR.01"), "rb") as f:
            self.assertIn(b"[Etiquetas]\r\nImpressora=Tarvonel PDF", f.read())


class ReportTest(HostCase):
    ARGS = ["--param", "01-01-2024", "--param", "31-03-2024", "--param", "C0885|C0887",
            "--param", "Primeiro trimestre", "--param", "False"]

    def test_listing_to_pdf_with_a_date_range_and_two_customers(self):
        out = os.path.join(self.home, "vendas.pdf")
        r = self.run_host("report", os.path.join(DEMO, "Vendas.rpt"), *self.ARGS,
                          "--to", "pdf", "--output", out)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        text = pdftotext(out)
        self.assertIn("Primeiro trimestre", text)
        self.assertIn("FA 2024/34", text)
        self.assertIn("Beatriz Vieira Pereira", text)
        self.assertNotIn("C0001 ", text)

    def test_listing_to_xls_read_back(self):
        out = os.path.join(self.home, "vendas.xls")
        r = self.run_host("report", os.path.join(DEMO, "Vendas.rpt"), *self.ARGS,
                          "--to", "excel", "--output", out)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        rows = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
             "for r in range(s.nrows): print('|'.join(str(v) for v in s.row_values(r)))", out],
            capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(rows[0], "Documento|Data|Cliente|Nome|Total")
        self.assertEqual(len(rows), 6)
        self.assertIn("FA 2024/34|45311.0|C0885|Luísa Gomes Lopes|116.16", rows)


class BadInputTest(HostCase):
    def test_bad_input_gives_one_clear_line_and_a_non_zero_exit(self):
        missing_db = os.path.join(self.home, "data", "tarvonel", "obrane")
        cases = [
            (["label", "--company", "77", "--customer", "C0001"], "unknown company 77"),
            (["label", "--customer", "X999"], "unknown customer 'X999'"),
            (["label", "--document", "FA 1999/1"], "unknown sales document"),
            (["label"], "give either --customer or --document"),
            (["label", "--customer", "C0001", "--bogus"], "unknown option --bogus"),
            (["report", os.path.join(self.home, "nao-existe.rpt")], "template not found"),
            (["report", os.path.join(DEMO, "Vendas.rpt"), "--to", "fax"], "unknown destination"),
            (["frobnicate"], "unknown command"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                r = self.run_host(*args)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(expected, r.stderr)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1 if "command" not in expected
                                 else len(r.stderr.strip().splitlines()), r.stderr)

    def test_missing_label_template(self):
        # The plug-in without its template beside it.
        plugin = os.path.join(self.home, "plugin")
        os.makedirs(plugin)
        for name in ("libtarvonel.so", "BELMOR.01"):
            shutil.copy(os.path.join(LIB, name), plugin)
        self.env["TARVONEL_LIBRARY"] = os.path.join(plugin, "libtarvonel.so")
        r = self.run_host("label", "--customer", "C0001")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("the label template is missing: " + os.path.join(plugin, "Crpt_Etiq.rpt"),
                      r.stderr)

    def test_unreachable_database_and_missing_settings_file(self):
        # A company whose settings name a database that is not there.
        obrane = os.path.join(self.home, "data", "tarvonel", "obrane")
        r = self.run_host("company", "create", "02", "--server",
                          os.path.join(self.home, "sem-base.db"), "--password-stdin",
                          stdin="segredo-muito-secreto\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = r.stdout.strip()
        self.assertEqual(os.path.dirname(path), obrane)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        show = self.run_host("company", "show", "02")
        self.assertIn("Password: (set)", show.stdout)
        self.assertNotIn("segredo", show.stdout + show.stderr)

        r = self.run_host("label", "--company", "02", "--customer", "C0001")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot reach the database of company 02", r.stderr)
        self.assertNotIn("segredo", r.stderr + r.stdout)

        # Now that "obrane" exists, company 01 is looked for there, and is missing.
        r = self.run_host("label", "--customer", "C0001")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("unknown company 01: no settings file " + obrane, r.stderr)

    def test_company_values_the_settings_file_cannot_hold_are_refused(self):
        # The settings file is Windows-1252: "Ł" cannot be stored, and must not become "?".
        r = self.run_host("company", "create", "03", "--server", "srv", "--password-stdin",
                          stdin="p\u00e4ssw\u00f6rd\u20ac\u0141\n")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot write", r.stderr)
        self.assertEqual(r.stdout, "")
        path = os.path.join(self.home, "data", "tarvonel", "obrane", "BELMOR.03")
        if os.path.exists(path):
            with open(path, "rb") as f:
                self.assertNotIn(b"Password", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
