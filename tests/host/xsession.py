"""A virtual display with a real window manager, as an office user's desktop
has one: Xvfb (one screen or several monitors side by side) and openbox, with
the window lookups, keys and screenshots the desktop tests need."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import time


def available():
    return all(shutil.which(t) for t in ("Xvfb", "openbox", "xdotool", "xprop", "wmctrl", "import", "xrandr"))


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


class XSession:
    """Xvfb on a free display, openbox managing it. `size` is one screen;
    `monitors` (a list of (x, y, width, height)) makes one wide screen that
    RandR shows as those monitors."""

    def __init__(self, size=(1280, 900), monitors=None):
        self.home = tempfile.mkdtemp(prefix="tarvonel-x-")
        width, height = size
        if monitors:
            width = max(x + w for x, y, w, h in monitors)
            height = max(y + h for x, y, w, h in monitors)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "+extension", "RANDR"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as shown:
            number = shown.readline().strip()
        if not number:
            self.xvfb.kill()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.env = {"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self.wm = None
        self.size = (width, height)
        self.panels = []
        try:
            if monitors:
                for i, (x, y, w, h) in enumerate(monitors):
                    self.x(["xrandr", "--setmonitor", "M%d" % i, "%d/%dx%d/%d+%d+%d" % (w, w, h, h, x, y),
                            "none"])
            wait_for(self.wm_running, "openbox to manage the display")
        except Exception:
            self.close()
            raise

    def panel(self, height):
        """A panel along the foot of the screen, as a desktop's task bar is:
        a small X client reserving `height` pixels with _NET_WM_STRUT_PARTIAL,
        which openbox keeps out of the work area. Returns the work area."""
        width, screen_height = self.size
        title = "painel-%d" % len(self.panels)
        self.panels.append(subprocess.Popen(
            ["xmessage", "-title", title, "-geometry",
             "%dx%d+0+%d" % (width, height, screen_height - height), "painel"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        window = wait_for(lambda: self.windows("^%s$" % title), "the panel")[0]
        self.x(["xprop", "-id", window, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL",
                "0,0,0,%d,0,0,0,0,0,0,0,%d" % (height, width - 1)])
        area = (0, 0, width, screen_height - height)
        wait_for(lambda: self.work_area() == area, "openbox to leave the panel out of the work area")
        return area

    def work_area(self):
        out = self.x(["xprop", "-root", "_NET_WORKAREA"], check=False)
        return tuple(int(v) for v in out.split("=")[1].split(",")[:4]) if "=" in out else None

    def x(self, args, check=True):
        r = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
        if check and r.returncode != 0:
            raise AssertionError("%s failed: %s" % (args, r.stderr))
        return r.stdout

    def wm_running(self):
        # Started, or started again when it gave up (a display not yet ready
        # for it on a loaded machine).
        if self.wm is None or self.wm.poll() is not None:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    def windows(self, name, pid=None):
        """Visible windows whose title matches the regular expression `name`,
        of process `pid` only when given: a window of the process before, or
        of another one, is never taken for it."""
        owner = ["--pid", str(pid)] if pid is not None else []
        return self.x(["xdotool", "search", "--all", "--onlyvisible", *owner, "--name", name], check=False).split()

    def focused(self):
        return self.x(["xdotool", "getwindowfocus"], check=False).strip()

    def focus(self, window):
        """Waits for `window` to have the keyboard, asking the window manager for it."""
        def has():
            if self.focused() == window:
                return True
            self.x(["xdotool", "windowactivate", window], check=False)
            return False
        wait_for(has, "the window %s to have the keyboard" % window)

    def key(self, window, *keys):
        """Presses `keys` in `window` as the keyboard does. xdotool's --window
        sends the release as a synthetic event once the press has closed the
        window, so the server would hold the key down and repeat it into the
        next window; pressed and let go through XTEST, on the focused window,
        nothing is left held."""
        self.focus(window)
        self.x(["xdotool", "key", *keys])

    def type(self, window, text):
        self.focus(window)
        self.x(["xdotool", "type", text])

    def keys_down(self):
        """The key codes the server holds down now."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError("cannot open " + self.display)
        keys = (ctypes.c_ubyte * 32)()
        x11.XQueryKeymap(ctypes.c_void_p(display), keys)
        x11.XCloseDisplay(ctypes.c_void_p(display))
        return [i * 8 + bit for i in range(32) for bit in range(8) if keys[i] >> bit & 1]

    def geometry(self, window):
        """The inside of `window` on the screen: x, y, width, height (xwininfo
        counts from the root; xdotool adds the frame twice under openbox)."""
        info = self.x(["xwininfo", "-id", window])
        value = lambda key: int(info.split(key + ":")[1].split()[0])
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def frame(self, window):
        """The window with its frame: x, y, width, height."""
        x, y, w, h = self.geometry(window)
        extents = self.x(["xprop", "-id", window, "_NET_FRAME_EXTENTS"])
        left, right, top, bottom = (0, 0, 0, 0)
        if "=" in extents:
            left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        return (x - left, y - top, w + left + right, h + top + bottom)

    def click(self, window, x, y, repeat=1, delay=80):
        """Clicks at (x, y) of the window's inside, `repeat` times `delay` ms apart."""
        left, top, _, _ = self.geometry(window)
        self.x(["xdotool", "mousemove", str(left + x), str(top + y),
                "click", "--repeat", str(repeat), "--delay", str(delay), "1"])

    def close_window(self, window):
        """Closes `window` as its close box does: through the window manager."""
        self.x(["wmctrl", "-i", "-c", window], check=False)

    def screenshot(self, path):
        self.x(["import", "-window", "root", path])
        return path

    def colours(self, path):
        """How many colours the picture holds: 1 for a blank screen."""
        return int(subprocess.run(["convert", path, "-format", "%k", "info:"], capture_output=True,
                                  text=True, check=True).stdout.strip())

    def close(self):
        for p in (*self.panels, self.wm, self.xvfb):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.home, ignore_errors=True)
