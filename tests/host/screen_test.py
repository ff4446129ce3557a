#!/usr/bin/env python3
"""End-to-end tests of the screen preview and the choice of user interface:
the console viewer says where page 1 is and leaves nothing behind; the Qt
viewer runs on a virtual display (Xvfb) and closes with Esc."""
import os
import re
import shutil
import subprocess
import time
import unittest

from host_test import HostCase, LIB

PARAMS = ["--param", "01-01-2024", "--param", "31-03-2024", "--param", "C0885|C0887",
          "--param", "Primeiro trimestre", "--param", "False"]
VENDAS = os.path.join(LIB, "Vendas.rpt")


class ScreenTest(HostCase):
    def test_console_viewer_says_where_page_one_is_and_removes_its_folder(self):
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)  # auto takes the console
        code, shown = self.run_in_terminal(["report", VENDAS, *PARAMS, "--to", "screen"], [("fechar", "")])
        self.assertEqual(code, 0, shown)
        m = re.search(r"^Página 1 de (\d+): (.+\.png)\r?$", shown, re.M)
        self.assertIsNotNone(m, shown)
        self.assertFalse(os.path.exists(os.path.dirname(m.group(2))), m.group(2))
        # Without a terminal there is nobody to see it: refused, nothing shown.
        r = self.run_host("report", VENDAS, *PARAMS, "--to", "screen")
        self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
        self.assertIn("--to screen precisa de um ecrã", r.stderr)

    def test_unknown_user_interface_is_refused(self):
        r = self.run_host("report", VENDAS, *PARAMS, "--to", "screen", "--ui", "web")
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.returncode, 2)
        self.assertIn("'web' (auto, qt, console)", r.stderr)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        r = self.run_host("report", VENDAS, *PARAMS, "--to", "screen", "--ui", "qt")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--ui qt", r.stderr)
        self.assertIn("DISPLAY", r.stderr)

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs xvfb and xdotool")
    def test_qt_viewer_on_a_display_closes_with_esc(self):
        # Xvfb picks a free display and names it once it accepts clients.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                                 "-nolisten", "tcp"], pass_fds=[write_end],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        host = None
        try:
            with os.fdopen(read_end) as shown:
                display = shown.readline().strip()
            self.assertTrue(display, "Xvfb did not start")
            self.env.update({"DISPLAY": ":" + display, "QT_QPA_PLATFORM": "xcb"})
            host = subprocess.Popen([os.environ["TARVONEL"], "report", VENDAS, *PARAMS, "--to", "screen"],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

            def viewer():
                self.assertIsNone(host.poll(), "the host ended before the viewer showed")
                return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(host.pid),
                                       "--name", "^Listagem de Vendas$"],
                                      env=self.env, capture_output=True, text=True).stdout.split()
            window = wait_for(viewer, "the viewer to show")

            # Esc once the viewer has the keyboard (no window manager gives
            # it: asked of the server), pressed and let go through XTEST, as
            # xdotool's --window would let it go with a synthetic event the
            # server does not count once the press has closed the window.
            # Pressed again until the host has ended, so only a viewer that
            # never closes fails.
            def closed():
                xdotool = lambda *a: subprocess.run(["xdotool", *a], env=self.env, capture_output=True, text=True)
                if xdotool("getwindowfocus").stdout.strip() == window[-1]:
                    xdotool("key", "Escape")
                else:
                    xdotool("windowfocus", window[-1])
                try:
                    return host.communicate(timeout=0.5)
                except subprocess.TimeoutExpired:
                    return None
            out, err = wait_for(closed, "the viewer to close with Esc")
            self.assertEqual(host.returncode, 0, out + err)
            self.assertNotIn("Página 1 de", out)  # no page files on the desktop
        finally:
            if host and host.poll() is None:
                host.kill()
                host.communicate()
            xvfb.kill()
            xvfb.wait()


def wait_for(condition, what, limit=120):
    """Polls `condition` until it gives a true value and returns that; the
    limit only keeps a broken run from hanging, so it is far beyond what a
    loaded machine needs."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("waited %d s for %s" % (limit, what))


if __name__ == "__main__":
    unittest.main()
