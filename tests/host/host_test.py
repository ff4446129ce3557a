#!/usr/bin/env python3
"""End-to-end tests of the tarvonel host: the built executable, the plug-in
library, the demo company and the real backends, run as a user would, in a
pseudo-terminal and without one. Each test works in a fresh home folder, with
CUPS out of reach unless a test asks for the test queue, so only the built-in
PDF printer is installed."""
import csv
import email
import html
import json
import re
import email.policy
import glob
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest

import xsession

TARVONEL = os.environ["TARVONEL"]
DEMO = os.environ["TARVONEL_DEMO"]  # examples/demo
LIB = os.path.join(os.path.dirname(os.path.dirname(TARVONEL)), "lib")
VENDAS = os.path.join(DEMO, "Vendas.rpt")

# Exit statuses, as 'tarvonel --help' lists them.
OK, FAILURE, USAGE, NOT_FOUND, DATABASE, OUTPUT, CANCELLED, TEMPLATE = 0, 1, 2, 3, 4, 5, 6, 7


def html_unescape(text):
    return html.unescape(text)


def pdftotext(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True,
                          capture_output=True, text=True).stdout


class HostCase(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvonel-host-")
        self.pdfdir = os.path.join(self.home, "PDF")
        self.env = dict(os.environ)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "etc"),
            "TMPDIR": os.path.join(self.home, "tmp"),
            "TARVONEL_PDF_PRINTER_DIR": self.pdfdir,
            "CUPS_SERVER": "127.0.0.1:9",  # no print service: the built-in printer only
            "QT_QPA_PLATFORM": "offscreen",
            "LC_ALL": "C.UTF-8",
        })
        os.makedirs(self.env["TMPDIR"])
        self.obrane = os.path.join(self.home, "data", "tarvonel", "obrane")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_host(self, *args, stdin="", timeout=120, cwd=None):
        return subprocess.run([TARVONEL, *args], input=stdin, capture_output=True, text=True,
                              env=self.env, timeout=timeout, cwd=cwd)

    def files_made(self):
        """Every file below the home folder, but the host's own settings."""
        out = []
        for root, _, names in os.walk(self.home):
            out += [os.path.join(root, n) for n in names if not n.startswith("BELMOR.")]
        return sorted(out)

    def run_in_terminal(self, args, answers, cwd=None):
        """Runs the host in a pseudo-terminal; each answer is typed when its
        prompt text has appeared. Returns everything the terminal showed."""
        pid, fd = pty.fork()
        if pid == 0:
            if cwd:
                os.chdir(cwd)
            os.execve(TARVONEL, [TARVONEL, *args], self.env)
        shown = b""
        answered_at = 0  # prompts are looked for after the last answer
        pending = list(answers)
        deadline = time.monotonic() + 120  # only a host that hangs reaches it
        while time.monotonic() < deadline:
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

    def make_company(self, code, server, *more, stdin=""):
        r = self.run_host("company", "create", code, "--server", server, "--copy-existing", *more, stdin=stdin)
        self.assertEqual(r.returncode, OK, r.stderr)
        return r.stdout.strip()


# The listing's values, in the order of its prompts.
LISTING = ["--param", "01-01-2024", "--param", "31-03-2024", "--param", "C0885|C0887",
           "--param", "Primeiro trimestre", "--param", "Falso"]


class LabelTest(HostCase):
    def test_label_without_a_terminal_prints_on_the_defaults(self):
        r = self.run_host("label", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr + r.stdout)
        self.assertEqual(r.stderr, "")
        path = r.stdout.strip()
        self.assertEqual(len(r.stdout.splitlines()), 1, r.stdout)
        # The built-in printer's file names the customer.
        self.assertEqual(os.path.dirname(path), self.pdfdir)
        self.assertTrue(os.path.basename(path).startswith("Etiqueta de Cliente-C0042-"), path)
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
        self.assertEqual(code, OK, shown)
        pdfs = [f for f in os.listdir(self.pdfdir) if f.endswith(".pdf")]
        self.assertEqual(len(pdfs), 1, shown)
        path = os.path.join(self.pdfdir, pdfs[0])
        self.assertIn(path, shown)
        text = pdftotext(path)
        name = subprocess.run(["sqlite3", os.path.join(LIB, "empresa01.db"),
                               "SELECT Nome FROM Clientes WHERE Cliente='C0007'"],
                              capture_output=True, text=True, check=True).stdout.strip()
        self.assertIn(name, text)
        pages = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
        self.assertIn("Pages:           2", pages)  # the copies are in the job

    def test_cancelling_the_printer_dialog_prints_nothing(self):
        code, shown = self.run_in_terminal(["label", "--customer", "C0007"],
                                           [("c = Cancela]:", "c")])
        self.assertEqual(code, CANCELLED, shown)
        self.assertIn("cancelado", shown)
        self.assertFalse(os.path.exists(self.pdfdir) and os.listdir(self.pdfdir))

    def test_the_confirmed_printer_is_remembered_for_the_company(self):
        r = self.run_host("label", "--customer", "C0001", "--printer", "Tarvonel PDF")
        self.assertEqual(r.returncode, OK, r.stderr)
        with open(os.path.join(LIB, "BELMOR.01"), "rb") as f:
            self.assertIn(b"[Etiquetas]\r\nImpressora=Tarvonel PDF", f.read())

    def test_labels_printed_at_once_each_report_their_own_file(self):
        procs = {copies: subprocess.Popen([TARVONEL, "label", "--customer", "C0042", "--copies", str(copies),
                                           "--printer", "Tarvonel PDF"],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
                 for copies in range(1, 31)}
        reported = {}
        for copies, p in procs.items():
            out, err = p.communicate(timeout=240)
            self.assertEqual(p.returncode, OK, err)
            reported[copies] = out.strip()
        self.assertEqual(len(set(reported.values())), 30, reported)
        self.assertEqual(len(os.listdir(self.pdfdir)), 30)
        for copies, path in reported.items():
            pages = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
            self.assertEqual(re.search(r"Pages:\s+(\d+)", pages).group(1), str(copies), path)


class RememberedPrinterTest(HostCase):
    """Without a terminal nobody answers the printer dialog: what the company
    remembers changes only when a user chose (in a terminal, or --printer),
    and a remembered printer that is gone fails the job instead of turning
    every label into something else."""

    def setUp(self):
        super().setUp()
        # The demo company copied into obrane, so its file is this test's own.
        self.make_company("02", os.path.join(LIB, "empresa01.db"))
        self.belmor = os.path.join(self.obrane, "BELMOR.01")
        # A CUPS queue when the test has one: the printer that comes back.
        self.queue = os.environ.get("TARVONEL_TEST_CUPS_QUEUE")
        if self.queue and subprocess.run(["lpstat", "-p", self.queue], capture_output=True).returncode != 0:
            self.queue = None

    def remember(self, printer):
        with open(self.belmor, "rb") as f:
            text = f.read()
        text = re.sub(rb"\[Etiquetas\]\r\nImpressora=[^\r]*\r\n", b"", text)
        if printer is not None:
            text += b"[Etiquetas]\r\nImpressora=" + printer.encode("cp1252") + b"\r\n"
        with open(self.belmor, "wb") as f:
            f.write(text)

    def remembered(self):
        with open(self.belmor, "rb") as f:
            found = re.search(rb"\[Etiquetas\]\r\nImpressora=([^\r]*)\r\n", f.read())
        return found.group(1).decode("cp1252") if found else None

    def pdfs(self):
        return glob.glob(os.path.join(self.pdfdir, "*.pdf"))

    def test_a_remembered_printer_that_is_gone_fails_the_job_and_stays(self):
        printer = self.queue or "RelA"
        self.remember(printer)
        for args in (["label", "--customer", "C0042"], ["labels", "--customer", "C0042", "--customer", "C0007"]):
            with self.subTest(args=args):
                r = self.run_host(*args)  # the print scheduler is out of reach
                self.assertEqual(r.returncode, NOT_FOUND, r.stderr)
                self.assertIn("não está instalada: " + printer, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(self.remembered(), printer)
                self.assertEqual(self.pdfs(), [])
        # Named for this label, another printer prints it.
        r = self.run_host("label", "--customer", "C0042", "--printer", "Tarvonel PDF")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(len(self.pdfs()), 1)
        if not self.queue:
            self.skipTest("no CUPS test queue: the scheduler's return is not tried")
        self.remember(printer)
        del self.env["CUPS_SERVER"]  # the scheduler is back
        r = self.run_host("label", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertRegex(r.stdout.strip(), "^" + re.escape(printer) + r"-\d+$")
        self.assertEqual(self.remembered(), printer)

    def test_only_a_user_changes_the_remembered_printer(self):
        # Nothing remembered: the first printer is printed on, and nothing is stored.
        self.remember(None)
        r = self.run_host("label", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(len(self.pdfs()), 1)
        self.assertIsNone(self.remembered())
        # In a terminal the user confirms the proposal in place of a printer
        # that is gone: that choice is stored.
        self.remember("RelA")
        code, shown = self.run_in_terminal(["label", "--customer", "C0007"],
                                           [("c = Cancela]:", ""), ("c = cancelar]:", ""), ("Cópias", "")])
        self.assertEqual(code, OK, shown)
        self.assertEqual(self.remembered(), "Tarvonel PDF")


class LabelsTest(HostCase):
    """Many customers' labels in one job, on the demo's A4 sheet of 3 x 8
    labels of 70 x 37 mm, read back from the PDF with the words' boxes."""

    def test_list_sheets_names_vendors_parts_from_both_catalogues(self):
        r = self.run_host("labels", "--list-sheets", "l7160")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertIn("Avery\tL7160\t63.5x38.1mm\t3x7 A4\tbuilt-in\n", r.stdout)
        # glabels-data (installed by the setup) adds its parts; a built-in name is listed once.
        every = self.run_host("labels", "--list-sheets").stdout.splitlines()
        self.assertIn("Ascom\tABP-519\t70x24.75mm\t3x12 A4\tglabels", every)
        names = [tuple(line.split("\t")[:2]) for line in every]
        self.assertEqual(len(names), len(set(names)))
        listed = self.run_host("--json", "labels", "--list-sheets", "Apli 1285").stdout
        self.assertIn('"width_mm":70,', listed)  # whole millimetres as written, not 7e+01
        rows = [json.loads(line) for line in listed.splitlines()]
        self.assertEqual([(o["sheet"], o["columns"], o["rows"], o["source"]) for o in rows],
                         [("Apli 1285", 3, 7, "built-in")])
        for args in (["--list-sheets", "a", "b"], ["--list-sheets=x"]):
            r = self.run_host("labels", *args)
            self.assertEqual((r.returncode, r.stdout), (USAGE, ""), args)
    MM = 72 / 25.4  # points

    def words(self, path):
        """Every word of the PDF as (page, text, xMin, yMin), pages from 0."""
        html = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, capture_output=True,
                              text=True).stdout
        out, page = [], -1
        for line in html.splitlines():
            if "<page " in line:
                page += 1
            m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>', line)
            if m:
                # Ligature characters ("ﬁ") read as their letters: the positions are what count here.
                word = unicodedata.normalize("NFKC", html_unescape(m.group(3)))
                out.append((page, word, float(m.group(1)), float(m.group(2))))
        # In reading order: page, line, then across.
        return sorted(out, key=lambda w: (w[0], round(w[3]), w[2]))

    def db(self, sql):
        return subprocess.run(["sqlite3", os.path.join(LIB, "empresa01.db"), sql], capture_output=True,
                              text=True, check=True).stdout.splitlines()

    def slot(self, position):
        """The sheet and the top-left corner (points) of a position counted over all sheets."""
        sheet, on = divmod(position - 1, 24)
        return sheet, (on % 3) * 70 * self.MM, (0.5 + (on // 3) * 37) * self.MM

    def test_1000_customers_from_position_5_fill_42_sheets_each_label_in_its_place(self):
        out = os.path.join(self.home, "etiquetas.pdf")
        r = self.run_host("labels", "--all-customers", "--first-position", "5", "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(r.stdout, out + "\n")
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        self.assertIn("Pages:           42", info)
        self.assertIn("(A4)", info)
        words = self.words(out)
        customers = [row.split("|") for row in self.db("SELECT Cliente, Nome FROM Clientes ORDER BY Cliente")]
        self.assertEqual(len(customers), 1000)
        codes = [w for w in words if re.fullmatch(r"C\d{4}", w[1])]
        self.assertEqual([c[1] for c in codes], [c[0] for c in customers])  # in order, each once
        for i, (code, name) in enumerate(customers):
            sheet, x, y = self.slot(i + 5)
            page, _, cx, cy = codes[i]
            # The code under the barcode, in the label's lower half; the name's
            # first word at the label's top left, inside its margins.
            self.assertEqual(page, sheet, code)
            self.assertTrue(x < cx < x + 2400 / 20 + 7.1 and y + 80 < cy < y + 37 * self.MM, (code, cx, cy, x, y))
            first = name.split()[0]
            self.assertTrue(any(w[0] == sheet and w[1] == first and abs(w[2] - (x + 7.1)) < 0.5
                                and abs(w[3] - (y + 5.65)) < 2 for w in words), (code, name, x, y))
        # Nothing before position 5, and the last sheet ends with the last customer.
        self.assertFalse([w for w in words if w[0] == 0 and w[3] < 37 * self.MM and w[2] < 70 * self.MM])
        self.assertEqual(codes[-1][0], 41)
        # Each barcode is one stencil mask of its modules, not a stream of rectangles.
        images = subprocess.run(["pdfimages", "-f", "1", "-l", "1", "-list", out], capture_output=True,
                                text=True, check=True).stdout.splitlines()[2:]
        self.assertEqual([i.split()[2] for i in images], ["stencil"] * 20)
        # The barcodes of a full sheet read back: customers 21 to 44 on the second.
        png = os.path.join(self.home, "sheet")
        subprocess.run(["pdftoppm", "-r", "300", "-f", "2", "-l", "2", "-png", out, png], check=True)
        read = subprocess.run(["zbarimg", "-q", png + "-02.png"], capture_output=True, text=True).stdout.split()
        self.assertEqual(sorted(read), ["CODE-128:" + c[0] for c in customers[20:44]])

    def test_customers_in_the_order_given_with_copies_on_the_built_in_printer(self):
        codes_file = os.path.join(self.home, "codigos.txt")
        with open(codes_file, "w", encoding="utf-8") as f:
            f.write("\ufeff# clientes da feira\r\nC0002\r\n\r\n  C0010  \r\nC0007\r\n")
        r = self.run_host("labels", "--customer", "C0010", "--customers-file", codes_file, "--copies", "2",
                          "--pdf-dir", self.pdfdir)
        self.assertEqual(r.returncode, OK, r.stderr)
        path = r.stdout.strip()
        self.assertEqual(len(r.stdout.splitlines()), 1, r.stdout)
        self.assertEqual(os.path.dirname(path), self.pdfdir)
        self.assertTrue(os.path.basename(path).startswith("Etiquetas de Clientes-C0010-C0007-"), path)
        codes = [w[1] for w in self.words(path) if re.fullmatch(r"C\d{4}", w[1])]
        self.assertEqual(codes, ["C0010", "C0010", "C0002", "C0002", "C0010", "C0010", "C0007", "C0007"])
        # The codes from standard input.
        out = os.path.join(self.home, "stdin.pdf")
        r = self.run_host("labels", "--customers-file", "-", "--output", out, stdin="C0005\nC0003\n")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual([w[1] for w in self.words(out) if re.fullmatch(r"C\d{4}", w[1])], ["C0005", "C0003"])

    def test_customers_of_a_range_of_sales_documents(self):
        out = os.path.join(self.home, "docs.pdf")
        r = self.run_host("labels", "--from-document", "FA 2024/3", "--to-document", "FA 2024/12",
                          "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        rows = [row.split("|") for row in self.db("SELECT Documento, Cliente FROM Vendas WHERE Anulado = 0 AND "
                                                  "Documento LIKE 'FA 2024/%'")]
        expected = []
        for doc, customer in sorted(rows, key=lambda r: int(r[0].split("/")[1])):
            if 3 <= int(doc.split("/")[1]) <= 12 and customer not in expected:
                expected.append(customer)
        codes = [w[1] for w in self.words(out) if re.fullmatch(r"C\d{4}", w[1])]
        self.assertEqual(codes, expected)

    def test_outline_draws_every_edge_of_the_sheet(self):
        def edge_darkness(outline):
            out = os.path.join(self.home, "prova.pdf")
            r = self.run_host("labels", "--customer", "C0042", *outline, "--output", out)
            self.assertEqual(r.returncode, OK, r.stderr)
            png = os.path.join(self.home, "prova")
            subprocess.run(["pdftoppm", "-r", "150", "-gray", "-singlefile", out, png], check=True)
            with open(png + ".pgm", "rb") as f:
                data = f.read()
            # Binary PGM: "P5 width height 255" then one byte a pixel.
            magic, width, height, _, pixels = data.split(maxsplit=4)
            width = int(width)
            dpmm = 150 / 25.4
            # Down the edge between the first and second column, through the
            # empty labels of the last row.
            x, y = round(70 * dpmm), round((0.5 + 7 * 37 + 18) * dpmm)
            return min(pixels[y * width + x + dx] for dx in range(-2, 3))

        self.assertGreater(edge_darkness([]), 250)  # blank paper there
        self.assertLess(edge_darkness(["--outline"]), 200)

    def test_refusals_name_what_is_wrong_and_produce_nothing(self):
        with_nul = os.path.join(self.home, "nul.txt")
        with open(with_nul, "wb") as f:
            f.write(b"C0001\nC00\x0002\n")
        cases = [
            (["--customer", "C0001", "--customer", "C9998", "--customer", "X'1"], NOT_FOUND, "C9998, X'1"),
            (["--customer", "C0001", "--all-customers"], USAGE, "--customer"),
            (["--all-customers", "--first-position", "25"], USAGE, "--first-position"),
            (["--locality", "Atlântida"], NOT_FOUND, "cliente"),
            (["--customers-file", os.path.join(self.home, "nada.txt")], NOT_FOUND, "nada.txt"),
            (["--customers-file", with_nul], USAGE, "NUL na linha 2"),
            (["--from-document", "FA 2024/1", "--to-document", "FA 2099/1"], NOT_FOUND, "FA 2099/1"),
            (["--customer", "C0001", "--template", os.path.join(DEMO, "Crpt_Etiq.rpt")], USAGE, "order-as-given"),
            (["--customer", "C0001", "--printer", "Nenhuma"], NOT_FOUND, "Nenhuma"),
        ]
        for args, status, named in cases:
            with self.subTest(args=args):
                output = [] if "--printer" in args else ["--output", os.path.join(self.home, "x.pdf")]
                r = self.run_host("labels", *args, *output)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(named, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(self.home, "x.pdf")))
                self.assertFalse(os.path.exists(self.pdfdir))


class CsvMergeTest(HostCase):
    """Labels merged from a spreadsheet's export, with no company database:
    the plug-in's folder here holds the settings but not the database."""

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.home, "plugin")
        os.makedirs(folder)
        for name in ["libtarvonel.so", "BELMOR.01", "EtiquetasCSV.rpt"]:
            shutil.copy(os.path.join(LIB, name), folder)
        self.env["TARVONEL_LIBRARY"] = os.path.join(folder, "libtarvonel.so")
        self.rows = [(f"Ágata Conceição Nº{n}", f"Rua São João, {n}", f"{4000 + n}-001", "Évora" if n % 2 else "Açores")
                     for n in range(1, 501)]

    def write_csv(self, encoding, separator, name):
        path = os.path.join(self.home, name)
        with open(path, "w", encoding=encoding, newline="") as f:
            writer = csv.writer(f, delimiter=separator, lineterminator="\r\n")
            writer.writerow(["Nome", "Morada", "CodigoPostal", "Localidade"])
            writer.writerows(self.rows)
        return path

    def test_500_rows_with_accents_print_from_cp1252_and_utf8(self):
        for encoding, separator in [("cp1252", ";"), ("utf-8", ","), ("utf-8-sig", "\t")]:
            with self.subTest(encoding=encoding):
                source = self.write_csv(encoding, separator, f"moradas-{encoding}.csv")
                pdf = os.path.join(self.home, f"etiquetas-{encoding}.pdf")
                r = self.run_host("labels", "--from-csv", source, "--template", "EtiquetasCSV", "--output", pdf)
                self.assertEqual(r.returncode, OK, r.stderr)
                self.assertEqual(r.stdout.strip(), pdf)
                text = pdftotext(pdf)
                self.assertEqual(text.count("\f"), 21)  # 500 labels, 24 a sheet
                for name, street, _, _ in self.rows:
                    self.assertIn(name, text)
                    self.assertIn(street, text)  # a quoted field with the separator in it
                self.assertEqual(text.count("Évora"), 250)

    def test_broken_files_say_where_with_their_kind(self):
        def write(name, data):
            path = os.path.join(self.home, name)
            with open(path, "wb") as f:
                f.write(data)
            return path
        cases = [
            (os.path.join(self.home, "nenhum.csv"), NOT_FOUND, "nenhum.csv"),
            (write("torto.csv", b"Nome;Morada;CodigoPostal;Localidade\nA;b;c;d\nB;b;c\n"), DATABASE,
             "Ficheiro CSV torto.csv, linha 3: 3 campos, mas o cabeçalho tem 4"),
            (write("falta.csv", b"Nome;Morada;Localidade\nA;b;c\n"), DATABASE,
             "Ficheiro CSV falta.csv, linha 1: falta a coluna \"CodigoPostal\""),
            (write("aspas.csv", b"Nome;Morada;CodigoPostal;Localidade\nA;\"b;c;d\n"), DATABASE,
             "Ficheiro CSV aspas.csv, linha 2: as aspas abertas nesta linha"),
            (write("binario.csv", b"Nome\x00\x01"), DATABASE, "não é um ficheiro de texto"),
        ]
        for path, status, message in cases:
            with self.subTest(file=os.path.basename(path)):
                pdf = os.path.join(self.home, "e.pdf")
                r = self.run_host("labels", "--from-csv", path, "--template", "EtiquetasCSV", "--output", pdf)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(pdf))

    def test_a_template_without_a_csv_parameter_is_refused(self):
        r = self.run_host("labels", "--from-csv", self.write_csv("utf-8", ",", "m.csv"), "--template", VENDAS,
                          "--output", os.path.join(self.home, "e.pdf"))
        self.assertEqual(r.returncode, USAGE, r.stderr)
        self.assertIn("csv ?Nome", r.stderr)


class DestinationTest(HostCase):
    """Each destination says on standard output what it made, and it is there."""

    def test_pdf_is_the_file_asked_for(self):
        out = os.path.join(self.home, "vendas.pdf")
        r = self.run_host("report", VENDAS, *LISTING, "--to", "pdf", "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr + r.stdout)
        self.assertEqual(r.stdout, out + "\n")
        text = pdftotext(out)
        self.assertIn("Primeiro trimestre", text)
        self.assertIn("FA 2024/34", text)
        self.assertIn("Beatriz Vieira Pereira", text)
        self.assertNotIn("C0001 ", text)

    def test_xls_and_xlsx_read_back(self):
        for ext in ("xls", "xlsx"):
            with self.subTest(ext=ext):
                out = os.path.join(self.home, "vendas." + ext)
                r = self.run_host("report", VENDAS, *LISTING, "--to", "excel", "--output", out)
                self.assertEqual(r.returncode, OK, r.stderr + r.stdout)
                self.assertEqual(r.stdout, out + "\n")
                self.assertEqual(r.stderr, "")
                reader = ("import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                          "for r in range(s.nrows): print('|'.join(str(v) for v in s.row_values(r)))"
                          if ext == "xls" else
                          "import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active\n"
                          "for r in s.iter_rows(values_only=True): print('|'.join(str(v) for v in r))")
                rows = subprocess.run(["/usr/bin/python3", "-c", reader, out], capture_output=True,
                                      text=True, check=True).stdout.splitlines()
                # The group header's columns, then the details'.
                self.assertEqual(rows[0], "Cliente|Nome|Localidade|Documento|Data|Total")
                self.assertEqual(len(rows), 6)
                self.assertTrue(any("|Luísa Gomes Lopes|" in r and "|FA 2024/34|" in r for r in rows))

    def test_printer_destination_names_the_built_in_printers_pdf(self):
        r = self.run_host("report", VENDAS, *LISTING, "--to", "printer")
        self.assertEqual(r.returncode, OK, r.stderr)
        path = r.stdout.strip()
        self.assertEqual(os.path.dirname(path), self.pdfdir)
        self.assertIn("FA 2024/34", pdftotext(path))

    def test_prompt_window_prints_with_what_configurar_chose(self):
        rows = [("Data inicial [", ""), ("Data final [", ""), ("Clientes [", "1"), ("tulo [", ""),
                ("anulados", "")]
        print_it = [("Botão [", "2"), ("c = cancelar]:", ""), ("Cópias", "")]  # one page: no range asked
        landscape, portrait = (841.9, 595.3), (595.3, 841.9)  # A4 in points
        cases = [  # command line, answers in the setup dialog, page size printed
            ([], None, portrait),
            ([], [("c = cancelar]:", ""), ("Orientação", "p")], landscape),
            ([], [("c = cancelar]:", "c")], portrait),  # cancelled: nothing changes
            # A printer named on the command line is where the setup starts,
            # and no second setup is offered by the printer button.
            (["--printer", "Tarvonel PDF"], [("c = cancelar]:", ""), ("Orientação", "p")], landscape),
        ]
        for extra, setup, size in cases:
            with self.subTest(extra=extra, setup=setup):
                shutil.rmtree(self.pdfdir, ignore_errors=True)
                answers = list(rows)
                if setup is not None:
                    answers += [("Botão [", "3")] + setup + rows
                code, shown = self.run_in_terminal(
                    ["prompt", VENDAS, *extra], answers + print_it + rows + [("Botão [", "5")])
                self.assertEqual(code, OK, shown)
                self.assertEqual(shown.count("== Configurar impressão =="), 0 if setup is None else 1, shown)
                pdfs = glob.glob(os.path.join(self.pdfdir, "*.pdf"))
                self.assertEqual(len(pdfs), 1, shown)
                info = subprocess.run(["pdfinfo", pdfs[0]], capture_output=True, text=True).stdout
                got = re.search(r"Page size: +([0-9.]+) x ([0-9.]+) pts", info)
                self.assertTrue(got, info)
                self.assertAlmostEqual(float(got.group(1)), size[0], delta=0.5)
                self.assertAlmostEqual(float(got.group(2)), size[1], delta=0.5)

    def test_mail_to_the_outbox_names_the_message_and_leaves_no_attachment_copy(self):
        r = self.run_host("report", VENDAS, *LISTING, "--to", "mail", "--mail-to", "ana@exemplo.pt",
                          "--mail-cc", "rui@exemplo.pt", "--subject", "Vendas")
        self.assertEqual(r.returncode, OK, r.stderr)
        path = r.stdout.strip()
        self.assertTrue(path.endswith(".eml") and os.path.isfile(path), r.stdout)
        self.assertIn("caixa de saída", r.stderr)  # kept, not sent: said so
        with open(path, "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual(msg["To"], "ana@exemplo.pt")
        self.assertEqual(msg["Cc"], "rui@exemplo.pt")
        parts = [p for p in msg.iter_attachments()]
        self.assertEqual(len(parts), 1)
        self.assertTrue(parts[0].get_content().startswith(b"%PDF"))
        # No copy of the attachment anywhere but in the message.
        self.assertEqual([f for f in self.files_made() if f.endswith(".pdf")], [])

        out = os.path.join(self.home, "enviado.pdf")
        r = self.run_host("report", VENDAS, *LISTING, "--to", "mail", "--mail-to", "ana@exemplo.pt",
                          "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertIn("FA 2024/34", pdftotext(out))  # asked for: kept

    def test_a_mail_the_server_refused_waits_in_the_outbox_and_fails(self):
        server = RefusingSmtpServer()
        self.addCleanup(server.close)
        config = os.path.join(self.home, "config", "tarvonel")
        os.makedirs(config)
        with open(os.path.join(config, "mail.ini"), "w") as f:
            f.write("[SMTP]\nServidor=smtp://127.0.0.1\nPorta=%d\nRemetente=relatorios@empresa.pt\n"
                    "ExigirTLS=0\nTempoLimite=5\n" % server.port)
        r = self.run_host("report", VENDAS, *LISTING, "--to", "mail", "--mail-to", "ana@exemplo.pt")
        self.assertEqual(r.returncode, OUTPUT, r.stderr)
        self.assertEqual(r.stdout, "")  # nothing that looks like a sent mail
        self.assertEqual(server.messages, 1)
        kept = glob.glob(os.path.join(self.home, "data", "tarvonel", "outbox", "*.eml"))
        self.assertEqual(len(kept), 1, r.stderr)
        self.assertIn("Não foi possível enviar a mensagem", r.stderr)
        self.assertIn("caixa de saída, por enviar: " + kept[0], r.stderr)
        with open(kept[0], "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual(msg["To"], "ana@exemplo.pt")
        parts = list(msg.iter_attachments())
        self.assertEqual(len(parts), 1)
        self.assertTrue(parts[0].get_content().startswith(b"%PDF"))

    @unittest.skipUnless(os.environ.get("TARVONEL_TEST_CUPS_QUEUE"), "no CUPS test queue")
    def test_cups_queue_and_job_number(self):
        queue = os.environ["TARVONEL_TEST_CUPS_QUEUE"]
        if subprocess.run(["lpstat", "-p", queue], capture_output=True).returncode != 0:
            self.skipTest("the CUPS test queue could not be set up")
        del self.env["CUPS_SERVER"]
        r = self.run_host("report", VENDAS, *LISTING, "--to", "printer", "--printer", queue)
        self.assertEqual(r.returncode, OK, r.stderr)
        job = r.stdout.strip()
        self.assertRegex(job, "^" + queue + r"-\d+$")
        jobs = subprocess.run(["lpstat", "-W", "all", "-o", queue], capture_output=True,
                              text=True).stdout
        self.assertIn(job, jobs)
        # With --json: the queue, the job number and the id lpstat knows.
        r = self.run_host("report", VENDAS, *LISTING, "--to", "printer", "--printer", queue, "--json")
        self.assertEqual(r.returncode, OK, r.stderr)
        printed = json.loads(r.stdout)
        self.assertEqual(printed, {"output": "print", "printer": queue, "job": printed["job"],
                                   "id": "%s-%d" % (queue, printed["job"]), "pages": 1})


class ExitCodeTest(HostCase):
    """Every failure: its exit status, its line on standard error, nothing on
    standard output, nothing produced."""

    def test_failures_by_kind(self):
        out_pdf = os.path.join(self.home, "saida.pdf")
        # A company whose database is not there.
        self.make_company("02", os.path.join(self.home, "sem-base.db"))
        # Neither a display nor a terminal.
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        sheet = os.path.join(DEMO, "Crpt_EtiqA4.rpt")
        mapas = os.path.join(self.home, "data", "tarvonel", "mapas", "01")
        cases = [
            # usage
            (["label"], USAGE, "indique --customer ou --document"),
            (["label", "--customer", "C0001", "--bogus"], USAGE, "opção desconhecida --bogus"),
            (["label", "--customer", "C0001", "--copies", "0"], USAGE, "--copies"),
            (["frobnicate"], USAGE, "comando desconhecido"),
            (["report", VENDAS, "--to", "fax"], USAGE, "destino desconhecido"),
            (["report", VENDAS, *LISTING, "--to", "excel", "--output", out_pdf[:-4] + ".ods"], USAGE, ".ods"),
            (["report", VENDAS, *LISTING, "--to", "pdf", "--output", out_pdf[:-4] + ".csv"], USAGE, ".csv"),
            (["report", VENDAS, *LISTING, "--to", "mail"], USAGE, "--mail-to"),
            (["report", VENDAS, *LISTING[:4], "--output", out_pdf], USAGE, "o mapa tem 5 parâmetros"),
            (["report", VENDAS, *LISTING[:-1], "Talvez", "--output", out_pdf], USAGE,
             "valor lógico inválido 'Talvez'"),
            (["prompt", VENDAS, "--button", "Nope"], USAGE, "Não há botão Nope"),
            (["prompt", VENDAS, "--value", "Nada=1"], USAGE, "Não há campo Nada"),
            (["prompt", VENDAS, "--value", "Clientes=C9999", "--output", out_pdf], USAGE, "Opção inexistente"),
            # the PDF button with no file named: the save dialog had no answer
            (["prompt", VENDAS, "--button", "Botao_pdf"], USAGE, "Não foi indicado o ficheiro a guardar"),
            (["company", "create", "a b", "--server", "x.db"], USAGE, "código de empresa inválido"),
            (["company", "create", "../x", "--server", "x.db"], USAGE, "código de empresa inválido"),
            (["company", "frob", "01"], USAGE, "ação desconhecida"),
            # a value the job cannot read, named before anything runs
            (["report", VENDAS, "--param", "32-13-2024", *LISTING[2:], "--output", out_pdf], USAGE,
             "data inválida '32-13-2024' para Data inicial"),
            (["report", VENDAS, *LISTING[:2], "--param", "amanhã", *LISTING[4:], "--output", out_pdf], USAGE,
             "data inválida 'amanhã' para Data final"),
            (["report", sheet, "--param", "C0001", "--param", "cinco", "--param", "1", "--output", out_pdf],
             USAGE, "número inválido 'cinco' para Primeira posição na folha"),
            # a screen nobody can see
            (["report", VENDAS, *LISTING, "--to", "screen"], USAGE, "--to screen precisa de um ecrã"),
            (["prompt", VENDAS, "--button", "botao_ecran"], USAGE, "--button botao_ecran precisa de um ecrã"),
            (["labels", "--customer", "C0001", "--first-position", "25", "--output", out_pdf], USAGE,
             "--first-position leva um número de 1 a 24, não 25: a folha de Crpt_EtiqA4.rpt tem 24 posições (3 x 8)"),
            # not found
            (["label", "--company", "77", "--customer", "C0001"], NOT_FOUND, "empresa desconhecida 77"),
            (["label", "--customer", "X999"], NOT_FOUND, "cliente desconhecido 'X999'"),
            (["label", "--document", "FA 1999/1"], NOT_FOUND, "documento de venda desconhecido"),
            (["label", "--customer", "C0001", "--printer", "Nope"], NOT_FOUND, "impressora não instalada: Nope"),
            (["report", os.path.join(self.home, "nao-existe.rpt"), "--output", out_pdf], NOT_FOUND,
             "mapa não encontrado"),
            (["params", os.path.join(self.home, "nao-existe.rpt")], NOT_FOUND, "mapa não encontrado"),
            # a name is looked for in the current folder, the company's templates and the plug-in's
            (["params", "Nada"], NOT_FOUND,
             "mapa não encontrado: Nada (procurado em ./Nada, ./Nada.rpt, %s/Nada, %s/Nada.rpt, %s/Nada, %s/Nada.rpt)"
             % (mapas, mapas, LIB, LIB)),
            (["params", "Nada.rpt", "--company", "02"], NOT_FOUND,
             "(procurado em ./Nada.rpt, %s/Nada.rpt, %s/Nada.rpt)" % (mapas[:-3] + "/02", LIB)),
            (["labels", "--customer", "C0001", "--template", "Nada", "--output", out_pdf], NOT_FOUND,
             "mapa não encontrado: Nada"),
            (["company", "test", "77"], NOT_FOUND, "empresa desconhecida 77"),
            # database
            (["label", "--company", "02", "--customer", "C0001"], DATABASE,
             "não foi possível ligar à base de dados da empresa 02"),
            (["report", VENDAS, *LISTING, "--company", "02", "--output", out_pdf], DATABASE,
             "não foi possível ligar à base de dados da empresa 02"),
            (["company", "test", "02"], DATABASE, "não foi possível ligar à base de dados da empresa 02"),
            # output
            (["report", VENDAS, *LISTING, "--output", "/nao/existe/vendas.pdf"], OUTPUT,
             "Erro 75 (Não foi possível escrever /nao/existe/vendas.pdf: o ficheiro ou a pasta não existe)"),
            (["report", VENDAS, *LISTING, "--to", "excel", "--output", "/nao/existe/vendas.xlsx"], OUTPUT,
             "o ficheiro ou a pasta não existe"),
        ]
        before = self.files_made()
        for args, status, expected in cases:
            with self.subTest(args=args):
                r = self.run_host(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertIn(expected, r.stderr)
                self.assertTrue(r.stderr.startswith("tarvonel: "), r.stderr)
                self.assertNotIn("Na função", r.stderr)  # the routine line only with --verbose
                self.assertNotIn("QStandardPaths", r.stderr)
                self.assertEqual(self.files_made(), before)

    def test_verbose_adds_the_routine_line_and_the_dialogs(self):
        r = self.run_host("--verbose", "report", VENDAS, *LISTING, "--output", "/nao/existe/v.pdf")
        self.assertEqual(r.returncode, OUTPUT)
        self.assertIn("Na função VisualizarPDF do modCrystal", r.stderr)
        r = self.run_host("label", "--customer", "C0042", "--verbose")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertIn("Impressora: Tarvonel PDF", r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 1)

    def test_a_malformed_template_is_told_from_a_missing_one(self):
        broken = os.path.join(self.home, "Partido.rpt")
        with open(broken, "w") as f:
            f.write("tarvonel-template 1\ntitle \"Partido\"\narea details {\n  section {\n    height abc\n  }\n}\n")
        missing = os.path.join(self.home, "Falta.rpt")
        out = os.path.join(self.home, "partido.pdf")
        cases = [  # arguments, status, what standard error says
            (["report", broken, "--output", out], TEMPLATE, "Modelo inválido %s, linha 5, coluna 12" % broken),
            (["params", broken], TEMPLATE, "linha 5, coluna 12"),
            (["prompt", broken, "--output", out], TEMPLATE, "linha 5, coluna 12"),
            (["labels", "--customer", "C0001", "--template", broken, "--output", out], TEMPLATE,
             "linha 5, coluna 12"),
            (["report", missing, "--output", out], NOT_FOUND, "mapa não encontrado"),
            (["params", missing], NOT_FOUND, "mapa não encontrado"),
        ]
        for args, status, expected in cases:
            for extra in ([], ["--json"]):
                with self.subTest(args=args[:1], status=status, extra=extra):
                    r = self.run_host(*args, *extra)
                    self.assertEqual(r.returncode, status, r.stderr)
                    self.assertIn(expected, r.stderr)
                    self.assertEqual(r.stdout, "")
                    self.assertFalse(os.path.exists(out))

    def test_help_lists_the_exit_statuses(self):
        for args in (["--help"], ["report", "--help"], ["label", "--help"]):
            r = self.run_host(*args)
            self.assertEqual(r.returncode, OK)
            self.assertIn("6  cancelado pelo utilizador", r.stdout)
            self.assertIn("7  mapa mal escrito", r.stdout)
        r = self.run_host()
        self.assertEqual((r.returncode, r.stdout), (USAGE, ""))


class MailFailureTest(HostCase):
    def test_a_send_that_failed_is_an_output_failure_even_when_the_outbox_kept_it(self):
        config = os.path.join(self.home, "config", "tarvonel")
        os.makedirs(config)
        with open(os.path.join(config, "mail.ini"), "w") as f:
            f.write("[SMTP]\nServidor=smtp://127.0.0.1:9\nTempoLimite=5\n")  # nobody listens there
        for extra in ([], ["--json"]):
            with self.subTest(extra=extra):
                r = self.run_host("report", VENDAS, *LISTING, "--to", "mail", "--mail-to", "ana@exemplo.pt", *extra)
                self.assertEqual(r.returncode, OUTPUT, r.stderr)
                self.assertEqual(r.stdout, "")  # nothing looks like a sent mail
                self.assertNotIn("mensagem enviada", r.stderr)
                # Whatever the outbox kept is named, as not sent.
                for kept in glob.glob(os.path.join(self.home, "data", "tarvonel", "outbox", "*.eml")):
                    self.assertIn("a mensagem não foi enviada; ficou na caixa de saída: " + kept, r.stderr)


# Documents by state and day: a multi-value number and a multi-value date parameter.
BY_STATE_AND_DAY = """tarvonel-template 1
title "Documentos"
table Vendas {
  provider "SQLOLEDB"
  data-source "demo.db"
}
parameter Estados {
  prompt "01Estados"
  type number
  multiple yes
}
parameter Dias {
  prompt "02Dias"
  type date
  multiple yes
}
select Vendas.Anulado in ?Estados
select Vendas.Data in ?Dias
order Vendas.Documento
area details {
  section {
    height 260
    field 0 0 3000 240 Vendas.Documento
  }
}
"""


class MultiValueParameterTest(HostCase):
    """Multi-value parameters of every type take values separated by "|"; a
    value that cannot be read, or an empty list, stops the job before any
    output, never printing the report unfiltered."""

    def setUp(self):
        super().setUp()
        self.template = os.path.join(self.home, "Estados.rpt")
        with open(self.template, "w") as f:
            f.write(BY_STATE_AND_DAY)
        self.out = os.path.join(self.home, "estados.pdf")

    def documents(self, sql):
        return subprocess.run(["sqlite3", os.path.join(LIB, "empresa01.db"), sql], capture_output=True,
                              text=True, check=True).stdout.split("\n")[:-1]

    def test_each_value_is_read_by_its_type(self):
        r = self.run_host("report", self.template, "--param", "0|1", "--param", "02-01-2024|2024-03-14",
                          "--output", self.out)
        self.assertEqual(r.returncode, OK, r.stderr)
        expected = self.documents("SELECT Documento FROM Vendas WHERE Anulado IN (0, 1) AND "
                                  "Data IN ('2024-01-02', '2024-03-14') ORDER BY Documento")
        self.assertGreater(len(expected), 1)
        printed = [line.strip() for line in pdftotext(self.out).splitlines() if line.strip()]
        self.assertEqual(printed, expected)
        # One state only: the other state's documents are left out.
        r = self.run_host("report", self.template, "--param", "1", "--param", "02-01-2024|2024-03-14",
                          "--output", self.out)
        self.assertEqual(r.returncode, OK, r.stderr)
        printed = [line.strip() for line in pdftotext(self.out).splitlines() if line.strip()]
        self.assertEqual(printed, self.documents(
            "SELECT Documento FROM Vendas WHERE Anulado = 1 AND Data IN ('2024-01-02', '2024-03-14') "
            "ORDER BY Documento"))

    def test_a_value_that_cannot_be_read_or_an_empty_list_makes_no_output(self):
        cases = [  # the two parameters, status, what standard error says
            (["0|um", "02-01-2024"], USAGE, "número inválido 'um' para Estados"),
            (["0|1", "02-01-2024|31-02-2024"], USAGE, "data inválida '31-02-2024' para Dias"),
            (["", "02-01-2024"], USAGE, "O parâmetro Estados não tem valor"),
        ]
        for values, status, expected in cases:
            with self.subTest(values=values):
                before = self.files_made()
                r = self.run_host("report", self.template, "--param", values[0], "--param", values[1],
                                  "--output", self.out)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(expected, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(self.out))
                self.assertEqual(self.files_made(), before)
        # Nor on the built-in printer.
        r = self.run_host("report", self.template, "--param", "", "--param", "02-01-2024", "--to", "printer",
                          "--printer", "Tarvonel PDF")
        self.assertNotEqual(r.returncode, OK)
        self.assertEqual(glob.glob(os.path.join(self.pdfdir, "*.pdf")), [])


class ProgressTest(HostCase):
    """A long run shows its progress on standard error as one line rewritten
    in place, in a terminal only."""

    def setUp(self):
        super().setUp()
        self.env["TARVONEL_PROGRESS_DELAY"] = "0"  # every run counts as long

    def test_progress_line_in_a_terminal_only(self):
        out = os.path.join(self.home, "etiquetas.pdf")
        every_customer = "|".join(subprocess.run(
            ["sqlite3", os.path.join(LIB, "empresa01.db"), "SELECT Cliente FROM Clientes"],
            capture_output=True, text=True, check=True).stdout.split())
        cases = [  # arguments, what the line counts
            (["labels", "--all-customers", "--output", out], r"1000 linhas lidas, \d+ etiquetas colocadas"),
            # The year's sales of every customer: 60 pages.
            (["report", VENDAS, "--param", "01-01-2024", "--param", "31-12-2024", "--param", every_customer, "--param", "x",
              "--param", "Falso", "--output", out], r"\d+ linhas lidas, \d+ páginas"),
        ]
        for args, counted in cases:
            with self.subTest(args=args[:2]):
                code, shown = self.run_in_terminal(args, [])
                self.assertEqual(code, OK, shown)
                self.assertRegex(shown, "\rtarvonel: " + counted + r"\.\.\.\x1b\[K")
                # The line is gone before the result is told, on a line of its own.
                self.assertRegex(shown, "\r\x1b\[K" + re.escape(out) + "\r?\n")
                code, shown = self.run_in_terminal(["--quiet", *args], [])
                self.assertEqual(code, OK, shown)
                self.assertNotIn("tarvonel:", shown)
                self.assertNotIn("\x1b[K", shown)
                # In a pipe: nothing but the result.
                r = self.run_host(*args)
                self.assertEqual(r.returncode, OK, r.stderr)
                self.assertEqual((r.stdout, r.stderr), (out + "\n", ""))


class JsonTest(HostCase):
    """--json: every line of standard output parses as one JSON object."""

    def json_lines(self, *args, status=OK):
        r = self.run_host(*args, "--json")
        self.assertEqual(r.returncode, status, r.stderr)
        return [json.loads(line) for line in r.stdout.splitlines()]

    def pages(self, path):
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
        return int(re.search(r"^Pages: +(\d+)", info, re.M).group(1))

    def test_listings(self):
        params = self.json_lines("params", "Vendas")
        self.assertEqual(len(params), 5)
        self.assertEqual(params[0], {"position": 1, "prompt": "Data inicial", "name": "DataInicial", "type": "date",
                                     "multiple": False, "defaults": []})
        self.assertEqual(params[2]["defaults"], ["C0051", "C0360", "C0441"])
        self.assertEqual((params[4]["type"], params[4]["defaults"]), ("boolean", ["Falso"]))
        companies = self.json_lines("company", "list")
        self.assertEqual([c["code"] for c in companies], ["01"])
        self.assertEqual(companies[0]["file"], os.path.join(LIB, "BELMOR.01"))
        self.assertEqual(companies[0]["server"], os.path.join(LIB, "empresa01.db"))
        [test] = self.json_lines("company", "test", "01")
        self.assertEqual((test["code"], test["connected"]), ("01", True))
        self.assertIsInstance(test["seconds"], (int, float))
        [shown] = self.json_lines("company", "show", "01")
        self.assertEqual((shown["file"], shown["password"]), (os.path.join(LIB, "BELMOR.01"), False))
        self.assertEqual(self.json_lines("company", "test", "77", status=NOT_FOUND), [])

    def test_what_each_output_produced(self):
        # Quotes, a backslash and accents in the name must come back whole.
        out = os.path.join(self.home, 'vendas "ção" \\ 1.pdf')
        [pdf] = self.json_lines("report", VENDAS, *LISTING, "--output", out)
        self.assertEqual(pdf, {"output": "pdf", "path": out, "pages": self.pages(out)})
        book = os.path.join(self.home, "vendas.xlsx")
        [workbook] = self.json_lines("report", VENDAS, *LISTING, "--to", "excel", "--output", book)
        self.assertEqual(workbook, {"output": "workbook", "path": book, "rows": 5})
        [printed] = self.json_lines("report", VENDAS, *LISTING, "--to", "printer")
        self.assertEqual(set(printed), {"output", "printer", "path", "pages"})
        self.assertEqual((printed["output"], printed["printer"]), ("print", "Tarvonel PDF"))
        self.assertEqual(printed["pages"], self.pages(printed["path"]))
        [label] = self.json_lines("label", "--customer", "C0042")
        self.assertEqual((label["output"], label["pages"]), ("print", 1))
        self.assertTrue(os.path.basename(label["path"]).startswith("Etiqueta de Cliente-C0042-"))
        sheets = os.path.join(self.home, "etiquetas.pdf")
        [labels] = self.json_lines("labels", "--customer", "C0042", "--customer", "C0007", "--output", sheets)
        self.assertEqual(labels, {"output": "pdf", "path": sheets, "pages": 1})
        [mail] = self.json_lines("report", VENDAS, *LISTING, "--to", "mail", "--mail-to", "ana@exemplo.pt",
                                 "--mail-cc", "rui@exemplo.pt")
        self.assertEqual({k: mail[k] for k in ("output", "status", "to", "cc")},
                         {"output": "mail", "status": "outbox", "to": ["ana@exemplo.pt"], "cc": ["rui@exemplo.pt"]})
        self.assertTrue(mail["path"].endswith(".eml") and os.path.isfile(mail["path"]), mail)
        [made] = self.json_lines("company", "create", "02", "--server", os.path.join(self.home, "x.db"),
                                 "--no-copy")
        self.assertEqual(made, {"code": "02", "file": os.path.join(self.obrane, "BELMOR.02")})

    def test_a_name_that_is_not_utf8_still_parses(self):
        folder = os.path.join(self.home.encode(), b"caf\xe9")
        os.makedirs(folder)
        out = os.path.join(folder, b"v.pdf")
        r = subprocess.run([TARVONEL.encode(), b"report", VENDAS.encode(), *[a.encode() for a in LISTING],
                            b"--output", out, b"--json"], capture_output=True, env=self.env, timeout=120)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(json.loads(r.stdout)["path"], os.path.join(self.home, "caf\ufffd", "v.pdf"))


class TemplateSearchTest(HostCase):
    """Every command finds a template by name the same way: the current
    folder, then the company's templates, then the plug-in's."""

    def params_count(self, name, cwd):
        r = self.run_host("params", name, cwd=cwd)
        self.assertEqual(r.returncode, OK, r.stderr)
        return len(r.stdout.splitlines()) - 1

    def test_current_folder_then_company_then_plugin(self):
        here = os.path.join(self.home, "aqui")
        company = os.path.join(self.home, "data", "tarvonel", "mapas", "01")
        os.makedirs(here)
        os.makedirs(company)
        self.assertEqual(self.params_count("Vendas", here), 5)  # the plug-in's listing
        # A template of one parameter under the same name in the company's folder wins ...
        shutil.copy(os.path.join(DEMO, "Crpt_Etiq.rpt"), os.path.join(company, "Vendas.rpt"))
        self.assertEqual(self.params_count("Vendas.rpt", here), 1)
        # ... and one of three in the current folder wins over both.
        shutil.copy(os.path.join(DEMO, "Crpt_EtiqA4.rpt"), os.path.join(here, "Vendas.rpt"))
        self.assertEqual(self.params_count("Vendas", here), 3)
        # report and prompt look the same way.
        out = os.path.join(self.home, "v.pdf")
        r = self.run_host("report", "Vendas", *LISTING, "--output", out, cwd=self.home)
        self.assertEqual(r.returncode, USAGE, r.stderr)  # the company's one-parameter template
        self.assertIn("o mapa tem 1 parâmetros", r.stderr)
        os.remove(os.path.join(company, "Vendas.rpt"))
        r = self.run_host("report", "Vendas", *LISTING, "--output", out, cwd=self.home)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertIn("FA 2024/34", pdftotext(out))
        r = self.run_host("prompt", "Vendas", "--button", "Botao_pdf", "--value", "Clientes=1", "--output", out,
                          cwd=self.home)
        self.assertEqual(r.returncode, OK, r.stderr)
        # labels' own default comes from the company's folder before the plug-in's, never from here.
        shutil.copy(os.path.join(DEMO, "Crpt_Etiq.rpt"), os.path.join(here, "Crpt_EtiqA4.rpt"))
        r = self.run_host("labels", "--customer", "C0042", "--output", out, cwd=here)
        self.assertEqual(r.returncode, OK, r.stderr)
        shutil.copy(os.path.join(DEMO, "Crpt_Etiq.rpt"), os.path.join(company, "Crpt_EtiqA4.rpt"))
        r = self.run_host("labels", "--customer", "C0042", "--output", out, cwd=here)
        self.assertEqual(r.returncode, USAGE, r.stderr)  # the single label takes no list
        self.assertIn(os.path.join(company, "Crpt_EtiqA4.rpt"), r.stderr)


@unittest.skipUnless(os.environ.get("TARVONEL_TEST_CUPS_QUEUE"), "no CUPS test queue")
class PrintableAreaTest(HostCase):
    """A CUPS queue whose paper has unprintable edges: a template drawing
    there gets one warning naming the object and the margin."""

    QUEUE = "TarvonelTestMargins"

    def setUp(self):
        super().setUp()
        if subprocess.run(["lpstat", "-p", os.environ["TARVONEL_TEST_CUPS_QUEUE"]],
                          capture_output=True).returncode != 0:
            self.skipTest("the CUPS test queue could not be set up")
        # The test queue's driver with 12 points (4.2 mm) that A4 paper cannot take on each edge.
        with open("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", encoding="latin-1") as f:
            ppd = f.read().replace('*ImageableArea A4/A4: "0 0 595 842"', '*ImageableArea A4/A4: "12 12 583 830"')
        path = os.path.join(self.home, "margins.ppd")
        with open(path, "w", encoding="latin-1") as f:
            f.write(ppd)
        subprocess.run(["lpadmin", "-p", self.QUEUE, "-E", "-v", "cups-pdf:/", "-P", path], check=True)
        self.addCleanup(subprocess.run, ["lpadmin", "-x", self.QUEUE], capture_output=True)
        del self.env["CUPS_SERVER"]

    def test_warned_once_for_a_queue_with_margins_only(self):
        for queue, warned in ((self.QUEUE, True), (os.environ["TARVONEL_TEST_CUPS_QUEUE"], False),
                              ("Tarvonel PDF", False)):
            with self.subTest(queue=queue):
                r = self.run_host("labels", "--customer", "C0042", "--customer", "C0007", "--printer", queue)
                self.assertEqual(r.returncode, OK, r.stderr)
                self.assertEqual(len(r.stdout.splitlines()), 1, r.stdout)
                warnings = [l for l in r.stderr.splitlines() if "aviso:" in l]
                if not warned:
                    self.assertEqual(warnings, [], r.stderr)
                    continue
                self.assertEqual(len(warnings), 1, r.stderr)
                self.assertRegex(warnings[0], r"^tarvonel: aviso: a impressora %s não imprime nos 4,2 mm junto à "
                                 r"borda (esquerda|direita|de cima|de baixo) do papel, e o objeto \S.* de "
                                 r"Crpt_EtiqA4.rpt fica a 2,[45] mm dessa borda: pode sair cortado$" % queue)
        self.env["LC_ALL"] = "en_US.UTF-8"
        r = self.run_host("report", VENDAS, *LISTING, "--to", "printer", "--printer", self.QUEUE)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertNotIn("warning", r.stderr)  # the listing keeps margins of 10 mm


class ParamsTest(HostCase):
    def test_params_of_the_demo_templates(self):
        r = self.run_host("params", VENDAS)
        self.assertEqual(r.returncode, OK, r.stderr)
        lines = [l.split() for l in r.stdout.splitlines()]
        self.assertEqual(lines[0][:4], ["#", "pedido", "nome", "tipo"])
        self.assertEqual(lines[1], ["1", "Data", "inicial", "DataInicial", "data", "não"])
        self.assertEqual(lines[3], ["3", "Clientes", "Clientes", "texto", "sim", "C0051|C0360|C0441"])
        self.assertEqual(lines[5], ["5", "Incluir", "documentos", "anulados", "IncluirAnulados", "lógico",
                                    "não", "Falso"])
        r = self.run_host("params", os.path.join(DEMO, "Crpt_Etiq.rpt"))
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 2)
        self.assertIn("texto", r.stdout)

    def test_boolean_words(self):
        # FA 2024/97 of C0504 is cancelled: listed only when the Boolean is true.
        args = ["--param", "01-03-2024", "--param", "31-03-2024", "--param", "C0504", "--param", "x"]
        words = [("Verdadeiro", True), ("verdadeiro", True), ("Sim", True), ("True", True), ("1", True),
                 ("Falso", False), ("Não", False), ("nao", False), ("FALSE", False), ("0", False)]
        for word, included in words:
            with self.subTest(word=word):
                out = os.path.join(self.home, "b.pdf")
                r = self.run_host("report", VENDAS, *args, "--param", word, "--output", out)
                self.assertEqual(r.returncode, OK, r.stderr)
                self.assertEqual("FA 2024/97" in pdftotext(out), included)
        for word in ("Talvez", "", "sim sim", "2", "V"):
            with self.subTest(refused=word):
                r = self.run_host("report", VENDAS, *args, "--param", word, "--output",
                                  os.path.join(self.home, "r.pdf"))
                self.assertEqual(r.returncode, USAGE, r.stderr)

    def test_the_demo_defaults_give_data(self):
        out = os.path.join(self.home, "omissao.pdf")
        # The customers are chosen from the template's list; none chosen is refused.
        r = self.run_host("prompt", VENDAS, "--button", "Botao_pdf", "--value", "Clientes=1", "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(r.stdout, out + "\n")
        text = pdftotext(out)
        self.assertIn("Vendas de 2024", text)
        self.assertIn("C0051", text)
        self.assertRegex(text, r"FA 2024/\d+")
        os.remove(out)
        r = self.run_host("prompt", VENDAS, "--button", "Botao_pdf", "--output", out)
        self.assertEqual(r.returncode, USAGE, r.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertIn("O parâmetro Clientes não tem valor", r.stderr)


class TemplateFormatTest(HostCase):
    def copy_demo(self, name):
        folder = os.path.join(self.home, "mapas")
        os.makedirs(folder, exist_ok=True)
        for f in (name, "logotipo.png"):
            shutil.copy(os.path.join(DEMO, f), folder)
        return os.path.join(folder, name)

    def test_prints_the_canonical_text_and_writes_only_a_change(self):
        path = self.copy_demo("Vendas.rpt")
        with open(path, "rb") as f:
            original = f.read()
        r = self.run_host("template", "format", path)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(r.stderr, "")
        canonical = r.stdout
        self.assertIn("# Os clientes da listagem: pelo menos um (uma lista vazia é recusada).\nparameter Clientes {\n", canonical)
        self.assertIn("    subreport 400 260 10372 240 Linhas {\n      pass Vendas.Documento ?Documento\n", canonical)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), original)  # without --write the file stays

        r = self.run_host("template", "format", path, "--write")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (OK, path + "\n", ""))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), canonical)
        self.assertEqual(sorted(os.listdir(os.path.dirname(path))), ["Vendas.rpt", "logotipo.png"])

        # Canonical already: the file is not replaced (same inode), nothing is said.
        inode = os.stat(path).st_ino
        r = self.run_host("template", "format", path, "--write")
        self.assertEqual((r.returncode, r.stdout), (OK, ""), r.stderr)
        self.assertEqual(os.stat(path).st_ino, inode)
        r = self.run_host("--json", "template", "format", path, "--write")
        self.assertEqual(json.loads(r.stdout), {"output": "template", "path": path, "changed": False})

        # The rewritten template runs as the original did.
        r = self.run_host("params", path)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(r.stdout, self.run_host("params", VENDAS).stdout)

    def test_a_template_that_does_not_load_is_reported_and_left(self):
        path = os.path.join(self.home, "partido.rpt")
        text = "tarvonel-template 1\npage {\n  top-margin abc\n}\n"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        for args in ([], ["--write"]):
            with self.subTest(args=args):
                r = self.run_host("template", "format", path, *args)
                self.assertEqual(r.returncode, TEMPLATE, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertIn("linha 3, coluna 14", r.stderr)
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), text)
        r = self.run_host("template", "format", os.path.join(self.home, "nenhum.rpt"))
        self.assertEqual((r.returncode, r.stdout), (NOT_FOUND, ""), r.stderr)
        r = self.run_host("template", "indent", path)
        self.assertEqual(r.returncode, USAGE, r.stderr)

    def test_a_read_only_template_is_refused_as_it_was(self):
        path = self.copy_demo("Crpt_EtiqA4.rpt")
        os.chmod(path, 0o444)
        with open(path, "rb") as f:
            original = f.read()
        r = self.run_host("template", "format", path, "--write")
        self.assertEqual(r.returncode, OUTPUT, r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertIn("só de leitura", r.stderr)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), original)


class CompanyTest(HostCase):
    def test_create_list_show_and_test_on_sqlite(self):
        db = os.path.join(self.home, "empresa02.db")
        shutil.copy(os.path.join(LIB, "empresa01.db"), db)
        # Without a terminal the first folder needs a decision.
        r = self.run_host("company", "create", "02", "--server", db)
        self.assertEqual(r.returncode, USAGE)
        self.assertIn("esconde as empresas 01", r.stderr)
        self.assertFalse(os.path.exists(self.obrane))

        r = self.run_host("company", "create", "02", "--server", db, "--copy-existing",
                          "--password-stdin", stdin="segredo-muito-secreto\n")
        self.assertEqual(r.returncode, OK, r.stderr)
        path = r.stdout.strip()
        self.assertEqual(path, os.path.join(self.obrane, "BELMOR.02"))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.assertIn("copiada a empresa 01", r.stderr)
        self.assertEqual(os.stat(os.path.join(self.obrane, "BELMOR.01")).st_mode & 0o777, 0o600)

        r = self.run_host("company", "list")
        self.assertEqual(r.returncode, OK, r.stderr)
        codes = [l.split("\t") for l in r.stdout.splitlines()]
        self.assertEqual([c[0] for c in codes], ["01", "02"])
        self.assertEqual(codes[1][1], db)

        show = self.run_host("company", "show", "02")
        self.assertIn("Password: (definida)", show.stdout)
        self.assertNotIn("segredo", show.stdout + show.stderr)

        r = self.run_host("company", "test", "02")
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertRegex(r.stdout, r"^empresa 02: ligação aberta em \d+\.\d{3} s\n$")
        # The demo company still prints from its copy.
        r = self.run_host("label", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr)

        r = self.run_host("company", "create", "02", "--server", db)
        self.assertEqual(r.returncode, USAGE)
        self.assertIn("já existe", r.stderr)

    def test_first_folder_in_a_terminal_asks(self):
        code, shown = self.run_in_terminal(
            ["company", "create", "03", "--server", os.path.join(self.home, "x.db")],
            [("[S/n]", "n")])
        self.assertEqual(code, OK, shown)
        self.assertIn("deixam de ser lidas", shown)
        self.assertEqual(os.listdir(self.obrane), ["BELMOR.03"])

    def test_a_value_the_settings_file_cannot_hold_is_a_usage_error_naming_it(self):
        db = os.path.join(self.home, "x.db")
        cases = [
            (["--server", db + "\r\nPassword=x"], "", "--server", "quebra de linha"),
            (["--server", db, "--user", "sa\n"], "", "--user", "quebra de linha"),
            (["--server", db, "--database", "公司"], "", "--database", "Windows-1252) não guarda (公)"),
            (["--server", db, "--password-stdin"], "segredo\u0141\n", "palavra-passe", "Windows-1252"),
            (["--server", db, "--password-stdin"], "seg\0redo\n", "palavra-passe", "NUL"),
        ]
        for args, stdin, named, problem in cases:
            with self.subTest(args=args, stdin=stdin):
                r = self.run_host("company", "create", "04", "--no-copy", *args, stdin=stdin)
                self.assertEqual(r.returncode, USAGE, r.stderr)
                self.assertIn(named, r.stderr)
                self.assertIn(problem, r.stderr)
                self.assertNotIn("redo", r.stderr)  # never a password's characters
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(self.obrane))  # nothing made

    def test_an_empty_password_line_is_an_empty_password(self):
        for code, stdin in (("04", "\n"), ("05", "\r\n"), ("06", "")):
            r = self.run_host("company", "create", code, "--server", os.path.join(self.home, "x.db"),
                              "--no-copy", "--password-stdin", stdin=stdin)
            self.assertEqual(r.returncode, OK, r.stderr)
            with open(r.stdout.strip(), "rb") as f:
                self.assertIn(b"Password=\r\n", f.read())
            self.assertIn("Password: (nenhuma)", self.run_host("company", "show", code).stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"), "a private mount needs root")
    def test_a_full_disk_says_so(self):
        # The companies' folder on a small tmpfs, filled, in a private mount namespace.
        os.makedirs(self.obrane)
        script = ('mount -t tmpfs -o size=64k tarvonel-cheio "$1" || exit 99\n'
                  'dd if=/dev/zero of="$1/enche" bs=4k 2>/dev/null\n'
                  'dd if=/dev/zero of="$1/enche" bs=1 oflag=append conv=notrunc 2>/dev/null\n'
                  'shift; "$@"; status=$?; ls -A "$OBRANE"; exit $status\n')
        env = dict(self.env, OBRANE=self.obrane)
        r = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", self.obrane,
                            TARVONEL, "company", "create", "06", "--server", "srv", "--password-stdin"],
                           input="segredo\n", capture_output=True, text=True, env=env, timeout=120)
        self.assertNotEqual(r.returncode, 99, r.stderr)
        self.assertEqual(r.returncode, OUTPUT, r.stderr)
        self.assertIn("BELMOR.06: não há espaço livre no dispositivo", r.stderr)
        self.assertEqual(r.stdout, "enche\n")  # no company file, no temporary file


class RefusingSmtpServer:
    """An SMTP server on a loopback port that hears each message whole and
    refuses it."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.messages = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn, conn.makefile("rb") as lines:
                conn.sendall(b"220 sink ESMTP\r\n")
                in_data = False
                for line in lines:
                    if in_data:
                        if line == b".\r\n":
                            self.messages += 1
                            conn.sendall(b"554 5.6.0 Message refused\r\n")
                            in_data = False
                    elif line[:4].upper() == b"DATA":
                        conn.sendall(b"354 go on\r\n")
                        in_data = True
                    elif line[:4].upper() == b"QUIT":
                        conn.sendall(b"221 bye\r\n")
                        break
                    else:
                        conn.sendall(b"250 OK\r\n")

    def close(self):
        self.sock.close()


class SilentServer:
    """A loopback port that accepts connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.sock.close()
        for c in self.held:
            c.close()


class TimeoutTest(HostCase):
    """The connection time-out holds for every driver against a server that
    accepts and never answers, and the host says that it is waiting."""

    DRIVERS = [("SQLOLEDB", None), ("SQLOLEDB", "PostgreSQL Unicode")]

    def test_silent_server(self):
        server = SilentServer()
        self.addCleanup(server.close)
        config = os.path.join(self.home, "config", "tarvonel")
        os.makedirs(config)
        for driver in ("FreeTDS", "PostgreSQL Unicode"):
            with self.subTest(driver=driver):
                with open(os.path.join(config, "dataaccess.ini"), "w") as f:
                    f.write("[Ligacao]\nTempoLigacao=1\n[Controladores]\nSQLOLEDB=%s\n" % driver)
                shutil.rmtree(self.obrane, ignore_errors=True)
                self.make_company("05", "127.0.0.1,%d" % server.port, "--database", "EMP05",
                                  "--user", "sa", "--password-stdin", stdin="x\n")
                for args in (["company", "test", "05"], ["label", "--company", "05", "--customer", "C0001"],
                             ["report", VENDAS, *LISTING, "--company", "05", "--output",
                              os.path.join(self.home, "t.pdf")]):
                    start = time.monotonic()
                    r = self.run_host(*args, timeout=60)
                    took = time.monotonic() - start
                    self.assertEqual(r.returncode, DATABASE, r.stderr)
                    # Given up after the configured second, not the default five: the
                    # rest of the bound is for a loaded machine's start-up.
                    self.assertLess(took, 4.5, args)
                    self.assertIn("à espera", r.stderr)


class PostgresTest(HostCase):
    """The demo company copied onto the test PostgreSQL cluster, its tables
    made the usual way (unquoted names, so folded to lower case), printed
    with the same templates as on SQLite."""

    PASSWORD = "Seg;re}do'\"x"

    def setUp(self):
        super().setUp()
        state = os.environ["TARVONEL_PG_STATE"]
        env = dict(l.split("=", 1) for l in open(os.path.join(state, "pg.env")).read().split())
        self.port, self.dir = env["PGTEST_PORT"], env["PGTEST_DIR"]
        self.env["ODBCSYSINI"] = state
        self.load_demo_copy()
        # The company's own driver: the provider's stays FreeTDS for SQL Server companies.
        self.make_company("06", "127.0.0.1,%s" % self.port, "--database", "demo06", "--user", "tarvonel",
                          "--driver", "PostgreSQL Tarvonel", "--password-stdin", stdin=self.PASSWORD + "\n")

    def psql(self, database, sql):
        cmd = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", self.dir, "-p", self.port, "-U", "postgres",
               "-d", database]
        if os.getuid() == 0:
            cmd = ["runuser", "-u", "postgres", "--"] + cmd
        subprocess.run(cmd, input=sql, text=True, check=True, capture_output=True)

    def load_demo_copy(self):
        import sqlite3
        self.psql("postgres", "DROP DATABASE IF EXISTS demo06; CREATE DATABASE demo06 OWNER tarvonel;")
        sql = ["SET ROLE tarvonel;", open(os.path.join(DEMO, "schema.sql")).read()]
        db = sqlite3.connect(os.path.join(LIB, "empresa01.db"))
        for table in ("Clientes", "Vendas", "LinhasVendas"):
            for row in db.execute("SELECT * FROM %s" % table):
                values = ", ".join("NULL" if v is None else str(v) if isinstance(v, (int, float))
                                   else "'" + v.replace("'", "''") + "'" for v in row)
                sql.append("INSERT INTO %s VALUES (%s);" % (table, values))
        self.psql("demo06", "\n".join(sql))

    def psql_value(self, sql):
        cmd = ["psql", "-X", "-q", "-t", "-A", "-h", self.dir, "-p", self.port, "-U", "postgres", "-d", "demo06",
               "-c", sql]
        if os.getuid() == 0:
            cmd = ["runuser", "-u", "postgres", "--"] + cmd
        return subprocess.run(cmd, text=True, check=True, capture_output=True).stdout.strip()

    def hold_lock(self, table):
        """Another session's exclusive lock on the table; answers what lets it go."""
        cmd = ["psql", "-X", "-q", "-h", self.dir, "-p", self.port, "-U", "postgres", "-d", "demo06"]
        if os.getuid() == 0:
            cmd = ["runuser", "-u", "postgres", "--"] + cmd
        holder = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        holder.stdin.write("BEGIN;\nLOCK TABLE %s IN ACCESS EXCLUSIVE MODE;\n" % table)
        holder.stdin.flush()

        def release():
            if holder.poll() is None:
                holder.stdin.write("COMMIT;\n")
                holder.stdin.close()
                holder.wait(timeout=60)
        self.addCleanup(release)
        held = ("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                "WHERE c.relname = '%s' AND l.mode = 'AccessExclusiveLock' AND l.granted" % table)
        while self.psql_value(held) != "1":
            self.assertIsNone(holder.poll(), "the lock could not be taken")
            time.sleep(0.05)
        return release

    def test_queries_that_outlive_tempoconsulta_fail_as_database_failures(self):
        """A table locked by another session: the query is cancelled after
        TempoConsulta and the run ends in status 4, naming the table; never in
        a wait without end, nor in success. (A frozen server process is
        tried on each session by dataaccess_pg_tests and reportrt_pg_tests.)"""
        config = os.path.join(self.home, "config", "tarvonel")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "dataaccess.ini"), "w") as f:
            f.write("[Ligacao]\nTempoConsulta=2\n")
        out = os.path.join(self.home, "vendas.pdf")

        # The host's own check of the customer.
        release = self.hold_lock("clientes")
        r = self.run_host("label", "--company", "06", "--customer", "C0042", timeout=60)
        self.assertEqual(r.returncode, DATABASE, r.stderr)
        self.assertIn("não respondeu em 2 s (TempoConsulta) à consulta: SELECT Nome FROM Clientes", r.stderr)
        self.assertEqual(r.stdout, "")
        release()

        # The report's logon test waits as long and finds the logon good; the
        # report's query then tells of the time-out.
        self.hold_lock("vendas")
        r = self.run_host("report", VENDAS, *LISTING, "--company", "06", "--output", out, timeout=60)
        self.assertEqual(r.returncode, DATABASE, r.stderr)
        self.assertIn("não respondeu em 2 s (TempoConsulta) à consulta das tabelas", r.stderr)
        self.assertIn("Vendas", r.stderr)
        self.assertNotIn("Erro na ligação", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.exists(out))

    def test_label_and_listing_on_postgresql(self):
        self.assertIn("Controlador: PostgreSQL Tarvonel", self.run_host("company", "show", "06").stdout)
        listed = [l.split("\t")[:3] for l in self.run_host("company", "list").stdout.splitlines()]
        self.assertIn(["06", "127.0.0.1,%s" % self.port, "demo06"], listed)
        r = self.run_host("company", "test", "06")
        self.assertEqual(r.returncode, OK, r.stderr)
        r = self.run_host("label", "--company", "06", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr)
        text = pdftotext(r.stdout.strip())
        self.assertIn("Manuel D'Oliveira & Filhos, Lda.", text)
        self.assertIn("1300-343", text)
        out = os.path.join(self.home, "vendas.pdf")
        r = self.run_host("report", VENDAS, *LISTING, "--company", "06", "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        text = pdftotext(out)
        self.assertIn("FA 2024/34", text)
        self.assertIn("Beatriz Vieira Pereira", text)
        self.assertNotIn("PASSWORD", r.stderr)
        r = self.run_host("label", "--company", "06", "--customer", "X999")
        self.assertEqual(r.returncode, NOT_FOUND, r.stderr)
        # A batch of labels in the order given; an unknown code refuses it.
        out = os.path.join(self.home, "etiquetas.pdf")
        r = self.run_host("labels", "--company", "06", "--customer", "C0042", "--customer", "X999", "--output", out)
        self.assertEqual(r.returncode, NOT_FOUND, r.stderr)
        self.assertIn("X999", r.stderr)
        r = self.run_host("labels", "--company", "06", "--customer", "C0042", "--customer", "C0007",
                          "--customer", "C0042", "--output", out)
        self.assertEqual(r.returncode, OK, r.stderr)
        codes = re.findall(r"\bC\d{4}\b", subprocess.run(["pdftotext", out, "-"], capture_output=True,
                                                          text=True, check=True).stdout)
        self.assertEqual(codes, ["C0042", "C0007", "C0042"])
        # Side by side: the SQLite company prints as before.
        r = self.run_host("label", "--company", "01", "--customer", "C0042")
        self.assertEqual(r.returncode, OK, r.stderr)

    def test_label_from_the_example_host_on_postgresql(self):
        """The embedding kit's default platform opens the company as the commands do."""
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        r = subprocess.run([os.environ["TARVONEL_LABEL_HOST"], "C0042", "06"], capture_output=True, text=True,
                           env=self.env, timeout=120)
        self.assertEqual(r.returncode, OK, r.stdout + r.stderr)
        pdfs = glob.glob(os.path.join(self.pdfdir, "*.pdf"))
        self.assertEqual(len(pdfs), 1, r.stdout + r.stderr)
        self.assertIn("Manuel D'Oliveira & Filhos, Lda.", pdftotext(pdfs[0]))

    @unittest.skipUnless(xsession.available(), "needs Xvfb, openbox, xdotool, xprop, wmctrl, xrandr and ImageMagick")
    def test_label_from_the_desktop_on_postgresql(self):
        x = xsession.XSession()
        self.addCleanup(x.close)
        self.env.pop("QT_QPA_PLATFORM")
        self.env["DISPLAY"] = x.display
        host = subprocess.Popen([TARVONEL, "desktop", "--company", "06"], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: host.poll() is None and (host.kill(), host.communicate()))
        window = xsession.wait_for(lambda: x.windows("^Tarvonel .* Documentos de venda$", host.pid), "the desktop")[0]
        # The newest document comes first and is selected: its customer's label.
        import sqlite3
        name = sqlite3.connect(os.path.join(LIB, "empresa01.db")).execute(
            "SELECT c.Nome FROM Vendas v JOIN Clientes c ON c.Cliente = v.Cliente "
            "ORDER BY v.Data DESC, v.Documento LIMIT 1").fetchone()[0]

        # Once: the key waits for the window to have the keyboard, which the
        # printer dialog takes from it as soon as it opens.
        x.key(window, "ctrl+e")
        chooser = xsession.wait_for(lambda: x.windows("^Sele.*o de Impressora$", host.pid), "the printer dialog")[0]
        x.key(chooser, "Return")  # the built-in printer, preselected
        printing = xsession.wait_for(lambda: x.windows("^Imprimir$", host.pid), "the print dialog")[0]
        x.key(printing, "Return")  # OK, the default button
        pdfs = xsession.wait_for(lambda: glob.glob(os.path.join(self.pdfdir, "*.pdf")), "the label's PDF")
        xsession.wait_for(lambda: name in pdftotext(pdfs[0]), "the label of " + name)
        x.close_window(window)
        self.assertEqual(host.wait(timeout=60), OK, host.communicate())


class ModuleTest(HostCase):
    """The heavy libraries are loaded by the commands that use them only."""

    HEAVY = {"libQt6Widgets.so.6", "libcurl.so.4", "libxlsxwriter.so.4", "libodbc.so.2", "libcups.so.2",
             "libicui18n.so.72"}
    MODULES = {"tarvonel-qt.so", "tarvonel-smtp.so", "tarvonel-xlsx.so", "tarvonel-odbc.so",
               "tarvonel-report_odbc.so", "tarvonel-cups.so", "tarvonel-collation.so"}

    def loaded(self, *args):
        """Runs the host with the loader's trace: the exit status and the
        names of the libraries and modules it loaded."""
        env = dict(self.env, LD_DEBUG="files")
        result = subprocess.run([TARVONEL, *args], input="", capture_output=True, text=True, env=env,
                                timeout=120)
        names = {os.path.basename(m) for m in re.findall(r"file=(\S+)\s+\[", result.stderr)}
        return result.returncode, names

    def test_each_command_loads_only_what_it_uses(self):
        listing = [VENDAS, "--param", "01-01-2020", "--param", "31-12-2030", "--param", "C0051",
                   "--param", "x", "--param", "Falso"]
        workbook = os.path.join(self.home, "vendas.xlsx")
        # The listing sorts its customers by name, by ICU's collation.
        collation = {"tarvonel-collation.so", "libicui18n.so.72"}
        cases = [
            (["--help"], set()),
            (["params", VENDAS], set()),
            # The printer dialog lists the CUPS queues, but no scheduler listens at
            # CUPS_SERVER: libcups is not loaded to hear that (CupsTest lists real ones).
            (["label", "--customer", "C0042"], set()),
            # The label sheet orders by customer code: plain ASCII, collated without ICU.
            (["labels", "--customer", "C0042", "--customer", "C0007", "--output",
              os.path.join(self.home, "e.pdf")], set()),
            (["labels", "--all-customers", "--output", os.path.join(self.home, "todos.pdf")], set()),
            (["report", *listing, "--to", "pdf", "--output", os.path.join(self.home, "v.pdf")], collation),
            (["report", *listing, "--to", "excel", "--output", workbook],
             {"tarvonel-xlsx.so"} | collation),
            (["--ui", "qt", "report", *listing, "--to", "pdf", "--output", os.path.join(self.home, "q.pdf")],
             {"tarvonel-qt.so", "libQt6Widgets.so.6"} | collation),
        ]
        for args, wanted in cases:
            with self.subTest(args=args[:2]):
                status, names = self.loaded(*args)
                self.assertEqual(status, OK)
                self.assertEqual(names & (self.HEAVY | self.MODULES), wanted)

    def test_a_missing_module_is_named_with_its_path(self):
        # A plug-in folder of its own, with the label's files and no modules.
        folder = os.path.join(self.home, "plugin")
        os.makedirs(folder)
        for name in ["libtarvonel.so", "Crpt_Etiq.rpt", "BELMOR.01", "empresa01.db"]:
            shutil.copy(os.path.join(LIB, name), folder)
        self.env["TARVONEL_LIBRARY"] = os.path.join(folder, "libtarvonel.so")
        # The label needs none.
        self.assertEqual(self.run_host("label", "--customer", "C0042").returncode, OK)
        for lang, text in [("C.UTF-8", "as janelas Qt precisam do módulo "),
                           ("en_US.UTF-8", "the Qt windows need the module ")]:
            with self.subTest(lang=lang):
                self.env["LC_ALL"] = lang
                result = self.run_host("--ui", "qt", "label", "--customer", "C0042")
                self.assertEqual(result.returncode, FAILURE)
                self.assertEqual(result.stdout, "")
                self.assertIn(text + os.path.join(folder, "tarvonel-qt.so"), result.stderr)


class LanguageTest(HostCase):
    def test_portuguese_and_english(self):
        self.make_company("02", os.path.join(self.home, "sem-base.db"))
        cases = [  # (args, Portuguese, English)
            (["company", "test", "02"], "não foi possível ligar à base de dados da empresa 02",
             "cannot reach the database of company 02"),
            (["label"], "indique --customer ou --document", "give either --customer or --document"),
            (["label", "--company", "77", "--customer", "C1"], "empresa desconhecida 77", "unknown company 77"),
            (["report", VENDAS, *LISTING, "--output", "/nao/existe/v.pdf"],
             "o ficheiro ou a pasta não existe", "o ficheiro ou a pasta não existe"),
            (["report", VENDAS, "--param", "x", "--output", "v.pdf"], "o mapa tem 5 parâmetros",
             "the template has 5 parameters"),
            (["--help"], "comandos:", "commands:"),
            (["params", VENDAS], "pedido", "prompt"),
        ]
        for lang, column in (("pt_PT.UTF-8", 1), ("en_GB.UTF-8", 2), ("C.UTF-8", 1)):
            self.env["LC_ALL"] = lang
            for case in cases:
                with self.subTest(lang=lang, args=case[0]):
                    r = self.run_host(*case[0])
                    self.assertIn(case[column], r.stdout + r.stderr)
        # English lines hold no Portuguese words of the host's own.
        self.env["LC_ALL"] = "en_US.UTF-8"
        r = self.run_host("label", "--customer", "C0001", "--printer", "Nope")
        self.assertEqual(r.stderr, "tarvonel: printer not installed: Nope (installed: Tarvonel PDF)\n")
        # A reason of the operating system in the host's own line is in its language:
        # the data folder below a plain file cannot be made.
        blocker = os.path.join(self.home, "ficheiro")
        open(blocker, "w").close()
        self.env["XDG_DATA_HOME"] = os.path.join(blocker, "data")
        args = ["company", "create", "09", "--server", "x.db", "--no-copy"]
        r = self.run_host(*args)
        self.assertEqual((r.returncode, r.stdout), (OUTPUT, ""), r.stderr)
        self.assertIn(": Not a directory", r.stderr)
        self.assertTrue(r.stderr.startswith("tarvonel: cannot use "), r.stderr)
        self.env["LC_ALL"] = "pt_PT.UTF-8"
        r = self.run_host(*args)
        self.assertIn(": não é uma pasta", r.stderr)
        self.assertTrue(r.stderr.startswith("tarvonel: não foi possível usar "), r.stderr)

    def test_company_values_the_settings_file_cannot_hold_are_refused(self):
        # The settings file is Windows-1252: "Ł" cannot be stored, and must not become "?".
        r = self.run_host("company", "create", "03", "--server", "srv", "--password-stdin", "--no-copy",
                          stdin="p\u00e4ssw\u00f6rd\u20ac\u0141\n")
        self.assertEqual(r.returncode, USAGE, r.stderr)
        self.assertIn("a palavra-passe (--password-stdin) tem caracteres", r.stderr)
        self.assertIn("Windows-1252", r.stderr)
        self.assertEqual(r.stdout, "")
        path = os.path.join(self.home, "data", "tarvonel", "obrane", "BELMOR.03")
        if os.path.exists(path):
            with open(path, "rb") as f:
                self.assertNotIn(b"Password", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
