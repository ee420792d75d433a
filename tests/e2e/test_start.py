"""The program's start where nothing else runs: an X server of the test's own, started for
it, with no window manager and no other client, which resets each time its last client
leaves."""

import os
import subprocess

from harness import LoneServer, SessionCase, expect, wait_for

STARTS = int(os.environ.get("VANTORA_E2E_LONE_STARTS", "50"))
WINDOW = (100, 100, 300, 300)  # where the first window stands without a window manager


class LoneServerStarts(SessionCase):
    modes = ("bare",)  # the suite's own server stays out of it: the test starts another

    def test_starts_in_a_row_on_a_lone_x_server_each_map_the_window(self):
        """Each start probes the server, which has no other client: the program must not
        let it reset before Qt is connected, nor ask Qt for Wayland, nor abort. Each start
        maps its window, which the test sees on the screen before it connects to the server
        itself (while the program holds it), then closes it with Ctrl+Q."""
        s = self.session
        lone = LoneServer(s.procs, s.log_file("lone-xvfb"))
        self.addCleanup(lone.close)
        # The desktop's variables, without the suite's choice of Qt's platform: the
        # program picks it, and WAYLAND_DISPLAY is unset as on any X11-only desktop.
        env = {key: value for key, value in s.env.items()
               if key not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
        env["DISPLAY"] = lone.display
        log = s.log_file("vantora")
        for start in range(1, STARTS + 1):
            # The last start's window gone and the server back in its loop after the reset
            # that its leaving caused: the next start meets the server alone, as a user's
            # does, and not in the middle of that reset.
            wait_for("the screen to be empty", lambda: lone.lit(WINDOW) == 0, 10,
                     observed=lambda: lone.lit(WINDOW))
            wait_for("the X server to wait for clients", lone.waiting, 10)
            with open(log, "a") as out:
                out.write(f"--- start {start}\n")
            program = s.procs.start([s.paths["vantora"]], env=env, log=log)
            try:
                shown = wait_for(
                    f"start {start} to show its window or end",
                    lambda: "ended" if program.poll() is not None else
                    "shown" if lone.lit(WINDOW) > 0.9 else None, 20,
                    observed=lambda: f"{lone.lit(WINDOW):.0%} of the window's place lit")
                if shown == "ended":
                    with open(log, encoding="utf-8", errors="replace") as out:
                        said = out.read().rsplit(f"--- start {start}\n", 1)[-1]
                    ended = (f"was killed by signal {-program.returncode}"
                             if program.returncode < 0 else
                             f"ended with status {program.returncode}")
                    raise self.failureException(f"start {start} of {STARTS} {ended} before it "
                                                f"showed a window; it said:\n{said}")
                # The program holds the server now: a client of the test's own (xdotool)
                # cannot make it reset. Its window is mapped, and Ctrl+Q in it ends it.
                for what, command in (
                        ("no mapped window of the program to focus",
                         ["search", "--onlyvisible", "--pid", str(program.pid), "--name",
                          "^Vantora\\.C$", "windowfocus", "--sync"]),
                        ("Ctrl+Q could not be typed", ["key", "ctrl+q"])):
                    done = subprocess.run(["xdotool", *command], env=env, timeout=20,
                                          stdin=subprocess.DEVNULL, capture_output=True)
                    expect(done.returncode == 0, f"start {start}: {what}: "
                           f"{done.stderr.decode('utf-8', 'replace').strip()}")
                try:
                    status = program.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    raise self.failureException(f"start {start}: still running 10 s after "
                                                f"Ctrl+Q") from None
                self.assertEqual(status, 0, f"the exit status of start {start} after Ctrl+Q")
            finally:
                s.procs.stop(program)
