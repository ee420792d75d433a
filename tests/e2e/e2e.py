#!/usr/bin/env python3
"""Vantora.C end to end: the built program in a real X server (Xvfb), without and with a
window manager (openbox), driven only the way a user and the desktop drive it: the pointer,
the keyboard, a drag from another program, the clipboard and the desktop's e-mail handler.

    tests/e2e/e2e.py BUILD_DIR [--mode bare|openbox|all] [--only NAME]...

With VANTORA_E2E_SOAK=N, first_drop_on_fresh_windows is a soak of N fresh windows per mode
(VANTORA_E2E_SOAK_LOAD busy processes, one per core by default). Media files, logs and
screenshots go to BUILD_DIR/e2e/. One line per test, then
"N passed, N failed"; the exit status is 1 when any test failed, 2 when the suite could
not start. Only the standard library is used: the harness (harness.py) and the tests
(test_*.py, unittest test cases) sit beside this file.
"""

import argparse
import os
import shutil
import signal
import sys
import time
import traceback
import unittest

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree

import harness  # noqa: E402
import test_drops  # noqa: E402
import test_start  # noqa: E402
import test_windows  # noqa: E402

TEST_MODULES = (test_start, test_windows, test_drops)


def areas(module):
    """The module's test classes, in the order they are written."""
    return [value for value in vars(module).values()
            if isinstance(value, type) and issubclass(value, harness.SessionCase)
            and value.__module__ == module.__name__]


def build_suite(modes, only):
    """Every chosen test, mode by mode, so that each mode's X server starts once; the tests
    of a class in the order they are written."""
    suite = unittest.TestSuite()
    for mode in modes:
        for module in TEST_MODULES:
            for area in areas(module):
                if mode not in area.modes:
                    continue
                names = [name for name in vars(area) if name.startswith("test_") and
                         (not only or any(o in name.removeprefix("test_") for o in only))]
                if names:
                    case = area.for_mode(mode)
                    suite.addTests(case(name) for name in names)
    return suite


class LineResult(unittest.TestResult):
    """One line per test as it ends; a failure also leaves a picture of the screen."""

    def __init__(self):
        super().__init__()
        self.passed = 0
        self.began = 0.0

    def startTest(self, test):
        super().startTest(test)
        self.began = time.monotonic()

    def _line(self, word, test, detail=None):
        if isinstance(test, harness.SessionCase):
            label = f"{test.label} ({time.monotonic() - self.began:.1f} s)"
        else:  # a class's setup: its mode's session did not start
            label = test.description
        print(f"{word} {label}" + (f": {detail}" if detail else ""), flush=True)

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1
        self._line("PASS", test)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._failed(test, str(err[1]))

    def addError(self, test, err):
        # A class's setup that fails, fails as an error even when a check said why.
        super().addError(test, err)
        self._failed(test, str(err[1]) if isinstance(err[1], harness.Failed) else
                     "".join(traceback.format_exception(*err)))

    def _failed(self, test, detail):
        self._line("FAIL", test, detail)
        # unittest reports a failure as it happens, before the test's cleanups end its
        # windows, so the picture shows them.
        if isinstance(test, harness.SessionCase):
            test.session.failure_shot(test.name)

    @property
    def failed(self):
        return len(self.failures) + len(self.errors) + len(self.unexpectedSuccesses)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build directory")
    parser.add_argument("--mode", choices=("bare", "openbox", "all"), default="all")
    parser.add_argument("--only", action="append", help="run only tests whose name has this")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    paths = harness.built_programs(build)
    missing = harness.missing_tools(paths)
    if missing:
        print("e2e: missing (build the tree, run scripts/install-deps.sh): " +
              ", ".join(missing), file=sys.stderr)
        print("0 passed, 1 failed")
        return 2

    out = os.path.join(build, "e2e")
    for sub in ("logs", "screenshots", "failures"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        os.makedirs(os.path.join(out, sub))

    procs = harness.Processes()

    # unittest records any other exception as the running test's error and goes on; an
    # interruption ends the run.
    def on_signal(number, _frame):
        raise KeyboardInterrupt(number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)

    result = LineResult()
    sessions = None
    failed = 0
    try:
        media = harness.make_media(os.path.join(out, "media"), procs)
        sessions = harness.Sessions(paths, procs, out, media)
        harness.SessionCase.sessions = sessions
        modes = harness.MODES if args.mode == "all" else (args.mode,)
        build_suite(modes, args.only).run(result)
    except KeyboardInterrupt as interruption:
        number = interruption.args[0] if interruption.args else signal.SIGINT
        raise SystemExit(128 + number)
    except Exception as error:
        print(f"FAIL: {error if isinstance(error, harness.Failed) else traceback.format_exc()}")
        failed += 1
    finally:
        if sessions:
            sessions.stop()
        procs.stop_all()
    failed += result.failed
    print(f"{result.passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
