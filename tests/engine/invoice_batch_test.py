#!/usr/bin/env python3
"""The demo invoice batch (examples/demo/Faturas.rpt) printed by the built
host on the demo company, its PDF read back with pdftotext: every invoice
numbers its own pages, carries its running total from page to page, and its
totals and VAT agree with the lines in the database, summed here in exact
decimals. With no invoice found it prints its notice; a template that
refuses to print nothing ends with status 3 and writes nothing."""
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest
from decimal import ROUND_HALF_UP, Decimal

TARVONEL = os.environ["TARVONEL"]
HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "examples", "demo")
DATABASE = os.path.join(os.path.dirname(TARVONEL), "..", "lib", "empresa01.db")
BATCH = ["FT 2023/1", "FT 2023/2", "FT 2023/3"]
OK, NOT_FOUND = 0, 3
CENT = Decimal("0.01")


def rate(article):
    return {"C": 13, "D": 6}.get(article[0], 23)


def amount(text):
    """'1.234,56' as a Decimal."""
    return Decimal(text.replace(".", "").replace(",", "."))


def pt(value):
    """A Decimal as the report prints it: '1.234,56'."""
    return "{:,.2f}".format(value).replace(",", " ").replace(".", ",").replace(" ", ".")


def lines_of(document):
    with sqlite3.connect(DATABASE) as db:
        rows = db.execute("SELECT Linha, Artigo, Quantidade, Preco FROM LinhasVendas WHERE Documento = ? "
                          "ORDER BY Linha", (document,)).fetchall()
    # The decimals the stored doubles stand for, as the report adds them.
    return [(n, article, Decimal(repr(q)) * Decimal(repr(p))) for n, article, q, p in rows]


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    count = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    return [subprocess.run(["pdftotext", "-layout", "-f", str(p), "-l", str(p), pdf, "-"], check=True,
                           capture_output=True, text=True).stdout for p in range(1, count + 1)]


def figure(label, page):
    m = re.search(re.escape(label) + r"\s+(-?[\d.]+,\d\d)\b", page)
    return amount(m.group(1)) if m else None


class InvoiceBatchTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvonel-faturas-")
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
        self.out = os.path.join(self.home, "faturas.pdf")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def print_batch(self, documents, template=os.path.join(DEMO, "Faturas.rpt")):
        return subprocess.run([TARVONEL, "report", template, "--param", "|".join(documents), "--to", "pdf",
                               "--output", self.out], capture_output=True, text=True, env=self.env, timeout=300)

    def test_each_invoice_numbers_its_pages_carries_its_total_and_agrees_with_sql(self):
        r = self.print_batch(BATCH)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(r.stdout.strip(), self.out)
        pages = pages_of(self.out)
        # Page by page: whose invoice it is and its "Página n de N".
        seen = []
        for text in pages:
            doc = re.search(r"Fatura (FT \d+/\d+)", text).group(1)
            n, of = map(int, re.search(r"Página (\d+) de (\d+)", text).groups())
            seen.append((doc, n, of))
        expected = []
        for doc in BATCH:
            count = sum(1 for d, _, _ in seen if d == doc)
            expected += [(doc, n, count) for n in range(1, count + 1)]
        self.assertEqual(seen, expected)
        # The long invoices run over several pages, the short one takes one.
        self.assertEqual([of for d, n, of in seen if n == 1], [2, 1, 3])

        batch_base = Decimal(0)
        for doc in BATCH:
            lines = lines_of(doc)
            value = {n: v for n, _, v in lines}
            own = [(k, text) for k, (text, (d, _, _)) in enumerate(zip(pages, seen)) if d == doc]
            carried = Decimal(0)
            for i, (k, text) in enumerate(own):
                printed = [int(n) for n in re.findall(r"^\s*(\d+)\s+[A-E]\d{3}\s", text, re.M)]
                self.assertTrue(printed, text)
                self.assertEqual(figure("Transporte", text), carried if i > 0 else None, text)
                carried = sum(value[n] for n in value if n <= max(printed))
                last = i + 1 == len(own)
                self.assertEqual(figure("A transportar", text), None if last else carried.quantize(CENT), text)
            base = sum(value.values())
            vat = sum((v * rate(a) / 100).quantize(CENT, ROUND_HALF_UP) for _, a, v in lines)
            last_page = pages[own[-1][0]]
            self.assertEqual(figure("Total sem IVA", last_page), base.quantize(CENT, ROUND_HALF_UP))
            self.assertEqual(figure("Total do IVA", last_page), vat)
            self.assertEqual(figure("Total a pagar", last_page), (base + vat).quantize(CENT, ROUND_HALF_UP))
            # The VAT table of the subreport, one line per rate.
            for each in sorted({rate(a) for _, a, _ in lines}, reverse=True):
                own_lines = [(a, v) for _, a, v in lines if rate(a) == each]
                base_r = sum(v for _, v in own_lines).quantize(CENT, ROUND_HALF_UP)
                vat_r = sum((v * each / 100).quantize(CENT, ROUND_HALF_UP) for _, v in own_lines)
                self.assertRegex(last_page, r"IVA %d %%\s+%s\s+%s\b" % (each, re.escape(pt(base_r)), re.escape(pt(vat_r))))
            batch_base += base
        # The batch's last page: its summary in place of the page footer.
        self.assertRegex(pages[-1], r"Faturas do lote:\s+3\b")
        self.assertEqual(figure("Total do lote sem IVA:", pages[-1]), batch_base.quantize(CENT, ROUND_HALF_UP))
        self.assertNotIn("Faturas do lote", "".join(pages[:-1]))

    def test_an_unknown_invoice_prints_the_no_data_notice(self):
        r = self.print_batch(["FT 9999/1"])
        self.assertEqual(r.returncode, OK, r.stderr)
        pages = pages_of(self.out)
        self.assertEqual(len(pages), 1)
        self.assertIn("Nenhuma fatura a imprimir", pages[0])
        self.assertIn("Documentos pedidos: FT 9999/1", pages[0])
        self.assertNotIn("Página", pages[0])

    def test_a_template_refusing_to_print_nothing_ends_with_status_3_and_no_file(self):
        work = os.path.join(self.home, "mapas")
        os.makedirs(work)
        shutil.copy(os.path.join(DEMO, "logotipo.png"), work)
        with open(os.path.join(DEMO, "Faturas.rpt"), encoding="utf-8") as f:
            text = f.read()
        text = text[:text.index("area no-data {")].replace("select Vendas.Documento",
                                                           "when-no-data refuse\nselect Vendas.Documento")
        template = os.path.join(work, "Recusa.rpt")
        with open(template, "w", encoding="utf-8") as f:
            f.write(text)
        r = self.print_batch(["FT 9999/1"], template)
        self.assertEqual(r.returncode, NOT_FOUND, r.stderr)
        self.assertIn("Nada para imprimir", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.exists(self.out))
        # The same template with an invoice found prints it.
        r = self.print_batch(["FT 2023/2"], template)
        self.assertEqual(r.returncode, OK, r.stderr)
        self.assertEqual(len(pages_of(self.out)), 1)


if __name__ == "__main__":
    unittest.main()
