"""The program's windows: what a launch shows, the commands of the keyboard and the File menu,
the window manager's frame, the About box, and what the screen shows of them."""

import os
import re
import subprocess
import time

from harness import NEUTRAL_POINTER, Pixels, SessionCase, wait_for

SEND_MAIL_CENTER = (187, 187)  # the "Send mail" button, in the About box
MAILTO = re.compile(r"mailto:[^@\s<>]+@[^@\s<>]+\.[^@\s<>]+")
FILES_ARE_DROPPED = ("vantora: files are opened by dropping them on a window; "
                     "vantora-report FILE prints a report in the terminal")
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                             "packaging", "com.tamsel.Vantora.desktop")


class Launch(SessionCase):
    def test_launch_shows_one_window(self):
        s = self.session
        program, win = self.launch()
        self.assertEqual(win.title, "Vantora.C", "the window's title")
        s.check_window_at(win, 100, 100, 300, 300)
        s.screenshot("launch", win)
        self.assertEqual(s.copy_view_text(win), "Drop a file here", "the info view's text")
        self.assertEqual([w.title for w in program.toplevels()], ["Vantora.C"],
                         "the program's windows")

    def test_files_named_at_launch_open_an_empty_window_and_say_why(self):
        s = self.session
        clip = s.media["clip"]
        program, win = self.launch(args=[clip])
        s.check_window_at(win, 100, 100, 300, 300)
        self.assertEqual(win.title, "Vantora.C", "the window's title")
        self.assertEqual(s.copy_view_text(win), "Drop a file here", "the info view's text")
        self.assertEqual(self.said(program), [FILES_ARE_DROPPED],
                         "what the program said on standard error")
        s.focus(win)
        s.key("ctrl+q")
        self.assertEqual(program.wait_exit(), 0, "the exit status after Ctrl+Q")

        # An unknown option is named as one in that line, and the window opens all the same.
        before = len(self.said(program))  # the log is the test's, for both runs
        program, win = self.launch(args=["--bogus", clip])
        s.check_window_at(win, 100, 100, 300, 300)
        self.assertEqual(s.copy_view_text(win), "Drop a file here", "the info view's text")
        self.assertEqual(self.said(program)[before:], [FILES_ARE_DROPPED.replace(
            "vantora: ", "vantora: unknown option '--bogus'; ", 1)],
            "what the program said of --bogus on standard error")
        s.focus(win)
        s.key("ctrl+q")
        self.assertEqual(program.wait_exit(), 0, "the exit status after Ctrl+Q")

        # --help and --version answer in the terminal, without a display and without a window.
        bare = {key: value for key, value in s.env.items() if key != "DISPLAY"}
        for option, begins in (("--help", "Usage: vantora"),
                               ("--version", "vantora (Vantora.C) ")):
            done = subprocess.run([s.paths["vantora"], option], env=bare, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=10)
            self.assertEqual(done.returncode, 0, f"the exit status of vantora {option}")
            self.assertTrue(done.stdout.decode().startswith(begins),
                            f"vantora {option} printed {done.stdout[:60]!r}")
            self.assertEqual(done.stderr, b"", f"what vantora {option} wrote on standard error")

    @staticmethod
    def said(program):
        """The program's lines on standard error."""
        with open(program.log, encoding="utf-8", errors="replace") as log:
            return [line for line in log.read().splitlines() if line.startswith("vantora:")]

    def test_windows_carry_the_desktop_entrys_window_class(self):
        s = self.session
        with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
            found = re.search(r"^StartupWMClass=(.*)$", entry.read(), re.M)
        self.assertIsNotNone(found, "the desktop entry has no StartupWMClass")
        program, main = self.launch()
        s.choose_menu_item(program, main, "About...")
        about = program.wait_new_window({main.id})
        for win in (main, about):
            text = s.run("xprop", "-id", str(win.id), "WM_CLASS")
            classes = re.findall(r'"([^"]*)"', text)
            self.assertEqual(classes[-1:], [found.group(1)], f"the window class of {win.title!r}")


class Copying(SessionCase):
    """What a copy from the report puts on the clipboard, as other programs paste it."""

    # Rich kinds of text, which a paste target prefers to plain text when offered.
    RICH_TARGETS = ("text/markdown", "text/html", "application/vnd.oasis.opendocument.text",
                    "text/richtext", "application/rtf")
    # The X11 kinds of plain text: Qt's own name, UTF-8, and the ICCCM's older ones.
    TEXT_TARGETS = ("text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "STRING", "TEXT",
                    "COMPOUND_TEXT")
    SELECTION_TARGETS = ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS")

    def test_copy_is_plain_text_alone_exactly_the_selected_lines(self):
        s = self.session
        program, win = self.launch()
        tone = s.media["tone"]
        point = s.view_point(win)
        s.drag_files([tone], win, point, program.titled(win, os.path.basename(tone)))
        report = s.report_of(tone)
        lines = report.splitlines(keepends=True)
        self.assertGreater(len(lines), 3, "the report's lines")

        # Ctrl+A, Ctrl+C: the report, offered as plain text alone.
        self.assertSameText(s.copy_view_text(win, point), report, "the copied report")
        self.check_offers(report, "the whole report")

        # Two whole lines chosen from the keyboard: those lines, and nothing more.
        s.focus(win)
        s.click(*point)
        s.key("ctrl+Home", "Down", "shift+Down", "shift+Down", "ctrl+c")
        chosen = "".join(lines[1:3])
        wait_for("the two lines on the clipboard", lambda: s.clipboard() == chosen, 5,
                 observed=s.clipboard)
        self.check_offers(chosen, "two lines")

    def check_offers(self, text, what):
        """The clipboard offers text as plain text alone: no kind in which a paste target
        would find more or other line breaks, and each kind of plain text exactly text."""
        s = self.session
        listed = s.run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", timeout=5)
        targets = set(listed.split())
        rich = sorted(targets & set(self.RICH_TARGETS))
        self.assertEqual(rich, [], f"the rich kinds of text offered for {what}")
        unknown = sorted(targets - set(self.TEXT_TARGETS) - set(self.SELECTION_TARGETS))
        self.assertEqual(unknown, [], f"the other kinds of data offered for {what}")
        self.assertIn("UTF8_STRING", targets, f"the kinds offered for {what}")
        self.assertIn("text/plain", targets, f"the kinds offered for {what}")
        for target in sorted(targets & {"text/plain", "text/plain;charset=utf-8",
                                        "UTF8_STRING"}):
            pasted = s.run("xclip", "-o", "-selection", "clipboard", "-t", target, raw=True,
                           timeout=5).decode("utf-8")
            self.assertSameText(pasted, text, f"{what} pasted as {target}")


class Commands(SessionCase):
    """New Window, Close and Quit, from the keyboard and from the File menu."""

    def test_shortcuts_cascade_and_close(self):
        s = self.session
        program, first = self.launch()
        s.focus(first)
        s.key("ctrl+n")
        second = program.wait_new_window({first.id})
        s.check_window_at(second, 120, 120, 300, 300)
        self.assertEqual(second.title, "Vantora.C", "the new window's title")
        s.focus(second)
        s.key("ctrl+n")
        third = program.wait_new_window({first.id, second.id})
        s.check_window_at(third, 140, 140, 300, 300)

        # Ctrl+W closes the focused window, and only that one.
        s.focus(second)
        s.key("ctrl+w")
        program.wait_gone(second)
        self.assertEqual(sorted(w.id for w in program.toplevels()), sorted([first.id, third.id]),
                         "the windows left open")
        s.focus(third)
        s.key("ctrl+w")
        program.wait_gone(third)
        self.assertTrue(program.alive(), "the program ended with a window still open")
        s.focus(first)
        s.key("ctrl+w")
        self.assertEqual(program.wait_exit(), 0, "the exit status after the last window closed")

    def test_menu_new_window_close_and_quit(self):
        s = self.session
        program, first = self.launch()
        s.choose_menu_item(program, first, "New Window")
        second = program.wait_new_window({first.id})
        s.check_window_at(second, 120, 120, 300, 300)
        s.choose_menu_item(program, second, "New Window")
        third = program.wait_new_window({first.id, second.id})
        s.check_window_at(third, 140, 140, 300, 300)
        s.choose_menu_item(program, third, "Close")
        program.wait_gone(third)
        self.assertEqual(len(program.toplevels()), 2, "windows open after Close")
        s.focus(second)
        s.key("ctrl+q")
        self.assertEqual(program.wait_exit(), 0, "the exit status after Ctrl+Q")

    def test_keyboard_reaches_the_menu_and_dismisses_the_about_box(self):
        s = self.session
        program, first = self.launch()
        # F10 opens the File menu with its first item highlighted; Down and Return choose.
        s.focus(first)
        s.key("F10")
        wait_for("the File menu to open on F10",
                 lambda: any(w.override for w in program.windows()), 5)
        s.key("Down", "Return")
        second = program.wait_new_window({first.id}, timeout=5)
        s.check_window_at(second, 120, 120, 300, 300)
        wait_for("the File menu to close",
                 lambda: not any(w.override for w in program.windows()), 5)

        # F10, Return: "About..."; Escape closes the box, and leaves a main window alone.
        s.focus(second)
        s.key("F10")
        wait_for("the File menu to open on F10",
                 lambda: any(w.override for w in program.windows()), 5)
        s.key("Return")
        about = program.wait_new_window({first.id, second.id}, timeout=5)
        self.assertEqual(about.title, "About Vantora.C", "the window F10, Return opened")
        s.focus(about)
        s.key("Escape")
        program.wait_gone(about, timeout=5)
        s.focus(second)
        s.key("Escape")
        time.sleep(0.3)
        self.assertEqual(sorted(w.id for w in program.toplevels()),
                         sorted([first.id, second.id]), "the main windows after Escape")


class WindowManager(SessionCase):
    """What openbox's frame does to a main window."""

    modes = ("openbox",)

    def test_window_manager_resizes_and_zooms_main_windows(self):
        s = self.session
        program, first = self.launch()
        s.drag_grip(first, 60, 40)
        s.check_window_at(first, 100, 100, 360, 340)
        # A resized window passes its size on.
        s.focus(first)
        s.key("ctrl+n")
        second = program.wait_new_window({first.id})
        s.check_window_at(second, 120, 120, 360, 340)
        s.double_click_title(second)
        wait_for("the window to fill the screen's width",
                 lambda: (s.rect_of(second) or (0, 0, 0, 0))[2] == 1280, 5,
                 observed=lambda: s.rect_of(second))

    def test_close_box_closes_the_window(self):
        s = self.session
        program, first = self.launch()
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
                self.assertEqual(program.wait_exit(), 0,
                                 "the exit status after the last close box")
            else:
                program.wait_gone(win)
                self.assertEqual([w.id for w in program.toplevels()], [first.id],
                                 "the windows left")


class AboutBox(SessionCase):
    def test_about_box(self):
        s = self.session
        program, main = self.launch()
        s.choose_menu_item(program, main, "About...")
        about = program.wait_new_window({main.id})
        self.assertEqual(about.title, "About Vantora.C", "the About box's title")
        s.check_window_at(about, 120, 120, 320, 210)
        minimum, maximum = s.size_hints(about)
        self.assertEqual((minimum, maximum), ((320, 210), (320, 210)),
                         "the About box's (minimum, maximum) size: it can be resized")
        s.screenshot("about", about)
        if s.wm:
            actions = s.run("xprop", "-id", str(about.id), "_NET_WM_ALLOWED_ACTIONS")
            self.assertNotIn("_NET_WM_ACTION_RESIZE", actions,
                             "openbox offers to resize the About box")
            # What resizes and zooms a main window leaves the box as it is. Focusing the main
            # window is a round trip through openbox, after it has handled both.
            s.drag_grip(about, 60, 40)
            s.double_click_title(about)
            s.focus(main)
            self.assertEqual(s.info(about.id).rect(), (120, 120, 320, 210),
                             "the About box after a resize and a zoom")

        # Asked again, the program brings the open box forward instead of opening another.
        s.choose_menu_item(program, main, "About...")
        wait_for("the About box to take the focus", lambda: s.focused() == about.id, 5,
                 observed=s.focused)
        self.assertEqual(sorted(w.id for w in program.toplevels()), sorted([main.id, about.id]),
                         "the windows open after a second About...")

        for presses in (1, 2):
            s.click(about.x + SEND_MAIL_CENTER[0], about.y + SEND_MAIL_CENTER[1])
            wait_for(f"hand-off {presses} to the e-mail handler",
                     lambda: len(s.mail_lines()) >= presses, 10, observed=s.mail_lines)
            self.assertIsNotNone(s.info(about.id), "the About box closed on Send mail")
        s.move(*NEUTRAL_POINTER)
        lines = s.mail_lines()
        given = f"the e-mail handler was given {lines!r}"
        self.assertEqual(len(lines), 2, given)
        self.assertEqual(lines[0], lines[1], given)
        self.assertTrue(MAILTO.fullmatch(lines[0]), given)

        s.focus(about)
        s.key("Return")
        program.wait_gone(about)
        self.assertEqual([w.id for w in program.toplevels()], [main.id], "the windows left open")
        self.assertTrue(program.alive(), "the program ended when the About box closed")
        self.assertEqual(len(s.mail_lines()), 2, "launches of the e-mail handler")

    def test_last_main_window_ends_the_program_with_about_box_open(self):
        s = self.session
        program, main = self.launch()
        s.choose_menu_item(program, main, "About...")
        program.wait_new_window({main.id})
        s.focus(main)
        s.key("ctrl+w")
        self.assertEqual(program.wait_exit(), 0, "the exit status")


class Drawing(SessionCase):
    """The pixels on the screen."""

    def test_report_view_margins_are_the_views_color(self):
        program, win = self.launch()
        shot = Pixels(self.session, win, "report-view-margins")
        # The 3-pixel inset left of the text, and a blank spot of the text area, mid-height.
        blank = shot.at(win.w // 2, win.h // 2)
        for x in range(0, 3):
            self.assertEqual(shot.at(x, win.h // 2), blank, f"the inset's pixel at x={x}")
        self.assertEqual(shot.ink(0, win.h // 2, 3, win.h - 4, blank), [], "the left inset")

    def test_about_box_notice_fits_at_normal_and_double_scale(self):
        s = self.session
        for scale in (1, 2):
            extra = {"QT_SCALE_FACTOR": "2"} if scale == 2 else {}
            mark = s.procs.mark()
            program, main = self.launch(extra_env=extra)
            s.focus(main)
            s.key("F10")
            wait_for("the File menu to open",
                     lambda: any(w.override for w in program.windows()), 5)
            s.key("Return")
            about = program.wait_new_window({main.id}, timeout=5)
            s.move(*NEUTRAL_POINTER)
            self.check_about_box_pixels(about, scale, f"about-notice-{scale}x")
            s.focus(main)
            s.key("ctrl+q")
            self.assertEqual(program.wait_exit(), 0, "the exit status after Ctrl+Q")
            s.procs.stop_since(mark)

    def check_about_box_pixels(self, about, scale, name):
        """The box's text (lines 1 to 12) lies in its text rectangle: clear of the right
        margin and of the band that holds the buttons."""
        self.assertEqual((about.w, about.h), (320 * scale, 210 * scale), "the About box's size")
        shot = Pixels(self.session, about, name)
        grey = (216, 216, 216)
        self.assertEqual(shot.at(2 * scale, 2 * scale), grey, "the box's background")
        text = shot.ink(3 * scale, 3 * scale, 316 * scale, 174 * scale, grey)
        self.assertGreater(len(text), 500, "the box shows hardly any text")
        # A line that ran past the box would be cut at its right margin: some room is left.
        rightmost = max(x for x, _ in text)
        self.assertLess(rightmost, 306 * scale, f"the text reaches x={rightmost / scale:.0f}, "
                        "the edge of the box's text rectangle")
        # Nothing written under the buttons' band, left of them.
        self.assertEqual(shot.ink(3 * scale, 174 * scale, 148 * scale, 207 * scale, grey), [],
                         "text in the band of the buttons")
