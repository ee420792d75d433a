"""The end-to-end suite's harness: X servers (Xvfb) with and without a window manager
(openbox), the program and its helpers started in them, the user's hands (pointer, keyboard,
drags from another program, the clipboard), screenshots, the media files, and the test case
that shares one X server per mode among the tests. Only the standard library is used."""

import difflib
import itertools
import os
import queue
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

SCREEN = "1280x1024x24"
NEUTRAL_POINTER = (1200, 990)  # over the bare root window, away from every test window
DRAG_SOURCE_AT = (700, 100)
MENU_ITEMS = ["About...", "New Window", "Close", "Quit"]
MENU_TITLE_OFFSET = (18, 9)  # "File" in the menu bar, from the window's upper-left corner
MENU_BAR_CLEARANCE = 30  # the info view starts below the menu bar
SCROLL_BAR_WIDTH = 14
QT_COPY_ACTION = 1
TEXT_DRAG_STEPS = 6  # pointer moves of 5 pixels: past Qt's start distance of 10
MODES = ("bare", "openbox")

TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xclip", "import", "convert",
         "xdg-open", "xdg-mime", "ffmpeg"]


class Failed(AssertionError):
    """A check of the harness failed: unittest counts it as a failure, not an error."""


def expect(condition, message):
    if not condition:
        raise Failed(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failed(f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(what, probe, timeout=10.0, observed=None, interval=0.03):
    """Polls probe until it returns something true, and returns that; fails after timeout
    seconds, saying what was awaited and, with observed, what was last seen."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            seen = f" (last seen: {observed()!r})" if observed else ""
            raise Failed(f"timed out after {timeout:g} s waiting for {what}{seen}")
        time.sleep(interval)


@dataclass(frozen=True)
class Win:
    id: int
    x: int
    y: int
    w: int
    h: int
    override: bool
    title: str

    def rect(self):
        return (self.x, self.y, self.w, self.h)


def inside(point, rect):
    x, y = point
    left, top, width, height = rect
    return left <= x < left + width and top <= y < top + height


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


# --- processes ------------------------------------------------------------------------------

class Processes:
    """Every process the suite starts, each in a process group of its own, so that it and
    whatever it started are ended by its id."""

    def __init__(self):
        self.live = []

    def start(self, args, env, log=None, stdout=None, stdin=subprocess.DEVNULL, pass_fds=()):
        """Starts args; its output goes to the file log; with stdout (PIPE), its standard
        output goes there and only its standard error to log."""
        sink = open(log, "ab") if log else None
        try:
            process = subprocess.Popen(args, env=env, stdin=stdin,
                                       stdout=stdout or sink or subprocess.DEVNULL,
                                       stderr=sink or subprocess.DEVNULL, pass_fds=pass_fds,
                                       start_new_session=True)
        finally:
            if sink:
                sink.close()
        self.live.append(process)
        return process

    def mark(self):
        return len(self.live)

    def stop(self, process, grace=5.0):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=grace)
                break
            except subprocess.TimeoutExpired:
                continue
        if process in self.live:
            self.live.remove(process)

    def stop_since(self, mark):
        while len(self.live) > mark:
            self.stop(self.live[-1])

    def stop_all(self):
        self.stop_since(0)


# --- the helpers the suite runs -------------------------------------------------------------

class DragSource:
    """The drag-source program: it tells on its standard output when it is ready, when the
    drag starts, how the windows it passes answer it and how it ended."""

    def __init__(self, session, paths, options=(), extra_env=None, log=None):
        x, y = DRAG_SOURCE_AT
        self.process = session.procs.start([session.paths["dragsource"], "--at", f"{x},{y}",
                                            *options, *paths],
                                           env=dict(session.env, **(extra_env or {})),
                                           log=log, stdout=subprocess.PIPE)
        self.lines = queue.Queue()
        self.seen = []
        self.heard = []  # (when, line): when each line was said (time.monotonic())
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def _take(self, timeout):
        try:
            when, line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return False
        if line is None:
            raise Failed(f"the drag source ended early (status {self.process.wait()})")
        self.seen.append(line)
        self.heard.append((when, line))
        return True

    def line(self, word):
        return next((line for line in self.seen if line.split()[:1] == [word]), None)

    def wait_line(self, word, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.line(word) is None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failed(f"timed out after {timeout:g} s waiting for the drag source to "
                             f"say {word!r} (it said {self.seen!r})")
            self._take(left)
        return self.line(word)

    def poll(self):
        while not self.lines.empty():
            self._take(0)

    def statuses(self):
        """The answers of other programs' windows, as (window id, takes it), each one that
        differed from the answer before it."""
        return [(int(words[1]), words[2] == "1") for words in map(str.split, self.seen)
                if words[:1] == ["status"] and len(words) == 3]

    def taken_by(self, win):
        """The latest answer the source has had from another program's window is win's,
        and says it takes the drag."""
        answers = self.statuses()
        return bool(answers) and answers[-1] == (win.id, True)


class Program:
    """One run of vantora."""

    def __init__(self, session, extra_env=None, args=()):
        self.session = session
        env = dict(session.env, **(extra_env or {}))
        self.log = session.log_file("vantora")
        self.process = session.procs.start([session.paths["vantora"], *args], env=env,
                                           log=self.log)

    def windows(self):
        return self.session.windows_of(self.process.pid)

    def toplevels(self):
        return [w for w in self.windows() if not w.override]

    def alive(self):
        return self.process.poll() is None

    def wait_toplevels(self, count, timeout=10.0):
        def probe():
            wins = self.toplevels()
            return wins if len(wins) == count else None
        found = wait_for(f"{count} window(s) of the program", probe, timeout,
                         observed=lambda: [w.title for w in self.toplevels()])
        return sorted(found, key=lambda w: (w.y, w.x))

    def wait_new_window(self, known, timeout=10.0):
        def probe():
            fresh = [w for w in self.toplevels() if w.id not in known]
            return fresh[0] if len(fresh) == 1 else None
        return wait_for("a new window", probe, timeout,
                        observed=lambda: [(w.title, w.rect()) for w in self.toplevels()])

    def wait_gone(self, win, timeout=10.0):
        wait_for(f"window {win.title!r} to close",
                 lambda: all(w.id != win.id for w in self.toplevels()), timeout)

    def titled(self, win, title, timeout=10.0):
        """A condition for wait_for: the window's title has become title."""
        return (f"the window's title to become {title!r}",
                lambda: self.session.title(win.id) == title, timeout,
                lambda: self.session.title(win.id))

    def wait_title(self, win, title, timeout=10.0):
        wait_for(*self.titled(win, title, timeout))

    def wait_exit(self, timeout=10.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"the program still runs {timeout:g} s after it was asked to quit")


# --- X servers -------------------------------------------------------------------------------

def start_xvfb(procs, log, args):
    """Starts Xvfb with args (and no TCP); returns it and its display (":N") once it takes
    connections. It picks a free display number itself, and no client connects to it here."""
    read_end, write_end = os.pipe()
    process = procs.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", *args],
                          env=dict(os.environ), log=log, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                raise Failed("Xvfb did not start within 20 s")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failed("Xvfb ended before it named its display")
            number += chunk
    finally:
        os.close(read_end)
    return process, ":" + number.decode().strip()


class LoneServer:
    """An X server as a user's bare Xvfb is: no window manager, no other client, and reset
    each time its last client leaves (no -noreset). The suite looks at it without being
    one of its clients: what the screen shows through the framebuffer file Xvfb keeps
    (-fbdir, an XWD image), and whether the server waits for clients (back in its event
    loop after a reset) through its process. The root window is black (-br)."""

    SIZE = (640, 480)

    def __init__(self, procs, log):
        self.dir = tempfile.mkdtemp(prefix="vantora-e2e-lone-")
        width, height = self.SIZE
        self.process, self.display = start_xvfb(procs, log, [
            "-br", "-fbdir", self.dir, "-screen", "0", f"{width}x{height}x24"])
        self.framebuffer = os.path.join(self.dir, "Xvfb_screen0")

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def lit(self, rect):
        """The share of the points in rect (left, top, width, height), every other one in
        each direction, that are not the root window's black."""
        with open(self.framebuffer, "rb") as image:
            data = image.read()
        header = struct.unpack(">25I", data[:100])
        header_size, depth, byte_order = header[0], header[3], header[7]
        bits_per_pixel, bytes_per_line, colors = header[11], header[12], header[19]
        expect(depth == 24 and bits_per_pixel == 32,
               f"a framebuffer of depth {depth} and {bits_per_pixel} bits per pixel")
        start = header_size + 12 * colors
        order = "little" if byte_order == 0 else "big"
        left, top, width, height = rect
        points = lit = 0
        for y in range(top, top + height, 2):
            row = start + y * bytes_per_line
            for x in range(left, left + width, 2):
                at = row + 4 * x
                points += 1
                lit += int.from_bytes(data[at:at + 4], order) & 0xFFFFFF != 0
        return lit / points

    def waiting(self):
        """Whether the server sleeps waiting for its clients: not handling one, and not in
        the middle of a reset. Where the system does not tell, after a moment's pause."""
        try:
            with open(f"/proc/{self.process.pid}/stat") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{self.process.pid}/wchan") as wchan:
                waits_in = wchan.read().strip()
        except OSError:
            state = waits_in = ""
        if waits_in in ("", "0"):
            time.sleep(0.3)
            return True
        return state == "S" and "poll" in waits_in


# --- one X server, with or without a window manager -----------------------------------------

class Session:
    """One X server (with openbox in mode "openbox"), its private home and desktop folders,
    and what a user and the desktop do in it."""

    def __init__(self, mode, paths, procs, out, media):
        self.mode = mode
        self.wm = mode == "openbox"
        self.paths = paths
        self.procs = procs
        self.out = out
        self.media = media
        self.test = "session"
        self.counter = itertools.count(1)
        self.tmp = tempfile.mkdtemp(prefix=f"vantora-e2e-{mode}-")  # 0700
        self.env = None

    # Start and stop.

    def start(self):
        dirs = {name: os.path.join(self.tmp, name) for name in
                ("runtime", "home", "config", "data", "cache", "bin")}
        for path in dirs.values():
            os.makedirs(path, mode=0o700)
        _, display = start_xvfb(self.procs, self.log_file("xvfb"),
                                ["-noreset", "-screen", "0", SCREEN])
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": display,
            "HOME": dirs["home"],
            "XDG_RUNTIME_DIR": dirs["runtime"],
            "XDG_CONFIG_HOME": dirs["config"],
            "XDG_DATA_HOME": dirs["data"],
            "XDG_CACHE_HOME": dirs["cache"],
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        wait_for("the X server to answer", lambda: self.run("xwininfo", "-root", check=False)
                 is not None, 10)
        self.root = int(re.search(r"Window id: (0x[0-9a-f]+)",
                                  self.run("xwininfo", "-root")).group(1), 16)
        self._register_mail_handler(dirs)
        if self.wm:
            self.procs.start(["openbox", "--sm-disable"], env=self.env,
                             log=self.log_file("openbox"))
            wait_for("openbox to manage the screen", self._wm_running, 15)
        self.run("xdotool", "mousemove", *map(str, NEUTRAL_POINTER))

    def _register_mail_handler(self, dirs):
        # The desktop's e-mail handler: a mailto: URL goes to our fake mail program, which
        # writes down the URL it was given, one line per launch.
        self.mail_log = os.path.join(self.tmp, "mail.log")
        handler = os.path.join(dirs["bin"], "fake-mail")
        with open(handler, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.mail_log}'\n")
        os.chmod(handler, 0o755)
        os.makedirs(os.path.join(dirs["data"], "applications"))
        with open(os.path.join(dirs["data"], "applications", "e2e-mail.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=E-mail of the test\n"
                        f"Exec={handler} %u\nMimeType=x-scheme-handler/mailto;\n"
                        "NoDisplay=true\n")
        with open(os.path.join(dirs["config"], "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\nx-scheme-handler/mailto=e2e-mail.desktop\n")
        chosen = self.run("xdg-mime", "query", "default", "x-scheme-handler/mailto").strip()
        expect_equal(chosen, "e2e-mail.desktop", "the desktop's mailto handler")

    def _wm_running(self):
        check = self.run("xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK", check=False)
        found = re.search(r"window id # (0x[0-9a-f]+)", check or "")
        if not found:
            return False
        name = self.run("xprop", "-id", found.group(1), "-notype", "_NET_WM_NAME", check=False)
        return name is not None and "Openbox" in name

    def stop(self):
        self.procs.stop_all()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def log_file(self, name):
        return os.path.join(self.out, "logs", f"{self.mode}-{self.test}-{name}.log")

    # Tools.

    def run(self, *args, check=True, timeout=10.0, raw=False):
        try:
            done = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"{' '.join(args)} did not finish within {timeout:g} s")
        if done.returncode != 0:
            if check:
                raise Failed(f"{' '.join(args)} failed ({done.returncode}): "
                             f"{done.stderr.decode('utf-8', 'replace').strip()}")
            return None
        return done.stdout if raw else done.stdout.decode("utf-8", "replace")

    # Windows, as the X server sees them.

    def info(self, wid):
        text = self.run("xwininfo", "-id", str(wid), check=False)
        if text is None or "IsViewable" not in text:
            return None
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", text).group(1))
        return Win(wid, field("Absolute upper-left X"), field("Absolute upper-left Y"),
                   field("Width"), field("Height"),
                   "Override Redirect State: yes" in text, self.title(wid) or "")

    def title(self, wid):
        name = self.run("xdotool", "getwindowname", str(wid), check=False, raw=True)
        return None if name is None else name.decode("utf-8", "replace").rstrip("\n")

    def windows_of(self, pid):
        found = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                         "--class", "^vantora$", check=False) or ""
        wins = (self.info(int(wid)) for wid in found.split())
        return [w for w in wins if w is not None]

    def frame_extents(self, win):
        """(left, right, top, bottom) that the window manager adds around the window."""
        def probe():
            text = self.run("xprop", "-id", str(win.id), "-notype", "_NET_FRAME_EXTENTS",
                            check=False) or ""
            found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", text)
            return tuple(map(int, found.groups())) if found else None
        return wait_for("the window manager's frame extents", probe, 5)

    def frame_window(self, win):
        wid = win.id
        while True:
            tree = self.run("xwininfo", "-id", str(wid), "-tree")
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
            if parent == self.root:
                return self.info(wid)
            wid = parent

    def outer_rect(self, win):
        if not self.wm:
            return win.rect()
        left, right, top, bottom = self.frame_extents(win)
        return (win.x - left, win.y - top, win.w + left + right, win.h + top + bottom)

    def rect_of(self, win):
        now = self.info(win.id)
        return now.rect() if now else None

    def check_window_at(self, win, x, y, w, h):
        """The window's content area is w x h at (x, y); with a window manager, its frame
        lies around that area by exactly the frame extents."""
        wanted = (x, y, w, h)
        wait_for(f"the window's content area at {wanted}", lambda: self.rect_of(win) == wanted,
                 5, observed=lambda: self.rect_of(win))
        if self.wm:
            left, right, top, bottom = self.frame_extents(win)
            expect(top > 0, "openbox gave the window no title bar")
            frame = self.frame_window(win)
            expect_equal(frame.rect(), (x - left, y - top, w + left + right, h + top + bottom),
                         "the frame around the content area")

    def size_hints(self, win):
        """The (minimum, maximum) sizes the window asks of a window manager."""
        text = self.run("xprop", "-id", str(win.id), "WM_NORMAL_HINTS")

        def size(kind):
            found = re.search(kind + r" size: (\d+) by (\d+)", text)
            return (int(found.group(1)), int(found.group(2))) if found else None
        return size("minimum"), size("maximum")

    # The user's hands.

    def pointer(self):
        text = self.run("xdotool", "getmouselocation") or ""
        found = re.match(r"x:(-?\d+) y:(-?\d+)", text)
        return (int(found.group(1)), int(found.group(2))) if found else None

    def move(self, x, y):
        # xdotool's own --sync waits forever when the pointer is there already.
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_for(f"the pointer at {(x, y)}", lambda: self.pointer() == (x, y), 5,
                 observed=self.pointer)

    def click(self, x, y):
        self.move(x, y)
        self.run("xdotool", "click", "1")

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def focus(self, win):
        # Without a window manager the desktop hands out the keyboard itself.
        self.run("xdotool", "windowactivate" if self.wm else "windowfocus", "--sync",
                 str(win.id))

    def focused(self):
        text = self.run("xdotool", "getactivewindow" if self.wm else "getwindowfocus",
                        check=False)
        return int(text) if text and text.strip().isdigit() else None

    def view_point(self, win, others=()):
        """A point in the window's info view that no other window covers: near the view's
        centre if that is free."""
        left, top = win.x + 4, win.y + MENU_BAR_CLEARANCE
        right, bottom = win.x + win.w - SCROLL_BAR_WIDTH - 4, win.y + win.h - 4
        centre = ((left + right) // 2, (top + bottom) // 2)
        covers = [self.outer_rect(other) for other in others]
        points = sorted(((x, y) for x in range(left, right, 4) for y in range(top, bottom, 4)),
                        key=lambda p: abs(p[0] - centre[0]) + abs(p[1] - centre[1]))
        for point in points:
            if not any(inside(point, rect) for rect in covers):
                return point
        raise Failed(f"no free point in the info view of {win.title!r}")

    def choose_menu_item(self, program, win, label):
        self.focus(win)
        self.click(win.x + MENU_TITLE_OFFSET[0], win.y + MENU_TITLE_OFFSET[1])
        # Qt's popup menus carry the program's class but no title.
        popup = wait_for("the File menu to open",
                         lambda: next((w for w in program.windows() if w.override), None), 5)
        index = MENU_ITEMS.index(label)
        self.click(popup.x + popup.w // 2,
                   popup.y + (2 * index + 1) * popup.h // (2 * len(MENU_ITEMS)))
        wait_for("the File menu to close",
                 lambda: not any(w.override for w in program.windows()), 5)
        self.move(*NEUTRAL_POINTER)

    def drag_files(self, paths, win, target, until):
        """Presses the drag source, carries the drag to target in win and lets go once win
        has accepted it. The source serves the data after the drop, so it runs on until the
        drop has had its effect: until holds the arguments of a wait_for."""
        source = DragSource(self, paths)
        try:
            self.carry_drag(source, win, target)
            wait_for(*until)
        finally:
            self.procs.stop(source.process)
            self.move(*NEUTRAL_POINTER)

    def carry_drag(self, source, win, target):
        """The drag itself: from the source's window to target, let go once win has told the
        source that it takes the drag there (the cursor says so: what a user waits for); the
        drag ends with the copy action. A Qt source that is let go before that answer has
        come cancels the drop: over a window that takes no drops on the way it was told no,
        and it goes by the last answer it had."""
        pressed = False
        try:
            wid = int(source.wait_line("ready").split()[1])
            box = wait_for("the drag source's window", lambda: self.info(wid), 5)
            start = (box.x + box.w // 2, box.y + box.h // 2)
            self.move(*start)
            self.run("xdotool", "mousedown", "1")
            pressed = True
            source.wait_line("dragging", 5)
            for step in range(1, 5):
                self.move(start[0] + (target[0] - start[0]) * step // 4,
                          start[1] + (target[1] - start[1]) * step // 4)
            # Each small move is a new position for the target to answer.
            nudge = itertools.cycle((1, 0))

            def accepted():
                source.poll()
                if source.taken_by(win):
                    return True
                self.move(target[0] + next(nudge), target[1])
                return False
            wait_for(f"window {win.id} to accept the drag", accepted, 10, interval=0.05,
                     observed=lambda: source.seen)
            self.run("xdotool", "mouseup", "1")
            pressed = False
            ended = source.wait_line("finished")
            expect_equal(ended, f"finished {QT_COPY_ACTION}", "how the drag ended")
        finally:
            if pressed:
                self.run("xdotool", "mouseup", "1", check=False)

    def clipboard(self):
        text = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5,
                        raw=True)
        return None if text is None else text.decode("utf-8", "replace")

    def copy_view_text(self, win, point=None):
        """What a user gets from the info view: click in it, Ctrl+A, Ctrl+C, and paste."""
        marker = f"vantora-e2e-marker-{next(self.counter)}"
        owner = self.procs.start(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                 env=self.env, stdin=subprocess.PIPE)
        owner.stdin.write(marker.encode())
        owner.stdin.close()
        try:
            wait_for("the clipboard to hold the test's marker",
                     lambda: self.clipboard() == marker, 5)
            self.focus(win)
            self.click(*(point or self.view_point(win)))
            self.key("ctrl+a", "ctrl+c")

            def copied():
                text = self.clipboard()
                return text if text not in (None, marker) else None
            return wait_for("the view's text on the clipboard", copied, 5,
                            observed=self.clipboard)
        finally:
            self.procs.stop(owner)
            self.move(*NEUTRAL_POINTER)

    def report_of(self, path, status=0):
        done = subprocess.run([self.paths["vantora-report"], "--", path], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        expect_equal(done.returncode, status, f"vantora-report's status for {path}")
        return done.stdout.decode("utf-8", "replace")

    def screenshot(self, name, win):
        x, y, w, h = self.outer_rect(win)
        path = os.path.join(self.out, "screenshots", f"{name}-{self.mode}.png")
        self.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path,
                 timeout=30)
        expect_equal(png_size(path), (w, h), f"the size of {os.path.basename(path)}")
        return path

    def mail_lines(self):
        try:
            with open(self.mail_log, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []


    def failure_shot(self, name):
        """The whole screen as a failed test left it."""
        shot = os.path.join(self.out, "failures", f"{self.mode}-{name}.png")
        self.run("import", "-window", "root", shot, check=False, timeout=30)

    # Gestures of the tests.

    def drop_and_watch(self, paths, win, target, options=(), until=None):
        """A drag from a source started with options to target in win; returns the source
        once the window has said it is done with the drop (and until, the arguments of a
        wait_for, holds)."""
        source = DragSource(self, paths, options)
        try:
            self.carry_drag(source, win, target)
            source.wait_line("target-finished", 15)
            if until:
                wait_for(*until)
            source.poll()
            return source
        finally:
            self.procs.stop(source.process)
            self.move(*NEUTRAL_POINTER)

    def drag_selected_text(self, program, start, target):
        """Presses inside the view's selection and moves the pointer a few pixels, past the
        distance at which the toolkit starts a text drag; once it has (its drag window is up),
        carries the pointer to target and lets go."""
        self.move(*start)
        self.run("xdotool", "mousedown", "1")
        try:
            for step in range(1, TEXT_DRAG_STEPS + 1):
                self.move(start[0] + 5 * step, start[1])
            wait_for("the text drag to start",
                     lambda: any(w.override for w in program.windows()), 5)
            turn = (start[0] + 5 * TEXT_DRAG_STEPS, start[1])
            for step in range(1, 5):
                self.move(turn[0] + (target[0] - turn[0]) * step // 4,
                          turn[1] + (target[1] - turn[1]) * step // 4)
            time.sleep(0.3)  # the target's answer to the last position
        finally:
            self.run("xdotool", "mouseup", "1")
        self.move(*NEUTRAL_POINTER)
        wait_for("the text drag to end",
                 lambda: not any(w.override for w in program.windows()), 5)

    def drag_grip(self, win, dx, dy):
        """Drags openbox's grip at the lower right corner of the window's frame."""
        left, top, width, height = self.outer_rect(win)
        grip = (left + width - 3, top + height - 2)
        self.move(*grip)
        self.run("xdotool", "mousedown", "1")
        try:
            self.move(grip[0] + dx // 2, grip[1] + dy // 2)
            self.move(grip[0] + dx, grip[1] + dy)
        finally:
            self.run("xdotool", "mouseup", "1")
        self.move(*NEUTRAL_POINTER)

    def double_click_title(self, win):
        left, top, width, _ = self.outer_rect(win)
        title_height = self.frame_extents(win)[2]
        self.move(left + width // 3, top + title_height // 2)
        self.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        self.move(*NEUTRAL_POINTER)

    def load_machine(self, count):
        """A busy machine of the test's own: spinning processes that end with the test."""
        for _ in range(count):
            self.procs.start([sys.executable, "-c", "while True: pass"], env=self.env)


class Pixels:
    """A window's content area as the screen shows it: its screenshot (for the record) and
    its RGB pixels, read back with ImageMagick."""

    def __init__(self, s, win, name):
        self.path = os.path.join(s.out, "screenshots", f"{name}-{s.mode}.png")
        s.run("import", "-window", "root", "-crop", f"{win.w}x{win.h}+{win.x}+{win.y}",
              "+repage", self.path, timeout=30)
        self.w, self.h = win.w, win.h
        self.rgb = s.run("convert", self.path, "-depth", "8", "rgb:-", raw=True, timeout=30)
        expect_equal(len(self.rgb), 3 * self.w * self.h, f"the pixels of {self.path}")

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.rgb[i:i + 3])

    def ink(self, left, top, right, bottom, background):
        """The points in [left, right) x [top, bottom) that differ from background."""
        return [(x, y) for y in range(top, bottom) for x in range(left, right)
                if self.at(x, y) != background]


# --- what the suite needs before it starts --------------------------------------------------

def built_programs(build):
    """The programs of a build tree that the suite runs, by name."""
    return {
        "vantora": os.path.join(build, "app", "vantora"),
        "vantora-report": os.path.join(build, "tools", "vantora-report"),
        "dragsource": os.path.join(build, "tests", "e2e", "e2e_dragsource"),
        "slowdisk": os.path.join(build, "tests", "e2e", "libe2e_slowdisk.so"),
    }


def missing_tools(paths):
    """The built programs and system tools the suite needs that are not there."""
    missing = [path for path in paths.values() if not os.path.exists(path)]
    return missing + [tool for tool in TOOLS if shutil.which(tool) is None]


def make_media(out, procs):
    """Real files from the ffmpeg tool: a video, a tone, one with an awkward name, a text."""
    os.makedirs(out, exist_ok=True)
    sine = "sine=frequency=440:sample_rate=44100:duration=1"
    files = {
        "clip": ("clip.mp4", ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                              "-f", "lavfi", "-i", sine, "-c:v", "libx264", "-preset",
                              "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"]),
        "tone": ("tone.wav", ["-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "pcm_s16le"]),
        "unicode": ("Grüße aus Köln – 音楽 01.flac", ["-f", "lavfi", "-i", sine, "-c:a", "flac"]),
        "held": ("held.wav", ["-f", "lavfi", "-i", sine, "-c:a", "pcm_s16le"]),
        "quick": ("quick.wav", ["-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "pcm_u8"]),
    }
    jobs = [procs.start(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                         *args, os.path.join(out, name)], env=dict(os.environ),
                        log=os.path.join(out, name + ".log"))
            for name, args in files.values()]
    for job in jobs:
        try:
            status = job.wait(timeout=120)
        except subprocess.TimeoutExpired:
            raise Failed("ffmpeg did not make the media files within 120 s")
        if status != 0:
            raise Failed(f"ffmpeg could not make the media files (see the logs in {out})")
    paths = {key: os.path.join(out, name) for key, (name, _) in files.items()}
    paths["notes"] = os.path.join(out, "notes.txt")
    with open(paths["notes"], "w") as notes:
        notes.write("Shopping list\n- milk\n- bread\n")
    return paths


# --- the test case --------------------------------------------------------------------------

class Sessions:
    """The X server of each mode, started when a test of that mode first asks for it. The
    tests run mode by mode, so moving on to another mode ends the one before: one X server
    per mode, and one at a time."""

    def __init__(self, paths, procs, out, media):
        self.paths, self.procs, self.out, self.media = paths, procs, out, media
        self.current = None
        self.refused = {}  # mode: why its session did not start, so it is not tried again

    def get(self, mode):
        if mode in self.refused:
            raise Failed(self.refused[mode])
        if self.current and self.current.mode == mode:
            return self.current
        self.stop()
        session = Session(mode, self.paths, self.procs, self.out, self.media)
        try:
            session.start()
        except Failed as error:
            session.stop()
            self.refused[mode] = f"the {mode} session did not start: {error}"
            raise Failed(self.refused[mode]) from None
        self.current = session
        return session

    def stop(self):
        if self.current:
            self.current.stop()
            self.current = None


class SessionCase(unittest.TestCase):
    """A test in one mode's X server. A class of tests names the modes it holds for; the
    runner makes one subclass per mode (for_mode), whose tests share that mode's session.
    Every process a test starts ends with the test."""

    modes = MODES
    mode = None  # set in the subclass for one mode
    sessions = None  # the runner's Sessions

    @classmethod
    def for_mode(cls, mode):
        return type(f"{cls.__name__}_{mode}", (cls,),
                    {"mode": mode, "__module__": cls.__module__})

    @classmethod
    def setUpClass(cls):
        if cls.mode is None or cls.sessions is None:
            raise unittest.SkipTest("run by tests/e2e/e2e.py BUILD")
        cls.session = cls.sessions.get(cls.mode)

    @property
    def name(self):
        return self._testMethodName.removeprefix("test_")

    @property
    def label(self):
        return f"{self.mode}/{self.name}"

    def setUp(self):
        self.session.test = self.name
        self.mark = self.session.procs.mark()
        self.addCleanup(self._end_processes)

    def _end_processes(self):
        self.session.procs.stop_since(self.mark)
        self.session.run("xdotool", "mousemove", *map(str, NEUTRAL_POINTER), check=False)

    def launch(self, extra_env=None, args=()):
        """Starts the program; returns it and its first window, once that is up."""
        program = Program(self.session, extra_env, args)
        return program, program.wait_toplevels(1)[0]

    def assertSameText(self, actual, expected, what):
        """Two report texts are the same; if not, the failure shows where they part."""
        if actual == expected:
            return
        diff = list(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                         "expected", "actual", n=1))
        shown = "".join(diff[:30]) + ("...\n" if len(diff) > 30 else "")
        raise self.failureException(f"{what} differs:\n{shown}")
