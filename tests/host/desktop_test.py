#!/usr/bin/env python3
"""The Qt windows of the real host as office users have them: on a virtual
display managed by openbox, pressed with the mouse and closed through the
window manager."""
import glob
import os
import subprocess
import unittest

import xsession
from host_test import CANCELLED, LIB, HostCase, OK

DESKTOP = "^Tarvonel .* Documentos de venda$"


@unittest.skipUnless(xsession.available(), "needs Xvfb, openbox, xdotool, xprop, wmctrl, xrandr and ImageMagick")
class DesktopCase(HostCase):
    size = (1280, 900)

    def setUp(self):
        super().setUp()
        self.x = xsession.XSession(self.size)
        self.addCleanup(self.x.close)
        self.env.pop("QT_QPA_PLATFORM")  # the display's own platform
        self.env["DISPLAY"] = self.x.display

    def start(self, *args):
        host = subprocess.Popen([os.environ["TARVONEL"], *args], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: host.poll() is None and (host.kill(), host.communicate()))
        return host

    def shown(self, host, title, count=1):
        """The windows of `host` titled `title` once `count` of them are shown."""
        def look():
            if host.poll() is not None:
                self.fail("the host ended (%d): %s" % (host.returncode, host.communicate()))
            found = self.x.windows(title, host.pid)
            return found if len(found) >= count else None
        return xsession.wait_for(look, "%d window(s) %s" % (count, title))

    def ended(self, host, what):
        """Waits for the host to end by itself; its exit status, output and errors."""
        def done():
            try:
                return host.communicate(timeout=0.5)
            except subprocess.TimeoutExpired:
                return None
        out, err = xsession.wait_for(done, what, limit=60)
        return host.returncode, out, err


class DesktopTest(DesktopCase):
    def test_closing_the_desktop_window_ends_the_process(self):
        host = self.start("desktop")
        window = self.shown(host, DESKTOP)[0]
        self.x.close_window(window)
        code, out, err = self.ended(host, "the desktop to end once its window closed")
        self.assertEqual((code, out), (OK, ""), err)

    def test_ctrl_e_prints_the_label_from_the_filter_field_too(self):
        host = self.start("desktop")
        window = self.shown(host, DESKTOP)[0]
        self.x.click(window, 297, 33)  # into Filtro, on the toolbar
        self.x.key(window, "ctrl+e")
        chooser = self.shown(host, "^Sele.*o de Impressora$")[0]
        self.x.key(chooser, "Escape")
        xsession.wait_for(lambda: not self.x.windows("^Sele.*o de Impressora$"), "the dialog to close")
        self.x.close_window(window)
        code, out, err = self.ended(host, "the desktop to end")
        self.assertEqual(code, OK, err)

    def test_a_template_of_mapas_opens_above_the_desktop_and_is_placed_as_the_prompt_window(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "tarvonel")
        os.makedirs(folder)
        with open(os.path.join(folder, "janelas.ini"), "w") as f:
            f.write("[frmPedidos]\nMaximised=0\nLeft=3000\nTop=2250\n")  # 200, 150 px
        host = self.start("desktop")
        window = self.shown(host, DESKTOP)[0]
        self.x.key(window, "alt+m")  # Mapas: the plug-in folder's templates by name, the first one active
        downs = sorted(f for f in os.listdir(LIB) if f.endswith(".rpt")).index("Vendas.rpt")
        self.x.x(["xdotool", "key", *["Down"] * downs, "Return"])  # in the menu, which has the keyboard
        prompt = self.shown(host, "^Listagem de Vendas$")[0]
        # A child of the desktop window: the window manager keeps it above.
        transient = self.x.x(["xprop", "-id", prompt, "WM_TRANSIENT_FOR"])
        self.assertIn(hex(int(window)), transient)
        xsession.wait_for(lambda: self.x.frame(prompt)[:2] == (200, 150), "the prompt window where it was left")
        self.x.close_window(prompt)
        xsession.wait_for(lambda: not self.x.windows("^Listagem de Vendas$"), "the prompt window to close")
        with open(os.path.join(folder, "janelas.ini")) as f:
            self.assertIn("Width=", f.read(), "its place and size kept on closing")
        self.x.close_window(window)
        code, out, err = self.ended(host, "the desktop to end")
        self.assertEqual(code, OK, err)

    def test_a_label_from_the_desktop_is_named_after_its_customer(self):
        host = self.start("desktop")
        window = self.shown(host, DESKTOP)[0]
        self.x.key(window, "ctrl+e")  # the newest document, selected
        chooser = self.shown(host, "^Sele.*o de Impressora$")[0]
        self.x.key(chooser, "Return")
        printing = self.shown(host, "^Imprimir$")[0]  # the print dialog: its OK is the default button
        self.x.key(printing, "Return")
        pdfs = xsession.wait_for(lambda: glob.glob(os.path.join(self.pdfdir, "*.pdf")), "the label")
        self.assertTrue(os.path.basename(pdfs[0]).startswith("Etiqueta de Cliente-C0807-"), pdfs)
        self.x.screenshot(os.path.join(self.home, "status.png"))
        self.x.close_window(window)
        code, out, err = self.ended(host, "the desktop to end")
        self.assertEqual(code, OK, err)

    def test_mapas_editar_opens_the_designer_and_design_opens_it_alone(self):
        host = self.start("desktop")
        window = self.shown(host, DESKTOP)[0]
        # Mapas, its Editar submenu, the first template (Crpt_Etiq.rpt).
        self.x.key(window, "alt+m")
        self.x.key(window, "e")
        self.x.key(window, "Return")
        designer = self.shown(host, "^Desenhador de mapas .* Crpt_Etiq.rpt$")[0]
        self.x.close_window(designer)
        xsession.wait_for(lambda: not self.x.windows("^Desenhador de mapas"), "the designer to close")
        self.x.close_window(window)
        code, out, err = self.ended(host, "the desktop to end")
        self.assertEqual(code, OK, err)
        # tarvonel design: the window alone; closing it ends the command.
        design = self.start("design", os.path.join(os.environ["TARVONEL_DEMO"], "Vendas.rpt"))
        window = self.shown(design, "^Desenhador de mapas .* Vendas.rpt$")[0]
        self.x.close_window(window)
        code, out, err = self.ended(design, "the designer to end once its window closed")
        self.assertEqual((code, out), (OK, ""), err)


class PromptWindowTest(DesktopCase):
    # The buttons along the window's foot: Ecrã, Impressora, Configurar, PDF, Sair.
    ECRAN, PDF = 60, 330

    def button(self, window, x, repeat=1, delay=80):
        self.x.click(window, x, self.x.geometry(window)[3] - 44, repeat, delay)

    def test_ecran_pressed_twice_opens_one_viewer_and_the_process_ends_with_its_windows(self):
        host = self.start("prompt", "Vendas")
        prompt = self.shown(host, "^Listagem de Vendas$")[0]
        self.button(prompt, self.ECRAN, repeat=2, delay=20)
        windows = self.shown(host, "^Listagem de Vendas$", count=2)
        viewer = [w for w in windows if w != prompt]
        self.assertEqual(len(viewer), 1, windows)
        self.x.close_window(viewer[0])
        xsession.wait_for(lambda: self.x.windows("^Listagem de Vendas$") == [prompt], "the viewer to close")
        # No second viewer was waiting behind the first.
        self.assertEqual(self.x.windows("^Listagem de Vendas$"), [prompt])
        self.x.close_window(prompt)
        code, out, err = self.ended(host, "the host to end with its windows")
        self.assertEqual((code, out), (OK, ""), err)

    def test_cancelling_the_save_dialog_is_a_cancel(self):
        host = self.start("prompt", "Vendas")
        prompt = self.shown(host, "^Listagem de Vendas$")[0]
        self.button(prompt, self.PDF)
        dialog = self.shown(host, "^Guardar como$")[0]
        self.x.key(dialog, "Escape")
        xsession.wait_for(lambda: not self.x.windows("^Guardar como$"), "the save dialog to close")
        # No message box stands in the way: the window closes and the host ends.
        self.x.close_window(prompt)
        code, out, err = self.ended(host, "the host to end once its window closed")
        self.assertEqual((code, out), (CANCELLED, ""), err)
        self.assertIn("cancelado", err)
        self.assertNotIn("Erro", err)


LISTING = ["--param", "01-01-2024", "--param", "31-03-2024", "--param", "C0885|C0887",
           "--param", "Primeiro trimestre", "--param", "Falso"]


class DestinationWindowTest(DesktopCase):
    PDF = (252, 74)  # the PDF button, third of the first row
    EMAIL = (60, 106)  # the E-mail button, first of the second row

    def email(self, answer):
        """Chooses E-mail with no recipient given, answers the question with
        `answer` (None: gives up); the exit status and the outbox's messages."""
        host = self.start("report", "Vendas", *LISTING, "--to", "ask")
        window = self.shown(host, "^Escolha destino do Mapa$")[0]
        self.x.click(window, *self.EMAIL)
        asked = self.shown(host, "^E-mail$")[0]
        if answer is None:
            self.x.key(asked, "Return")  # nothing typed: the OK button stays off
            self.x.key(asked, "Escape")
        else:
            self.x.type(asked, answer)
            self.x.key(asked, "Return")
        code, out, err = self.ended(host, "the e-mail's question to be answered")
        outbox = os.path.join(self.env["XDG_DATA_HOME"], "tarvonel", "outbox")
        return code, err, glob.glob(os.path.join(outbox, "*.eml"))

    def test_email_without_a_recipient_asks_for_one(self):
        code, err, messages = self.email("ana@exemplo.pt")
        self.assertEqual(code, OK, err)
        self.assertEqual(len(messages), 1, err)
        with open(messages[0], encoding="utf-8", errors="replace") as f:
            self.assertIn("To: ana@exemplo.pt", f.read())

    def test_email_given_up_writes_no_message(self):
        code, err, messages = self.email(None)
        self.assertEqual(code, CANCELLED, err)
        self.assertEqual(messages, [], "no message without a recipient")

    def test_copies_take_only_a_number_the_console_takes(self):
        pdf = os.path.join(self.home, "vendas.pdf")
        for typed, press, expected in [("2x", "Escape", CANCELLED), ("99999", self.PDF, OK), ("", self.PDF, OK)]:
            with self.subTest(typed=typed):
                host = self.start("report", "Vendas", *LISTING, "--to", "ask", "--output", pdf)
                window = self.shown(host, "^Escolha destino do Mapa$")[0]
                # The copies field has the focus: its text replaced by what the user types.
                self.x.key(window, "ctrl+a", "BackSpace")
                if typed:
                    self.x.type(window, typed)
                if press == "Escape":
                    self.x.key(window, "Escape")  # Cancelar
                else:
                    self.x.click(window, *press)
                code, out, err = self.ended(host, "the destination window's choice")
                self.assertEqual(code, expected, err)
                # A key held down past its window would repeat into the next one and cancel it.
                xsession.wait_for(lambda: not self.x.keys_down(), "every key let go")
                self.assertNotIn("Tipos incompatíveis", err)
                self.assertNotIn("Capacidade excedida", err)
                if expected == OK:
                    self.assertEqual(out.strip(), pdf)

class WindowPlaceTest(DesktopCase):
    """Windows put back where the user left them, as the window manager frames them."""
    VIEWER = "^Listagem de Vendas$"

    def store(self, section, **keys):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "tarvonel")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "janelas.ini")
        with open(path, "a") as f:
            f.write("[%s]\n" % section + "".join("%s=%s\n" % kv for kv in keys.items()))
        return path

    def stored(self):
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "tarvonel", "janelas.ini")) as f:
            return f.read()

    def viewer(self):
        return self.start("report", "Vendas", *LISTING, "--to", "screen")

    def close_all(self, host, window):
        self.x.close_window(window)
        code, out, err = self.ended(host, "the host to end once its window closed")
        self.assertEqual(code, OK, err)

    def test_a_window_stored_past_the_screen_opens_inside_the_work_area_frame_and_all(self):
        for size, panel in [((800, 600), 0), ((1280, 900), 40)]:
            with self.subTest(size=size, panel=panel):
                self.x.close()
                self.x = xsession.XSession(size)
                self.addCleanup(self.x.close)
                self.env["DISPLAY"] = self.x.display
                width, height = size
                area = self.x.panel(panel) if panel else (0, 0, width, height)
                # Stored (twips, 15 a pixel) 100 px from the screen's far corner.
                path = self.store("frmDocCrystal", Maximised=0, Left=(width - 100) * 15, Top=(height - 100) * 15,
                                  Width=600 * 15, Height=400 * 15)
                host = self.viewer()
                window = self.shown(host, self.VIEWER)[0]
                inside = (area[2] - 4, area[3] - 4)  # where the frame's far corner belongs
                frame = xsession.wait_for(
                    lambda: (lambda f: f if (f[0] + f[2], f[1] + f[3]) == inside else None)(self.x.frame(window)),
                    "the frame 4 px inside the work area's corner %s" % (inside,), limit=30)
                self.assertEqual(self.x.geometry(window)[2:], (600, 400), "the inside keeps its size")
                self.assertGreater(frame[3], 400, "the title bar is counted")
                self.close_all(host, window)
                os.remove(path)

    def test_nothing_stored_lets_the_window_manager_place_the_window(self):
        host = self.viewer()
        window = self.shown(host, self.VIEWER)[0]
        hints = self.x.x(["xprop", "-id", window, "WM_NORMAL_HINTS"])
        self.assertNotIn("program specified location", hints)
        self.assertNotIn("user specified location", hints)
        self.assertNotEqual(self.x.frame(window)[:2], (4, 4))
        self.close_all(host, window)
        self.assertIn("[frmDocCrystal]", self.stored())

    def test_two_viewers_stored_in_one_place_do_not_cover_each_other(self):
        self.store("frmDocCrystal", Maximised=0, Left=1500, Top=1500, Width=9000, Height=6000)
        first = self.viewer()
        one = self.shown(first, self.VIEWER)[0]
        second = self.viewer()
        two = self.shown(second, self.VIEWER)[0]
        corner = lambda w: self.x.frame(w)[:2]
        self.assertEqual(corner(one), (100, 100))
        moved = xsession.wait_for(lambda: corner(two) if corner(two) != (100, 100) else None, "the second viewer")
        self.assertEqual(moved[0] - 100, moved[1] - 100, "moved down and right alike")
        self.assertGreater(moved[0], 100)
        self.close_all(second, two)
        self.close_all(first, one)

    def test_a_resized_prompt_window_keeps_its_size(self):
        host = self.start("prompt", "Vendas")
        window = self.shown(host, "^Listagem de Vendas$")[0]
        width, height = self.x.geometry(window)[2:]
        self.x.x(["xdotool", "windowsize", window, str(width + 120), str(height + 80)])
        xsession.wait_for(lambda: self.x.geometry(window)[2:] == (width + 120, height + 80), "the new size")
        self.close_all_prompt(host, window)
        self.assertIn("Width=%d" % ((width + 120) * 15), self.stored())
        self.assertIn("Height=%d" % ((height + 80) * 15), self.stored())
        # Opened again at that size.
        host = self.start("prompt", "Vendas")
        window = self.shown(host, "^Listagem de Vendas$")[0]
        xsession.wait_for(lambda: self.x.geometry(window)[2:] == (width + 120, height + 80), "the stored size")
        self.close_all_prompt(host, window)

    def close_all_prompt(self, host, window):
        self.x.close_window(window)
        self.ended(host, "the prompt window to close")


if __name__ == "__main__":
    unittest.main()
