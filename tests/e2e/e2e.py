#!/usr/bin/env python3
"""Vantora.C end to end: the built program in a real X server (Xvfb), without and with a
window manager (openbox), driven only the way a user and the desktop drive it: the pointer,
the keyboard, a drag from another program, the clipboard and the desktop's e-mail handler.

    tests/e2e/e2e.py BUILD_DIR [--mode bare|openbox|all] [--only NAME]...

With VANTORA_E2E_SOAK=N, first_drop_on_fresh_windows is a soak of N fresh windows per mode
(VANTORA_E2E_SOAK_LOAD busy processes, one per core by default). Media files, logs and
screenshots go to BUILD_DIR/e2e/. One line per test, then
"N passed, N failed"; the exit status is 1 when any test failed, 2 when the suite could
not start. Only the standard library is used.
"""

import argparse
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
import traceback
from dataclasses import dataclass

SCREEN = "1280x1024x24"
NEUTRAL_POINTER = (1200, 990)  # over the bare root window, away from every test window
DRAG_SOURCE_AT = (700, 100)
MENU_ITEMS = ["About...", "New Window", "Close", "Quit"]
MENU_TITLE_OFFSET = (18, 9)  # "File" in the menu bar, from the window's upper-left corner
MENU_BAR_CLEARANCE = 30  # the info view starts below the menu bar
SCROLL_BAR_WIDTH = 14
SEND_MAIL_CENTER = (187, 187)  # the "Send mail" button, in the About box
QT_COPY_ACTION = 1
MAILTO = re.compile(r"mailto:[^@\s<>]+@[^@\s<>]+\.[^@\s<>]+")

TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xclip", "import", "convert",
         "xdg-open", "xdg-mime", "ffmpeg"]


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failed(f"{what}: expected {expected!r}, got {actual!r}")


def expect_same_text(actual, expected, what):
    if actual == expected:
        return
    diff = list(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                     "expected", "actual", n=1))
    shown = "".join(diff[:30]) + ("...\n" if len(diff) > 30 else "")
    raise Failed(f"{what} differs:\n{shown}")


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
        """Starts args; its output goes to the file log, or to stdout (PIPE)."""
        sink = open(log, "ab") if log else None
        try:
            process = subprocess.Popen(args, env=env, stdin=stdin,
                                       stdout=sink or stdout or subprocess.DEVNULL,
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
    drag starts, when the target accepts it and how it ended."""

    def __init__(self, session, paths, options=()):
        x, y = DRAG_SOURCE_AT
        self.process = session.procs.start([session.paths["dragsource"], "--at", f"{x},{y}",
                                            *options, *paths], env=session.env,
                                           stdout=subprocess.PIPE)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)

    def _take(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return False
        if line is None:
            raise Failed(f"the drag source ended early (status {self.process.wait()})")
        self.seen.append(line)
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


# --- one X server, with or without a window manager -----------------------------------------

class Session:
    def __init__(self, mode, paths, procs, out):
        self.mode = mode
        self.wm = mode == "openbox"
        self.paths = paths
        self.procs = procs
        self.out = out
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
        read_end, write_end = os.pipe()
        self.procs.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                          "-screen", "0", SCREEN], env=dict(os.environ),
                         log=self.log_file("xvfb"), pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                os.close(read_end)
                raise Failed("Xvfb did not start within 20 s")
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                raise Failed("Xvfb ended before it named its display")
            number += chunk
        os.close(read_end)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": ":" + number.decode().strip(),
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

    def drag_files(self, paths, target, until):
        """Presses the drag source, carries the drag to target and lets go once the target
        has accepted it. The source serves the data after the drop, so it runs on until the
        drop has had its effect: until holds the arguments of a wait_for."""
        source = DragSource(self, paths)
        try:
            self.carry_drag(source, target)
            wait_for(*until)
        finally:
            self.procs.stop(source.process)
            self.move(*NEUTRAL_POINTER)

    def carry_drag(self, source, target):
        """The drag itself: from the source's window to target, let go once the target has
        accepted it; the drag ends with the copy action."""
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
                if source.line("accepted"):
                    return True
                self.move(target[0] + next(nudge), target[1])
                return False
            wait_for("the drop target to accept the drag", accepted, 10, interval=0.05,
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


# --- the tests ------------------------------------------------------------------------------

TESTS = []
MODES = ("bare", "openbox")


def test(modes=MODES):
    def register(function):
        TESTS.append((function.__name__, function, modes))
        return function
    return register


def launch(s, extra_env=None, args=()):
    program = Program(s, extra_env, args)
    first = program.wait_toplevels(1)[0]
    return program, first


@test()
def launch_shows_one_window(s):
    program, win = launch(s)
    expect_equal(win.title, "Vantora.C", "the window's title")
    s.check_window_at(win, 100, 100, 300, 300)
    s.screenshot("launch", win)
    expect_equal(s.copy_view_text(win), "Drop a file here", "the info view's text")
    expect_equal([w.title for w in program.toplevels()], ["Vantora.C"], "the program's windows")


@test()
def drop_media_file(s):
    program, win = launch(s)
    clip = s.media["clip"]
    s.drag_files([clip], s.view_point(win), program.titled(win, "clip.mp4"))
    s.screenshot("report", win)
    text = s.copy_view_text(win)
    expect(text.startswith("BMediaFile info :\n"), f"the view shows no report: {text[:80]!r}")
    expect_same_text(text, s.report_of(clip), "the view's report of clip.mp4")


@test()
def drop_non_media_file_replaces_the_report(s):
    program, win = launch(s)
    s.drag_files([s.media["tone"]], s.view_point(win), program.titled(win, "tone.wav"))
    notes = s.media["notes"]
    s.drag_files([notes], s.view_point(win), program.titled(win, "notes.txt"))
    text = s.copy_view_text(win)
    expect_equal(text, "Not a valid media file\n", "the view's text")
    expect_equal(text, s.report_of(notes, status=1), "the view against vantora-report")


@test()
def drop_several_files_reports_the_first(s):
    program, win = launch(s)
    first = s.media["tone"]
    s.drag_files([first, s.media["clip"], s.media["notes"]], s.view_point(win),
                 program.titled(win, "tone.wav"))
    expect_same_text(s.copy_view_text(win), s.report_of(first), "the view's report")


@test()
def drop_file_with_spaces_and_non_ascii_name(s):
    program, win = launch(s)
    path = s.media["unicode"]
    s.drag_files([path], s.view_point(win), program.titled(win, os.path.basename(path)))
    expect_same_text(s.copy_view_text(win), s.report_of(path), "the view's report")


@test()
def shortcuts_cascade_and_close(s):
    program, first = launch(s)
    s.focus(first)
    s.key("ctrl+n")
    second = program.wait_new_window({first.id})
    s.check_window_at(second, 120, 120, 300, 300)
    expect_equal(second.title, "Vantora.C", "the new window's title")
    s.focus(second)
    s.key("ctrl+n")
    third = program.wait_new_window({first.id, second.id})
    s.check_window_at(third, 140, 140, 300, 300)

    # Ctrl+W closes the focused window, and only that one.
    s.focus(second)
    s.key("ctrl+w")
    program.wait_gone(second)
    expect_equal(sorted(w.id for w in program.toplevels()), sorted([first.id, third.id]),
                 "the windows left open")
    s.focus(third)
    s.key("ctrl+w")
    program.wait_gone(third)
    expect(program.alive(), "the program ended with a window still open")
    s.focus(first)
    s.key("ctrl+w")
    expect_equal(program.wait_exit(), 0, "the exit status after the last window closed")


@test()
def menu_new_window_close_and_quit(s):
    program, first = launch(s)
    s.choose_menu_item(program, first, "New Window")
    second = program.wait_new_window({first.id})
    s.check_window_at(second, 120, 120, 300, 300)
    s.choose_menu_item(program, second, "New Window")
    third = program.wait_new_window({first.id, second.id})
    s.check_window_at(third, 140, 140, 300, 300)
    s.choose_menu_item(program, third, "Close")
    program.wait_gone(third)
    expect_equal(len(program.toplevels()), 2, "windows open after Close")
    s.focus(second)
    s.key("ctrl+q")
    expect_equal(program.wait_exit(), 0, "the exit status after Ctrl+Q")


@test()
def slow_report_leaves_other_windows_working(s):
    hold = os.path.join(s.tmp, "hold")
    os.mkdir(hold)
    program, first = launch(s, extra_env={"LD_PRELOAD": s.paths["slowdisk"],
                                          "VANTORA_E2E_HOLD_NAME": "held.wav",
                                          "VANTORA_E2E_HOLD_DIR": hold})
    s.focus(first)
    s.key("ctrl+n")
    second = program.wait_new_window({first.id})
    s.drag_files([s.media["held"]], s.view_point(second, [first]),
                 ("the held file's first open",
                  lambda: os.path.exists(os.path.join(hold, "entered")), 10))
    # The second window is busy with its report; the first takes a drop and shows its own.
    quick = s.media["quick"]
    spot = s.view_point(first, [second])
    s.drag_files([quick], spot, program.titled(first, "quick.wav"))
    expect_same_text(s.copy_view_text(first, spot), s.report_of(quick), "the quick report")
    expect_equal(s.title(second.id), "Vantora.C", "the busy window's title")
    open(os.path.join(hold, "release"), "w").close()
    program.wait_title(second, "held.wav", timeout=20)
    expect_same_text(s.copy_view_text(second, s.view_point(second, [first])),
                     s.report_of(s.media["held"]), "the held report")


def drag_grip(s, win, dx, dy):
    """Drags openbox's grip at the lower right corner of the window's frame."""
    left, top, width, height = s.outer_rect(win)
    grip = (left + width - 3, top + height - 2)
    s.move(*grip)
    s.run("xdotool", "mousedown", "1")
    try:
        s.move(grip[0] + dx // 2, grip[1] + dy // 2)
        s.move(grip[0] + dx, grip[1] + dy)
    finally:
        s.run("xdotool", "mouseup", "1")
    s.move(*NEUTRAL_POINTER)


def double_click_title(s, win):
    left, top, width, _ = s.outer_rect(win)
    title_height = s.frame_extents(win)[2]
    s.move(left + width // 3, top + title_height // 2)
    s.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    s.move(*NEUTRAL_POINTER)


@test(modes=("openbox",))
def window_manager_resizes_and_zooms_main_windows(s):
    program, first = launch(s)
    drag_grip(s, first, 60, 40)
    s.check_window_at(first, 100, 100, 360, 340)
    # A resized window passes its size on.
    s.focus(first)
    s.key("ctrl+n")
    second = program.wait_new_window({first.id})
    s.check_window_at(second, 120, 120, 360, 340)
    double_click_title(s, second)
    wait_for("the window to fill the screen's width",
             lambda: (s.rect_of(second) or (0, 0, 0, 0))[2] == 1280, 5,
             observed=lambda: s.rect_of(second))


@test(modes=("openbox",))
def close_box_closes_the_window(s):
    program, first = launch(s)
    s.focus(first)
    s.key("ctrl+n")
    second = program.wait_new_window({first.id})
    for win, last in ((second, False), (first, True)):
        left, top, width, _ = s.outer_rect(win)
        _, right, title_height, _ = s.frame_extents(win)
        # Openbox's close button ends the title bar.
        s.click(left + width - right - title_height // 2, top + title_height // 2)
        s.move(*NEUTRAL_POINTER)
        if last:
            expect_equal(program.wait_exit(), 0, "the exit status after the last close box")
        else:
            program.wait_gone(win)
            expect_equal([w.id for w in program.toplevels()], [first.id], "the windows left")


@test()
def about_box(s):
    program, main = launch(s)
    s.choose_menu_item(program, main, "About...")
    about = program.wait_new_window({main.id})
    expect_equal(about.title, "About Vantora.C", "the About box's title")
    s.check_window_at(about, 120, 120, 320, 210)
    minimum, maximum = s.size_hints(about)
    expect(minimum == maximum == (320, 210),
           f"the About box can be resized (minimum {minimum}, maximum {maximum})")
    s.screenshot("about", about)
    if s.wm:
        actions = s.run("xprop", "-id", str(about.id), "_NET_WM_ALLOWED_ACTIONS")
        expect("_NET_WM_ACTION_RESIZE" not in actions, "openbox offers to resize the About box")
        # What resizes and zooms a main window leaves the box as it is. Focusing the main
        # window is a round trip through openbox, after it has handled both.
        drag_grip(s, about, 60, 40)
        double_click_title(s, about)
        s.focus(main)
        expect_equal(s.info(about.id).rect(), (120, 120, 320, 210),
                     "the About box after a resize and a zoom")

    # Asked again, the program brings the open box forward instead of opening another.
    s.choose_menu_item(program, main, "About...")
    wait_for("the About box to take the focus", lambda: s.focused() == about.id, 5,
             observed=s.focused)
    expect_equal(sorted(w.id for w in program.toplevels()), sorted([main.id, about.id]),
                 "the windows open after a second About...")

    for presses in (1, 2):
        s.click(about.x + SEND_MAIL_CENTER[0], about.y + SEND_MAIL_CENTER[1])
        wait_for(f"hand-off {presses} to the e-mail handler",
                 lambda: len(s.mail_lines()) >= presses, 10, observed=s.mail_lines)
        expect(s.info(about.id) is not None, "the About box closed on Send mail")
    s.move(*NEUTRAL_POINTER)
    lines = s.mail_lines()
    expect(len(lines) == 2 and lines[0] == lines[1] and MAILTO.fullmatch(lines[0]),
           f"the e-mail handler was given {lines!r}")

    s.focus(about)
    s.key("Return")
    program.wait_gone(about)
    expect_equal([w.id for w in program.toplevels()], [main.id], "the windows left open")
    expect(program.alive(), "the program ended when the About box closed")
    expect_equal(len(s.mail_lines()), 2, "launches of the e-mail handler")


@test()
def last_main_window_ends_the_program_with_about_box_open(s):
    program, main = launch(s)
    s.choose_menu_item(program, main, "About...")
    program.wait_new_window({main.id})
    s.focus(main)
    s.key("ctrl+w")
    expect_equal(program.wait_exit(), 0, "the exit status")


def hold_a_report(s):
    """Starts the program with the stalled-disk preload, opens a second window and drops the
    held file on it: returns the program, the idle first window, the busy second one and the
    folder whose release file lets the report go."""
    hold = tempfile.mkdtemp(prefix="hold-", dir=s.tmp)
    program, first = launch(s, extra_env={"LD_PRELOAD": s.paths["slowdisk"],
                                          "VANTORA_E2E_HOLD_NAME": "held.wav",
                                          "VANTORA_E2E_HOLD_DIR": hold})
    s.focus(first)
    s.key("ctrl+n")
    busy = program.wait_new_window({first.id})
    s.drag_files([s.media["held"]], s.view_point(busy, [first]),
                 ("the held file's first read",
                  lambda: os.path.exists(os.path.join(hold, "entered")), 10))
    return program, first, busy, hold


@test()
def busy_window_holds_up_no_menu_of_another(s):
    program, first, busy, hold = hold_a_report(s)
    # New Window and About... from the idle window, while the other one's report is held.
    s.choose_menu_item(program, first, "New Window")
    third = program.wait_new_window({first.id, busy.id}, timeout=5)
    s.check_window_at(third, 120, 120, 300, 300)
    s.choose_menu_item(program, first, "About...")
    about = program.wait_new_window({first.id, busy.id, third.id}, timeout=5)
    expect_equal(about.title, "About Vantora.C", "the About box's title")
    expect_equal(s.title(busy.id), "Vantora.C", "the busy window's title while held")

    # Quit closes every window that is free at once; the busy one closes after its report.
    s.choose_menu_item(program, first, "Quit")
    for win in (first, third, about):
        program.wait_gone(win, timeout=5)
    expect(program.alive(), "the program ended with a report still under way")
    expect_equal([w.id for w in program.toplevels()], [busy.id], "the windows left open")
    open(os.path.join(hold, "release"), "w").close()
    expect_equal(program.wait_exit(timeout=20), 0, "the exit status after Quit")


@test()
def keyboard_reaches_the_menu_and_dismisses_the_about_box(s):
    program, first = launch(s)
    # F10 opens the File menu with its first item highlighted; Down and Return choose.
    s.focus(first)
    s.key("F10")
    wait_for("the File menu to open on F10",
             lambda: any(w.override for w in program.windows()), 5)
    s.key("Down", "Return")
    second = program.wait_new_window({first.id}, timeout=5)
    s.check_window_at(second, 120, 120, 300, 300)
    wait_for("the File menu to close", lambda: not any(w.override for w in program.windows()), 5)

    # F10, Return: "About..."; Escape closes the box, and leaves a main window alone.
    s.focus(second)
    s.key("F10")
    wait_for("the File menu to open on F10",
             lambda: any(w.override for w in program.windows()), 5)
    s.key("Return")
    about = program.wait_new_window({first.id, second.id}, timeout=5)
    expect_equal(about.title, "About Vantora.C", "the window F10, Return opened")
    s.focus(about)
    s.key("Escape")
    program.wait_gone(about, timeout=5)
    s.focus(second)
    s.key("Escape")
    time.sleep(0.3)
    expect_equal(sorted(w.id for w in program.toplevels()), sorted([first.id, second.id]),
                 "the main windows after Escape")


FILES_ARE_DROPPED = ("vantora: files are opened by dropping them on a window; "
                     "vantora-report FILE prints a report in the terminal")


@test()
def files_named_at_launch_open_an_empty_window_and_say_why(s):
    clip = s.media["clip"]
    program, win = launch(s, args=[clip])
    s.check_window_at(win, 100, 100, 300, 300)
    expect_equal(win.title, "Vantora.C", "the window's title")
    expect_equal(s.copy_view_text(win), "Drop a file here", "the info view's text")
    with open(program.log, encoding="utf-8", errors="replace") as log:
        lines = [line for line in log.read().splitlines() if line.startswith("vantora:")]
    expect_equal(lines, [FILES_ARE_DROPPED], "what the program said on standard error")
    s.focus(win)
    s.key("ctrl+q")
    expect_equal(program.wait_exit(), 0, "the exit status after Ctrl+Q")

    # --help and --version answer in the terminal, without a display and without a window.
    bare = {key: value for key, value in s.env.items() if key != "DISPLAY"}
    for option, begins in (("--help", "Usage: vantora"), ("--version", "vantora (Vantora.C) ")):
        done = subprocess.run([s.paths["vantora"], option], env=bare, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=10)
        expect_equal(done.returncode, 0, f"the exit status of vantora {option}")
        expect(done.stdout.decode().startswith(begins), f"vantora {option} printed "
               f"{done.stdout[:60]!r}")
        expect_equal(done.stderr, b"", f"what vantora {option} wrote on standard error")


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


@test()
def report_view_margins_are_the_views_color(s):
    program, win = launch(s)
    shot = Pixels(s, win, "report-view-margins")
    # The 3-pixel inset left of the text, and a blank spot of the text area, mid-height.
    blank = shot.at(win.w // 2, win.h // 2)
    for x in range(0, 3):
        expect_equal(shot.at(x, win.h // 2), blank, f"the inset's pixel at x={x}")
    expect_equal(shot.ink(0, win.h // 2, 3, win.h - 4, blank), [], "the left inset")


def check_about_box_pixels(s, about, scale, name):
    """The box's text (lines 1 to 12) lies in its text rectangle: clear of the right margin
    and of the band that holds the buttons."""
    expect_equal((about.w, about.h), (320 * scale, 210 * scale), "the About box's size")
    shot = Pixels(s, about, name)
    grey = (216, 216, 216)
    expect_equal(shot.at(2 * scale, 2 * scale), grey, "the box's background")
    text = shot.ink(3 * scale, 3 * scale, 316 * scale, 174 * scale, grey)
    expect(len(text) > 500, "the box shows hardly any text")
    # A line that ran past the box would be cut at its right margin: some room is left.
    rightmost = max(x for x, _ in text)
    expect(rightmost < 306 * scale, f"the text reaches x={rightmost / scale:.0f}, the "
           "edge of the box's text rectangle")
    # Nothing written under the buttons' band, left of them.
    expect_equal(shot.ink(3 * scale, 174 * scale, 148 * scale, 207 * scale, grey), [],
                 "text in the band of the buttons")


@test()
def about_box_notice_fits_at_normal_and_double_scale(s):
    for scale in (1, 2):
        extra = {"QT_SCALE_FACTOR": "2"} if scale == 2 else {}
        mark = s.procs.mark()
        program, main = launch(s, extra_env=extra)
        s.focus(main)
        s.key("F10")
        wait_for("the File menu to open", lambda: any(w.override for w in program.windows()), 5)
        s.key("Return")
        about = program.wait_new_window({main.id}, timeout=5)
        s.move(*NEUTRAL_POINTER)
        check_about_box_pixels(s, about, scale, f"about-notice-{scale}x")
        s.focus(main)
        s.key("ctrl+q")
        expect_equal(program.wait_exit(), 0, "the exit status after Ctrl+Q")
        s.procs.stop_since(mark)


DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                             "packaging", "com.tamsel.Vantora.desktop")


@test()
def windows_carry_the_desktop_entrys_window_class(s):
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        found = re.search(r"^StartupWMClass=(.*)$", entry.read(), re.M)
    expect(found, "the desktop entry has no StartupWMClass")
    program, main = launch(s)
    s.choose_menu_item(program, main, "About...")
    about = program.wait_new_window({main.id})
    for win in (main, about):
        text = s.run("xprop", "-id", str(win.id), "WM_CLASS")
        classes = re.findall(r'"([^"]*)"', text)
        expect_equal(classes[-1:], [found.group(1)], f"the window class of {win.title!r}")


# --- drops that must not be lost, and drags that must not be taken -------------------------

FRESH_WINDOWS = 4  # first drops in the test command's run; VANTORA_E2E_SOAK=N runs N per mode
SOAK_LOAD = os.environ.get("VANTORA_E2E_SOAK_LOAD")  # busy processes; default: see load_machine
TEXT_DRAG_STEPS = 6  # pointer moves of 5 pixels: past Qt's start distance of 10


def load_machine(s, count):
    """A busy machine of the test's own: spinning processes that end with the test."""
    for _ in range(count):
        s.procs.start([sys.executable, "-c", "while True: pass"], env=s.env)


def drop_and_watch(s, paths, target, options=(), until=None):
    """A drag from a source started with options; returns it once the target has said it is
    done with the drop (and until, the arguments of a wait_for, holds)."""
    source = DragSource(s, paths, options)
    try:
        s.carry_drag(source, target)
        source.wait_line("target-finished", 15)
        if until:
            wait_for(*until)
        source.poll()
        return source
    finally:
        s.procs.stop(source.process)
        s.move(*NEUTRAL_POINTER)


@test()
def first_drop_on_fresh_windows(s):
    """Fresh programs, nothing done in their windows (no click, no key, no copy) before a
    Qt program's drag, on a machine busy with load of the test's own: each first drop
    reports, and the target tells the source it took it."""
    soak = int(os.environ.get("VANTORA_E2E_SOAK") or 0)
    count = soak or FRESH_WINDOWS
    load_machine(s, int(SOAK_LOAD) if SOAK_LOAD else (os.cpu_count() or 2) if soak else 4)
    tone = s.media["tone"]
    lost = []
    for run in range(1, count + 1):
        mark = s.procs.mark()
        try:
            program, win = launch(s)
            source = drop_and_watch(s, [tone], s.view_point(win),
                                    until=program.titled(win, "tone.wav", 20))
            expect_equal(source.line("target-finished"), "target-finished 1 XdndActionCopy",
                         "what the window told the source")
        except Failed as error:
            lost.append(f"first drop {run}: {error}")
        finally:
            s.procs.stop_since(mark)
    if soak:
        print(f"  {s.mode}: {count} first drops, {len(lost)} lost", flush=True)
    expect(not lost, f"{len(lost)} of {count} first drops lost:\n" + "\n".join(lost))


@test()
def drop_after_the_window_was_used(s):
    """A click, a key and a copy before the first drop, and a second drop after it."""
    program, win = launch(s)
    point = s.view_point(win)
    expect_equal(s.copy_view_text(win, point), "Drop a file here", "the copied placeholder")
    tone, clip = s.media["tone"], s.media["clip"]
    s.drag_files([tone], point, program.titled(win, "tone.wav"))
    expect_same_text(s.copy_view_text(win, point), s.report_of(tone), "the first report")
    s.drag_files([clip], point, program.titled(win, "clip.mp4"))
    expect_same_text(s.copy_view_text(win, point), s.report_of(clip), "the second report")


@test()
def drop_whose_file_list_cannot_be_had_is_refused(s):
    program, win = launch(s)
    point = s.view_point(win)
    tone = s.media["tone"]
    # The list served only when asked again: the drop still reports.
    source = drop_and_watch(s, [tone], point, ("--withhold", "1"),
                            program.titled(win, "tone.wav"))
    expect_equal(source.line("withheld"), "withheld", "the source's first answer")
    expect_equal(source.line("target-finished"), "target-finished 1 XdndActionCopy",
                 "what the window told the source")
    report = s.copy_view_text(win, point)
    expect_same_text(report, s.report_of(tone), "the report")
    # A source that never serves it: the window refuses the drop and keeps its report.
    source = drop_and_watch(s, [s.media["clip"]], point, ("--withhold", "-1"))
    expect_equal(source.line("target-finished"), "target-finished 0 none",
                 "what the window told the source")
    expect_equal(s.title(win.id), "tone.wav", "the window's title")
    expect_same_text(s.copy_view_text(win, point), report, "the view after the refused drop")


def report_text_point(win):
    """A point on the report's first line ("BMediaFile info :"), near its start."""
    return (win.x + 12, win.y + MENU_BAR_CLEARANCE + 4)


def drag_selected_text(s, program, start, target):
    """Presses inside the view's selection and moves the pointer a few pixels, past the
    distance at which the toolkit starts a text drag; once it has (its drag window is up),
    carries the pointer to target and lets go."""
    s.move(*start)
    s.run("xdotool", "mousedown", "1")
    try:
        for step in range(1, TEXT_DRAG_STEPS + 1):
            s.move(start[0] + 5 * step, start[1])
        wait_for("the text drag to start",
                 lambda: any(w.override for w in program.windows()), 5)
        turn = (start[0] + 5 * TEXT_DRAG_STEPS, start[1])
        for step in range(1, 5):
            s.move(turn[0] + (target[0] - turn[0]) * step // 4,
                   turn[1] + (target[1] - turn[1]) * step // 4)
        time.sleep(0.3)  # the target's answer to the last position
    finally:
        s.run("xdotool", "mouseup", "1")
    s.move(*NEUTRAL_POINTER)
    wait_for("the text drag to end", lambda: not any(w.override for w in program.windows()), 5)


@test()
def stray_drag_of_selected_text_keeps_the_report(s):
    program, win = launch(s)
    tone = s.media["tone"]
    s.drag_files([tone], s.view_point(win), program.titled(win, "tone.wav"))
    start = report_text_point(win)
    # Copied with a click away from start, which would make the press there a double click;
    # the whole report stays selected.
    report = s.copy_view_text(win)
    expect_same_text(report, s.report_of(tone), "the report")
    # Pressed in the selection and moved a few pixels, still over the view: the view does
    # not take its own drag.
    drag_selected_text(s, program, start, (start[0] + 20, start[1] + 40))
    expect_equal(s.title(win.id), "tone.wav", "the window's title")
    expect_same_text(s.copy_view_text(win), report, "the view after a stray drag")
    # The same gesture carried to another program hands it the text.
    other = DragSource(s, [tone])
    wid = int(other.wait_line("ready").split()[1])
    box = wait_for("the other program's window", lambda: s.info(wid), 5)
    drag_selected_text(s, program, start, (box.x + box.w // 2, box.y + box.h // 2))
    expect_equal(other.wait_line("dropped"), "dropped BMediaFile info :",
                 "what the other program was given")
    expect_same_text(s.copy_view_text(win), report, "the view after the text left")


@test()
def drop_on_the_menu_bar_or_scroll_bar_goes_to_the_info_view(s):
    program, win = launch(s)
    tone, clip = s.media["tone"], s.media["clip"]
    menu_bar = (win.x + win.w // 2, win.y + MENU_TITLE_OFFSET[1])
    s.drag_files([tone], menu_bar, program.titled(win, "tone.wav"))
    expect_same_text(s.copy_view_text(win), s.report_of(tone), "the report after a drop on "
                     "the menu bar")
    scroll_bar = (win.x + win.w - SCROLL_BAR_WIDTH // 2, win.y + win.h // 2)
    s.drag_files([clip], scroll_bar, program.titled(win, "clip.mp4"))
    expect_same_text(s.copy_view_text(win), s.report_of(clip), "the report after a drop on "
                     "the scroll bar")


# --- running --------------------------------------------------------------------------------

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build directory")
    parser.add_argument("--mode", choices=("bare", "openbox", "all"), default="all")
    parser.add_argument("--only", action="append", help="run only tests whose name has this")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    paths = {
        "vantora": os.path.join(build, "app", "vantora"),
        "vantora-report": os.path.join(build, "tools", "vantora-report"),
        "dragsource": os.path.join(build, "tests", "e2e", "e2e_dragsource"),
        "slowdisk": os.path.join(build, "tests", "e2e", "libe2e_slowdisk.so"),
    }
    missing = [path for path in paths.values() if not os.path.exists(path)]
    missing += [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("e2e: missing (build the tree, run scripts/install-deps.sh): " +
              ", ".join(missing), file=sys.stderr)
        print("0 passed, 1 failed")
        return 2

    out = os.path.join(build, "e2e")
    for sub in ("logs", "screenshots", "failures"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        os.makedirs(os.path.join(out, sub))

    procs = Processes()

    def on_signal(number, _frame):
        raise SystemExit(128 + number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)

    passed = failed = 0
    try:
        media = make_media(os.path.join(out, "media"), procs)
        modes = MODES if args.mode == "all" else (args.mode,)
        for mode in modes:
            chosen = [t for t in TESTS if mode in t[2] and
                      (not args.only or any(o in t[0] for o in args.only))]
            if not chosen:
                continue
            session = Session(mode, paths, procs, out)
            session.media = media
            try:
                session.start()
            except Failed as error:
                print(f"FAIL {mode}: the session did not start: {error}")
                failed += 1
                session.stop()
                continue
            try:
                for name, function, _ in chosen:
                    label = f"{mode}/{name}"
                    session.test = name
                    mark = procs.mark()
                    began = time.monotonic()
                    try:
                        function(session)
                        passed += 1
                        print(f"PASS {label} ({time.monotonic() - began:.1f} s)")
                    except Exception as error:
                        failed += 1
                        detail = str(error) if isinstance(error, Failed) else \
                            traceback.format_exc()
                        print(f"FAIL {label} ({time.monotonic() - began:.1f} s): {detail}")
                        shot = os.path.join(out, "failures", f"{mode}-{name}.png")
                        session.run("import", "-window", "root", shot, check=False, timeout=30)
                    finally:
                        procs.stop_since(mark)
                        session.run("xdotool", "mousemove", *map(str, NEUTRAL_POINTER),
                                    check=False)
                    sys.stdout.flush()
            finally:
                session.stop()
    except Exception as error:
        print(f"FAIL: {error if isinstance(error, Failed) else traceback.format_exc()}")
        failed += 1
    finally:
        procs.stop_all()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
