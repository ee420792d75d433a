"""Files dropped on a window from another program: the reports they give, windows busy with
a report, drops that must not be lost and drags that must not be taken."""

import os
import tempfile
import time

from harness import (MENU_BAR_CLEARANCE, MENU_TITLE_OFFSET, SCROLL_BAR_WIDTH, DragSource,
                     SessionCase, wait_for)

FRESH_WINDOWS = 4  # first drops in the test command's run; VANTORA_E2E_SOAK=N runs N per mode
SOAK_LOAD = os.environ.get("VANTORA_E2E_SOAK_LOAD")  # busy processes; default: see the soak
# The toolkit's own account of each drag, in the program's log: a lost drop shows its part.
XDND_LOG = {"QT_LOGGING_RULES": "qt.qpa.xdnd.debug=true"}


def xdnd_trace(log, since, lines=16):
    """What the toolkit logged of drags and drops after offset since of the program's log."""
    try:
        with open(log, "rb") as file:
            file.seek(since)
            text = file.read().decode("utf-8", "replace")
    except OSError:
        return "  (no log)"
    kept = [line for line in text.splitlines()
            if "xdnd" in line.lower() or "drag target" in line or "Clipboard" in line]
    return "\n".join("  " + line for line in kept[-lines:]) or "  (nothing logged)"


def report_text_point(win):
    """A point on the report's first line ("BMediaFile info :"), near its start."""
    return (win.x + 12, win.y + MENU_BAR_CLEARANCE + 4)


class DropReports(SessionCase):
    """A drop shows the file's report: the same text vantora-report prints."""

    def test_drop_media_file(self):
        s = self.session
        program, win = self.launch()
        clip = s.media["clip"]
        s.drag_files([clip], win, s.view_point(win), program.titled(win, "clip.mp4"))
        s.screenshot("report", win)
        text = s.copy_view_text(win)
        self.assertTrue(text.startswith("BMediaFile info :\n"),
                        f"the view shows no report: {text[:80]!r}")
        self.assertSameText(text, s.report_of(clip), "the view's report of clip.mp4")

    def test_drop_non_media_file_replaces_the_report(self):
        s = self.session
        program, win = self.launch()
        s.drag_files([s.media["tone"]], win, s.view_point(win), program.titled(win, "tone.wav"))
        notes = s.media["notes"]
        s.drag_files([notes], win, s.view_point(win), program.titled(win, "notes.txt"))
        text = s.copy_view_text(win)
        self.assertEqual(text, "Not a valid media file\n", "the view's text")
        self.assertEqual(text, s.report_of(notes, status=1), "the view against vantora-report")

    def test_drop_several_files_reports_the_first(self):
        s = self.session
        program, win = self.launch()
        first = s.media["tone"]
        s.drag_files([first, s.media["clip"], s.media["notes"]], win, s.view_point(win),
                     program.titled(win, "tone.wav"))
        self.assertSameText(s.copy_view_text(win), s.report_of(first), "the view's report")

    def test_drop_file_with_spaces_and_non_ascii_name(self):
        s = self.session
        program, win = self.launch()
        path = s.media["unicode"]
        s.drag_files([path], win, s.view_point(win), program.titled(win, os.path.basename(path)))
        self.assertSameText(s.copy_view_text(win), s.report_of(path), "the view's report")

    def test_drop_after_the_window_was_used(self):
        """A click, a key and a copy before the first drop, and a second drop after it."""
        s = self.session
        program, win = self.launch()
        point = s.view_point(win)
        self.assertEqual(s.copy_view_text(win, point), "Drop a file here",
                         "the copied placeholder")
        tone, clip = s.media["tone"], s.media["clip"]
        s.drag_files([tone], win, point, program.titled(win, "tone.wav"))
        self.assertSameText(s.copy_view_text(win, point), s.report_of(tone), "the first report")
        s.drag_files([clip], win, point, program.titled(win, "clip.mp4"))
        self.assertSameText(s.copy_view_text(win, point), s.report_of(clip), "the second report")

    def test_drop_on_the_menu_bar_or_scroll_bar_goes_to_the_info_view(self):
        s = self.session
        program, win = self.launch()
        tone, clip = s.media["tone"], s.media["clip"]
        menu_bar = (win.x + win.w // 2, win.y + MENU_TITLE_OFFSET[1])
        s.drag_files([tone], win, menu_bar, program.titled(win, "tone.wav"))
        self.assertSameText(s.copy_view_text(win), s.report_of(tone),
                            "the report after a drop on the menu bar")
        scroll_bar = (win.x + win.w - SCROLL_BAR_WIDTH // 2, win.y + win.h // 2)
        s.drag_files([clip], win, scroll_bar, program.titled(win, "clip.mp4"))
        self.assertSameText(s.copy_view_text(win), s.report_of(clip),
                            "the report after a drop on the scroll bar")


class BusyWindows(SessionCase):
    """A window whose report is held up by a stalled disk holds up no other window."""

    def hold_a_report(self):
        """Starts the program with the stalled-disk preload, opens a second window and drops
        the held file on it: returns the program, the idle first window, the busy second one
        and the folder whose release file lets the report go."""
        s = self.session
        hold = tempfile.mkdtemp(prefix="hold-", dir=s.tmp)
        program, first = self.launch(extra_env={"LD_PRELOAD": s.paths["slowdisk"],
                                                "VANTORA_E2E_HOLD_NAME": "held.wav",
                                                "VANTORA_E2E_HOLD_DIR": hold})
        s.focus(first)
        s.key("ctrl+n")
        busy = program.wait_new_window({first.id})
        s.drag_files([s.media["held"]], busy, s.view_point(busy, [first]),
                     ("the held file's first read",
                      lambda: os.path.exists(os.path.join(hold, "entered")), 10))
        return program, first, busy, hold

    def test_slow_report_leaves_other_windows_working(self):
        s = self.session
        program, first, second, hold = self.hold_a_report()
        # The second window is busy with its report; the first takes a drop and shows its own.
        quick = s.media["quick"]
        spot = s.view_point(first, [second])
        s.drag_files([quick], first, spot, program.titled(first, "quick.wav"))
        self.assertSameText(s.copy_view_text(first, spot), s.report_of(quick), "the quick report")
        self.assertEqual(s.title(second.id), "Vantora.C", "the busy window's title")
        open(os.path.join(hold, "release"), "w").close()
        program.wait_title(second, "held.wav", timeout=20)
        self.assertSameText(s.copy_view_text(second, s.view_point(second, [first])),
                            s.report_of(s.media["held"]), "the held report")

    def test_busy_window_holds_up_no_menu_of_another(self):
        s = self.session
        program, first, busy, hold = self.hold_a_report()
        # New Window and About... from the idle window, while the other one's report is held.
        s.choose_menu_item(program, first, "New Window")
        third = program.wait_new_window({first.id, busy.id}, timeout=5)
        s.check_window_at(third, 120, 120, 300, 300)
        s.choose_menu_item(program, first, "About...")
        about = program.wait_new_window({first.id, busy.id, third.id}, timeout=5)
        self.assertEqual(about.title, "About Vantora.C", "the About box's title")
        self.assertEqual(s.title(busy.id), "Vantora.C", "the busy window's title while held")

        # Quit closes every window that is free at once; the busy one closes after its report.
        s.choose_menu_item(program, first, "Quit")
        for win in (first, third, about):
            program.wait_gone(win, timeout=5)
        self.assertTrue(program.alive(), "the program ended with a report still under way")
        self.assertEqual([w.id for w in program.toplevels()], [busy.id], "the windows left open")
        open(os.path.join(hold, "release"), "w").close()
        self.assertEqual(program.wait_exit(timeout=20), 0, "the exit status after Quit")


class DropHandshake(SessionCase):
    """What the window answers the drag source: drops that must not be lost, and drags that
    must not be taken."""

    def test_first_drop_on_fresh_windows(self):
        """Fresh programs, nothing done in their windows (no click, no key, no copy) before a
        Qt program's drag, on a machine busy with load of the test's own: the window's first
        answer to the drag already takes it (a Qt source let go goes by the last answer it
        had), each first drop reports, and the target tells the source it took it."""
        s = self.session
        soak = int(os.environ.get("VANTORA_E2E_SOAK") or 0)
        count = soak or FRESH_WINDOWS
        # A soak loads every core by default; the test command's run, four.
        s.load_machine(int(SOAK_LOAD) if SOAK_LOAD else (os.cpu_count() or 2) if soak else 4)
        tone = s.media["tone"]
        log = s.log_file("vantora")
        lost = []
        slowest = 0.0
        for run in range(1, count + 1):
            mark = s.procs.mark()
            since = os.path.getsize(log) if os.path.exists(log) else 0
            try:
                program, win = self.launch(XDND_LOG)
                began = time.monotonic()
                source = s.drop_and_watch([tone], win, s.view_point(win),
                                          until=program.titled(win, "tone.wav", 20))
                slowest = max(slowest, time.monotonic() - began)
                answers = [takes for wid, takes in source.statuses() if wid == win.id]
                self.assertEqual(answers[:1], [True], "the window's first answer to the drag")
                self.assertEqual(source.line("target-finished"),
                                 "target-finished 1 XdndActionCopy",
                                 "what the window told the source")
            except AssertionError as error:
                lost.append(f"first drop {run}: {error}\n{xdnd_trace(log, since)}")
            finally:
                s.procs.stop_since(mark)
        if soak:
            # The slowest drag, from the press in the source to the report in the title.
            print(f"  {s.mode}: {count} first drops, {len(lost)} lost, slowest "
                  f"{slowest * 1000:.0f} ms", flush=True)
        self.assertFalse(lost, f"{len(lost)} of {count} first drops lost:\n" + "\n".join(lost))

    def test_drop_whose_file_list_cannot_be_had_is_refused(self):
        s = self.session
        program, win = self.launch()
        point = s.view_point(win)
        tone = s.media["tone"]
        # The list served only when asked again: the drop still reports.
        source = s.drop_and_watch([tone], win, point, ("--withhold", "1"),
                                  program.titled(win, "tone.wav"))
        self.assertEqual(source.line("withheld"), "withheld", "the source's first answer")
        self.assertEqual(source.line("target-finished"), "target-finished 1 XdndActionCopy",
                         "what the window told the source")
        report = s.copy_view_text(win, point)
        self.assertSameText(report, s.report_of(tone), "the report")
        # A source that never serves it: the window refuses the drop and keeps its report.
        source = s.drop_and_watch([s.media["clip"]], win, point, ("--withhold", "-1"))
        self.assertEqual(source.line("target-finished"), "target-finished 0 none",
                         "what the window told the source")
        self.assertEqual(s.title(win.id), "tone.wav", "the window's title")
        self.assertSameText(s.copy_view_text(win, point), report,
                            "the view after the refused drop")

    def test_drop_from_a_source_that_never_answers_is_waited_for_once(self):
        """A hung source: the window waits for its file list once (every window waits with
        it), then refuses the drop and keeps what it showed."""
        s = self.session
        program, win = self.launch()
        source = s.drop_and_watch([s.media["tone"]], win, s.view_point(win), ("--mute", "-1"))
        self.assertEqual(source.seen.count("muted"), 1, "requests for the file list")
        self.assertEqual(source.line("target-finished"), "target-finished 0 none",
                         "what the window told the source")
        self.assertEqual(s.title(win.id), "Vantora.C", "the window's title")

    def test_stray_drag_of_selected_text_keeps_the_report(self):
        s = self.session
        program, win = self.launch()
        tone = s.media["tone"]
        s.drag_files([tone], win, s.view_point(win), program.titled(win, "tone.wav"))
        start = report_text_point(win)
        # Copied with a click away from start, which would make the press there a double
        # click; the whole report stays selected.
        report = s.copy_view_text(win)
        self.assertSameText(report, s.report_of(tone), "the report")
        # Pressed in the selection and moved a few pixels, still over the view: the view does
        # not take its own drag.
        s.drag_selected_text(program, start, (start[0] + 20, start[1] + 40))
        self.assertEqual(s.title(win.id), "tone.wav", "the window's title")
        self.assertSameText(s.copy_view_text(win), report, "the view after a stray drag")
        # The same gesture carried to another program hands it the text.
        other = DragSource(s, [tone])
        wid = int(other.wait_line("ready").split()[1])
        box = wait_for("the other program's window", lambda: s.info(wid), 5)
        s.drag_selected_text(program, start, (box.x + box.w // 2, box.y + box.h // 2))
        self.assertEqual(other.wait_line("dropped"), "dropped BMediaFile info :",
                         "what the other program was given")
        self.assertSameText(s.copy_view_text(win), report, "the view after the text left")
