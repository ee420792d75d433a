#!/usr/bin/env python3
"""Soak of first drops on fresh windows, in the conditions where they were seen to be lost:
no window manager, a busy loop on every core, a Qt drag source in another process.

    tests/e2e/soak_first_drops.py BUILD_DIR [--rounds N] [--windows 10] [--drops 1]
        [--load N] [--wait shown|mapped|early] [--release accepted|arrival] [--settle S]
        [--stretch 240] [--rest 30] [--keep-all] [--out DIR]

Each round starts a fresh X server (Xvfb, no window manager) and, one after the other,
--windows fresh programs; each window gets --drops drops (the first of tone.wav, the next
ones of quick.wav and tone.wav in turn) at its centre, each from a fresh drag-source
program. The busy loops (--load, one per core by default) run in stretches of at most
--stretch seconds, with --rest seconds without them in between; they end with the soak.
The first drag on a window starts, --settle seconds (none by default) after:

    shown   once the window is visibly shown: its placeholder is on the screen (a user's wait)
    mapped  as soon as the window is mapped, painted or not
    early   before the program starts: the drag waits where its window will appear

The drag is let go once the window has told the source that it
takes it (--release accepted: the cursor says so, a careful user's wait), or as soon as the
pointer is over the window (arrival: a brisk user's). A Qt source let go before the
window's first answer has reached it cancels the drop: it goes by the last answer it had,
and on its way over the bare root window that answer was no (Qt 6.4's QXcbDrag::move), so
under load arrival meets that race and accepted does not. A drop is lost when the window's
title has not become the file's name 20 s after the release. For each lost drop,
DIR/lost/ROUND-WINDOW-DROP/ keeps the program's log with Qt's drag-and-drop categories
(qt.qpa.xdnd, qt.gui.dnd, qt.qpa.clipboard), the drag source's own log and what it said, the
timeline of the drop (CLOCK_MONOTONIC seconds, the clock of the Qt logs' times) and a
screenshot; --keep-all keeps them for every drop. One line per round, then the counts and
how long the drops that arrived took from the release to the title. Not part of the test
command: whether a soak meets a race is luck. The exit status is 1 when any drop was lost.
"""

import argparse
import os
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree

import harness  # noqa: E402
from harness import Failed, wait_for  # noqa: E402

TITLE_WAIT = 20.0  # seconds after the release before a drop counts as lost
ACCEPT_WAIT = 10.0  # hovering over the window for its acceptance
DND_LOG = {
    "QT_LOGGING_RULES": "qt.qpa.xdnd.debug=true;qt.gui.dnd.debug=true;"
                        "qt.qpa.clipboard.debug=true",
    "QT_MESSAGE_PATTERN": "%{time boot} %{category}: %{message}",
}
FILES = ("tone", "quick")  # the first drop's file, then each in turn


class Load:
    """Busy loops, one process each, held for stretches of at most `stretch` seconds."""

    def __init__(self, count, stretch, rest):
        self.count, self.stretch, self.rest = count, stretch, rest
        self.procs = harness.Processes()
        self.since = None
        self.stretches = 0

    def hold(self):
        """Starts the load, or, when this stretch has lasted long enough, rests first."""
        if self.since is not None and time.monotonic() - self.since < self.stretch:
            return
        if self.since is not None:
            self.drop()
            print(f"  resting {self.rest:g} s without load", flush=True)
            time.sleep(self.rest)
        for _ in range(self.count):
            self.procs.start([sys.executable, "-c", "while True: pass"], env=dict(os.environ))
        self.since = time.monotonic()
        self.stretches += 1

    def drop(self):
        self.procs.stop_all()
        self.since = None


def placeholder_shown(session, win):
    """The info view shows its placeholder: mostly one light color, with dark text on it."""
    left, top = win.x + 4, win.y + harness.MENU_BAR_CLEARANCE
    width = win.w - harness.SCROLL_BAR_WIDTH - 8
    height = win.h - harness.MENU_BAR_CLEARANCE - 4
    rgb = session.run("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                      "+repage", "-depth", "8", "rgb:-", raw=True, check=False, timeout=30)
    if not rgb or len(rgb) != 3 * width * height:
        return False
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    background = max(set(pixels), key=pixels.count)
    dark = sum(1 for p in pixels if sum(p) < 200)
    return (sum(background) > 600 and pixels.count(background) > 0.9 * len(pixels)
            and dark >= 20)


class Drop:
    """One drop from a fresh drag source, with the times of each step."""

    def __init__(self, soak, session, name, path):
        self.soak, self.s, self.path = soak, session, path
        self.dir = os.path.join(soak.out, "drops", name)
        os.makedirs(self.dir, exist_ok=True)
        self.began = time.monotonic()
        self.times = {}
        self.notes = []
        self.program = None
        self.source = None

    def mark(self, what):
        self.times[what] = time.monotonic()

    def run(self, program=None):
        """Drops the file on program's window, or on a fresh program's if None; returns the
        outcome ("reported", or why the drop was lost) and the program."""
        s = self.s
        self.source = source = harness.DragSource(s, [self.path], extra_env=DND_LOG,
                                                  log=os.path.join(self.dir, "source.log"))
        pressed = False
        try:
            wid = int(source.wait_line("ready", 30).split()[1])
            box = wait_for("the drag source's window", lambda: s.info(wid), 10)
            start = (box.x + box.w // 2, box.y + box.h // 2)
            fresh = program is None
            if fresh:
                if self.soak.args.wait == "early":
                    pressed = self.press(source, start)
                    self.carry(start, self.soak.target)
                self.mark("launch")
                program = harness.Program(s, DND_LOG)
            self.program = program
            win = program.wait_toplevels(1, timeout=30)[0]
            self.mark("mapped")
            target = self.soak.target = s.view_point(win)
            if fresh and self.soak.args.wait == "shown":
                wait_for("the placeholder on the screen", lambda: placeholder_shown(s, win), 30)
                self.mark("shown")
            if fresh and self.soak.args.settle:
                time.sleep(self.soak.args.settle)
            if not pressed:
                pressed = self.press(source, start)
                self.carry(start, target)
            if self.soak.args.release == "accepted" and not self.hover(source, target, win):
                self.notes.append(f"the window did not accept the drag in {ACCEPT_WAIT:g} s")
            self.mark("release")
            s.run("xdotool", "mouseup", "1")
            pressed = False
            try:
                source.wait_line("finished", 30)
            except Failed as error:
                self.notes.append(str(error))
            title = os.path.basename(self.path)
            wait_for(*program.titled(win, title, TITLE_WAIT))
            self.mark("title")
            return "reported", program
        except Failed as error:
            return f"lost: {error}", program
        finally:
            if pressed:
                s.run("xdotool", "mouseup", "1", check=False)
            source.poll()
            s.run("xdotool", "mousemove", *map(str, harness.NEUTRAL_POINTER), check=False)

    def press(self, source, start):
        self.s.move(*start)
        self.mark("press")
        self.s.run("xdotool", "mousedown", "1")
        source.wait_line("dragging", 10)
        self.mark("dragging")
        return True

    def carry(self, start, target):
        for step in range(1, 5):
            self.s.move(start[0] + (target[0] - start[0]) * step // 4,
                        start[1] + (target[1] - start[1]) * step // 4)
        self.mark("over")

    def hover(self, source, target, win):
        """Small moves over the target until the window has told the source that it takes
        the drag there."""
        deadline = time.monotonic() + ACCEPT_WAIT
        nudge = 0
        while time.monotonic() < deadline:
            source.poll()
            if source.taken_by(win):
                self.mark("accepted")
                return True
            nudge ^= 1
            self.s.move(target[0] + nudge, target[1])
            time.sleep(0.05)
        return False

    def keep(self, outcome):
        """What a drop leaves: the logs, what the source said, the timeline, the screen."""
        self.s.run("import", "-window", "root", os.path.join(self.dir, "screen.png"),
                   check=False, timeout=60)
        if self.program is not None and os.path.exists(self.program.log):
            shutil.copy(self.program.log, os.path.join(self.dir, "vantora.log"))
        with open(os.path.join(self.dir, "source.out"), "w") as said:
            said.writelines(line + "\n" for line in self.source.seen)
        events = [(when, what) for what, when in self.times.items()]
        events += [(when, f"source: {line}") for when, line in self.source.heard]
        with open(os.path.join(self.dir, "timeline.txt"), "w") as timeline:
            timeline.write(f"{outcome}\n")
            for when, what in sorted(events):
                timeline.write(f"{when:.3f} {(when - self.began) * 1000:7.0f} ms  {what}\n")
            timeline.writelines(f"note: {note}\n" for note in self.notes)

    def took(self):
        """Seconds from the release to the title, for a drop that arrived."""
        return self.times["title"] - self.times["release"]


class Soak:
    def __init__(self, args, paths):
        self.args = args
        self.paths = paths
        self.out = os.path.abspath(args.out)
        self.round = 0
        self.target = (250, 265)  # the first window's view centre, until one is seen
        self.load = Load(args.load, args.stretch, args.rest)
        self.lost = []  # (where its logs are, why), in order
        self.took = {}  # the drop's number on its window: seconds from release to title
        self.count = {}  # the drop's number on its window: drops made

    def run(self):
        shutil.rmtree(self.out, ignore_errors=True)
        for sub in ("logs", "screenshots", "failures", "drops", "lost"):
            os.makedirs(os.path.join(self.out, sub))
        procs = harness.Processes()
        interrupted = None
        try:
            media = harness.make_media(os.path.join(self.out, "media"), procs)
            for self.round in range(1, self.args.rounds + 1):
                self.load.hold()
                self.one_round(media)
        except KeyboardInterrupt as interruption:
            interrupted = interruption.args[0] if interruption.args else signal.SIGINT
            print(f"interrupted in round {self.round}", flush=True)
        finally:
            self.load.drop()
            procs.stop_all()
        self.summary()
        return 128 + interrupted if interrupted else 1 if self.lost else 0

    def one_round(self, media):
        procs = harness.Processes()
        session = harness.Session("bare", self.paths, procs, self.out, media)
        lost_before = len(self.lost)
        try:
            session.start()
            for window in range(1, self.args.windows + 1):
                mark = procs.mark()
                program = None
                try:
                    for number in range(1, self.args.drops + 1):
                        name = f"{self.round:03d}-{window:02d}-{number}"
                        session.test = name
                        path = media[FILES[(number - 1) % len(FILES)]]
                        program = self.one_drop(session, name, number, path, program)
                finally:
                    procs.stop_since(mark)
        finally:
            session.stop()
        made = self.args.windows * self.args.drops
        print(f"round {self.round}: {made - len(self.lost) + lost_before} of {made} "
              f"reported (stretch {self.load.stretches}, {len(self.lost)} lost of "
              f"{sum(self.count.values())} so far)", flush=True)

    def one_drop(self, session, name, number, path, program):
        drop = Drop(self, session, name, path)
        outcome, program = drop.run(program)
        self.count[number] = self.count.get(number, 0) + 1
        if outcome == "reported":
            self.took.setdefault(number, []).append(drop.took())
            if self.args.keep_all:
                drop.keep(outcome)
            else:
                shutil.rmtree(drop.dir, ignore_errors=True)
        else:
            drop.keep(outcome)
            kept = os.path.join(self.out, "lost", name)
            shutil.move(drop.dir, kept)
            self.lost.append((kept, outcome))
        return program

    def summary(self):
        a = self.args
        print(f"{sum(self.count.values())} drops ({a.wait}, release on {a.release}, load "
              f"{a.load}), {len(self.lost)} lost, in {self.load.stretches} stretch(es) of load")
        for number in sorted(self.count):
            lost = sum(1 for kept, _ in self.lost if kept.endswith(f"-{number}"))
            took = sorted(self.took.get(number, []))
            line = f"  drop {number} on its window: {lost} of {self.count[number]} lost"
            if took:
                pick = lambda q: took[min(len(took) - 1, int(q * len(took)))] * 1000
                line += (f"; release to title: median {pick(0.5):.0f} ms, 90% "
                         f"{pick(0.9):.0f} ms, slowest {took[-1] * 1000:.0f} ms")
            print(line)
        for kept, outcome in self.lost:
            print(f"  {kept}: {outcome}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the build directory")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--windows", type=int, default=10, help="fresh windows a round")
    parser.add_argument("--drops", type=int, default=1, help="drops on each window")
    parser.add_argument("--load", type=int, default=os.cpu_count() or 2,
                        help="busy processes (default: one per core)")
    parser.add_argument("--wait", choices=("shown", "mapped", "early"), default="shown",
                        help="when the first drag starts")
    parser.add_argument("--release", choices=("accepted", "arrival"), default="accepted",
                        help="when the drag is let go")
    parser.add_argument("--settle", type=float, default=0.0,
                        help="seconds more before the first drag starts (not with early)")
    parser.add_argument("--stretch", type=float, default=240.0,
                        help="seconds of load at a stretch")
    parser.add_argument("--rest", type=float, default=30.0,
                        help="seconds without load between stretches")
    parser.add_argument("--keep-all", action="store_true",
                        help="keep the logs of every drop, not only of the lost ones")
    parser.add_argument("--out", help="where the logs go (default: BUILD_DIR/e2e-soak)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.out = args.out or os.path.join(build, "e2e-soak")
    paths = harness.built_programs(build)
    missing = harness.missing_tools(paths)
    if missing:
        print("soak: missing (build the tree, run scripts/install-deps.sh): " +
              ", ".join(missing), file=sys.stderr)
        return 2

    # An interruption ends the soak through its cleanups, which end every process it started.
    def on_signal(number, _frame):
        raise KeyboardInterrupt(number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)
    return Soak(args, paths).run()


if __name__ == "__main__":
    sys.exit(main())
