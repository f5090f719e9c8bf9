"""End-to-end tests of the stored files across starts: a history with a byte-order mark keeps its
records, a history the page cannot take is kept beside the new one, temporaries of killed writes
are gone after a start, and a second start on the same data folder brings the first window to the
front and ends without writing anything, or, where it cannot reach the first program, says so and
ends without writing anything."""

import json
import os
import signal
import subprocess
import time

from harness import Browser, FixtureTestCase, process_table, program, wait_for

FIXTURE = "http://fixture.test"
OLD = [{"url": FIXTURE + "/old-1.html", "time": 1765873425000, "title": "Alt 1"},
       {"url": FIXTURE + "/old-2.html", "time": 1765873400000, "title": "Alt 2"}]


def gone_pid():
    """The process id of a process that has ended."""
    process = subprocess.Popen(["true"])
    process.wait()
    return process.pid


def records(browser):
    """history.json as the page wrote it; None while it holds something else."""
    try:
        return json.loads((browser.data / "history.json").read_bytes())
    except (OSError, ValueError):
        return None


def top_files(folder):
    """Name to (inode, size, modification time) of every file directly in the folder."""
    return {path.name: (path.stat().st_ino, path.stat().st_size, path.stat().st_mtime_ns)
            for path in folder.iterdir() if path.is_file()}


def tree(folder):
    """Path to (kind, size, modification time) of the folder and everything in it."""
    found = {}
    for path in [folder, *folder.rglob("*")]:
        status = path.lstat()
        found[str(path.relative_to(folder))] = (status.st_mode >> 12, status.st_size,
                                                status.st_mtime_ns)
    return found


def descendants(pid):
    """The processes below pid (its web processes, the network process, their sandboxes)."""
    parents = {child: row[0] for child, row in process_table().items()}
    below = []
    for child in parents:
        ancestor = parents.get(child, 0)
        while ancestor > 1 and ancestor != pid:
            ancestor = parents.get(ancestor, 0)
        if ancestor == pid:
            below.append(child)
    return below


FOLDER_IN_USE = "Veska läuft bereits mit diesem Datenordner."


class StoredFilesTest(FixtureTestCase):
    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        browser.data.mkdir(parents=True)
        return browser

    def visit_a(self, browser):
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: (records(browser) or [{}])[0].get("title") == "Seite A",
                 what=f"the visit of a.html in history.json; it holds {records(browser)}")
        return records(browser)

    def test_history_with_a_byte_order_mark_keeps_its_records_and_stale_temporaries_go(self):
        browser = self.launch("bom")
        (browser.data / "history.json").write_bytes(b"\xef\xbb\xbf" + json.dumps(OLD).encode())
        gone = gone_pid()
        stale = [browser.data / f".history.json.tmp-{gone}-0",
                 browser.data / f".options.json.tmp-{gone}-3"]
        for path in stale:
            path.write_bytes(b"[" * 4096)
        foreign = browser.data / f".notes.txt.tmp-{gone}-0"
        foreign.write_text("not ours")
        browser.start()
        self.assertEqual([path for path in stale if path.exists()], [])
        self.assertTrue(foreign.exists())

        history = self.visit_a(browser)
        self.assertEqual([entry["url"] for entry in history], [FIXTURE + "/a.html"] +
                         [entry["url"] for entry in OLD])
        self.assertEqual(history[1:], OLD)
        self.assertFalse((browser.data / "history.json.unreadable").exists())

    def test_history_the_page_cannot_take_is_kept_beside_the_new_one(self):
        browser = self.launch("unreadable")
        cut = json.dumps(OLD).encode()[:-20]
        (browser.data / "history.json").write_bytes(cut)
        (browser.data / "history.json.unreadable").write_bytes(b"an older copy")
        browser.start()
        history = self.visit_a(browser)
        self.assertEqual([entry["url"] for entry in history], [FIXTURE + "/a.html"])
        self.assertEqual((browser.data / "history.json.unreadable").read_bytes(), cut)

    def test_second_start_brings_the_first_window_to_the_front_and_writes_nothing(self):
        browser = self.launch("single").start()
        self.visit_a(browser)
        before = top_files(browser.data)
        # Without a window manager the focus is plain X input focus: move it to the root window,
        # so that only the second start can bring it back to Veska.
        root = subprocess.run(["xwininfo", "-root", "-display", browser.display.name],
                              capture_output=True, text=True, check=True).stdout
        root_id = int(root.split("Window id:")[1].split()[0], 16)
        browser.xdotool("windowfocus", str(root_id))
        focused = lambda: int(browser.xdotool("getwindowfocus").stdout.strip() or 0)
        wait_for(lambda: focused() == root_id, what="the focus on the root window")

        started = time.monotonic()
        second = subprocess.run([program()], env=browser.env, capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertLess(time.monotonic() - started, 10)
        wait_for(lambda: focused() == int(browser.window), what="the first window focused")
        browser.screenshot("second-start")
        self.assertIsNone(browser.process.poll(), "the first program keeps running")
        self.assertEqual(top_files(browser.data), before)

        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)

    def test_a_second_program_that_cannot_reach_the_first_says_so_and_writes_nothing(self):
        # Without a session bus, or on a bus of its own, the second start cannot ask the first
        # to come to the front; the data folder's lock keeps it from running beside it.
        first = self.launch("lock-first")
        (first.data / "lock").write_text("")  # left by a program that died: blocks no one
        first.start()
        self.visit_a(first)
        for case in ("without a bus", "on another bus"):
            with self.subTest(case):
                second = Browser(self.fixture, "lock-second")
                self.addCleanup(second.stop)
                second.env["LOCALAPPDATA"] = str(first.local)
                if case == "without a bus":
                    second.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={second.root / 'none'}"
                # The first program and its processes stand still meanwhile, so that any change
                # in the folder is the second's.
                stopped = [first.process.pid, *descendants(first.process.pid)]
                for pid in stopped:
                    os.kill(pid, signal.SIGSTOP)
                try:
                    before = tree(first.data)
                    second.start(wait_window=False)
                    second.window = wait_for(second.find_window, what="the message")
                    wait_for(lambda: FOLDER_IN_USE in second.output().splitlines(),
                             what=f"the line on stderr; output: {second.output()!r}")
                    second.screenshot("lock-message-" + case.replace(" ", "-"))
                    second.key("Return")
                    self.assertEqual(second.wait_exit(), 0)
                    self.assertEqual(tree(first.data), before)
                finally:
                    for pid in stopped:
                        os.kill(pid, signal.SIGCONT)
                second.stop()
        # The first program goes on and keeps its records.
        first.go(FIXTURE + "/b.html")
        wait_for(lambda: [entry.get("url") for entry in records(first) or []] ==
                 [FIXTURE + "/b.html", FIXTURE + "/a.html"],
                 what=f"both visits stored; have {records(first)}")
        first.request_close()
        self.assertEqual(first.wait_exit(), 0)

    def test_without_a_session_bus_the_program_starts_on_its_own(self):
        browser = self.launch("nobus")
        browser.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={browser.root / 'no-bus'}"
        browser.start()
        self.visit_a(browser)
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
