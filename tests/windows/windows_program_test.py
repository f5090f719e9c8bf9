"""veska.exe under Wine against the simulated WebView2 runtime (fake_runtime/).

The program folder of the Windows build holds veska.exe and the stand-in WebView2Loader.dll. Each
test starts the real program on an Xvfb display of its own, in a Wine prefix of the build folder,
reads the calls the runtime records and writes the events it is to raise (fake_runtime/commands.cpp
lists them). Every wait is for a record to appear, bounded by TIMEOUT.

    python3 tests/windows/windows_program_test.py BUILD_FOLDER
"""

import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = pathlib.Path(os.environ.get("VESKA_WINDOWS_BUILD", "build/windows")).resolve()
PROGRAM = BUILD / "tests" / "windows" / "program" / "veska.exe"
UI_PAGE = BUILD / "src" / "ui" / "page.html"
PREFIX = BUILD / "wine-program"
HOME = BUILD / "program-home"
TIMEOUT = 60.0

ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
             "--autoplay-policy=no-user-gesture-required")
AD_HOST = "stats.g.doubleclick.net"  # a listed domain's subdomain, itself listed


def unescaped(record):
    """A record as the runtime was given it (it writes line breaks and backslashes escaped)."""
    out, chars = [], iter(record)
    for char in chars:
        if char == "\\":
            following = next(chars, "")
            out.append({"n": "\n", "r": "\r"}.get(following, following))
        else:
            out.append(char)
    return "".join(out)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Display:
    """One Xvfb server on a display number it picks itself (-displayfd), large enough for
    the window at 150 %."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "2400x1600x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read], [], [], deadline - time.monotonic())
            if not ready:
                break
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def wine_environment(display):
    env = dict(os.environ)
    env.update({"WINEPREFIX": str(PREFIX), "WINEDEBUG": "-all", "DISPLAY": display,
                "WINEDLLOVERRIDES": "mscoree,mshtml=", "HOME": str(HOME)})
    env.pop("WAYLAND_DISPLAY", None)
    return env


def prepare_prefix(env):
    """The prefix once (its HOME inside the build folder, so that its Downloads is too)."""
    # Wine links the user's Downloads to $HOME/Downloads when it exists (else to $HOME).
    (HOME / "Downloads").mkdir(parents=True, exist_ok=True)
    if not (PREFIX / ".veska-ready").exists():
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=env, check=False)
        (PREFIX / ".veska-ready").touch()


def user_folder():
    """The prefix's user folder (Wine gives LOCALAPPDATA and Downloads from it)."""
    users = [p for p in (PREFIX / "drive_c" / "users").iterdir() if p.name != "Public"]
    return users[0]


class Program:
    """One run of veska.exe with its record and command files."""

    def __init__(self, test, env, folder, extensions="", devtools=""):
        self.test = test
        self.log = folder / "log"
        self.commands = folder / "commands"
        self.commands.touch()
        run_env = dict(env)
        run_env.update({"VESKA_FAKE_RUNTIME_LOG": windows_path(self.log),
                        "VESKA_FAKE_RUNTIME_COMMANDS": windows_path(self.commands),
                        "VESKA_FAKE_RUNTIME_EXTENSIONS": extensions,
                        "VESKA_FAKE_RUNTIME_DEVTOOLS": devtools})
        self.env = run_env
        # What the program itself prints (a start-up failure's line), for a failing test.
        self.output_path = folder / "output"
        self.output = open(self.output_path, "wb")
        self.process = subprocess.Popen(["wine", str(PROGRAM)], env=run_env,
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        self.seen = 0  # records before this index are taken by earlier expectations

    def records(self):
        if not self.log.exists():
            return []
        lines = self.log.read_text(encoding="utf-8", errors="replace").splitlines()
        return [unescaped(line.split(" ", 1)[1]) if " " in line else "" for line in lines]

    def send(self, *lines):
        with open(self.commands, "a", encoding="utf-8") as out:
            for line in lines:
                out.write(line + "\n")

    def expect(self, wanted, start=None):
        """Waits for the first record from start on (default: after the last one expected)
        that equals wanted, or starts with it when wanted ends with '*'; returns its index."""
        start = self.seen if start is None else start
        prefix = wanted.endswith("*")
        deadline = time.monotonic() + TIMEOUT
        while True:
            records = self.records()
            for index in range(start, len(records)):
                record = records[index]
                if record == wanted or (prefix and record.startswith(wanted[:-1])):
                    self.seen = index + 1
                    return index
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.test.fail(f"no record {wanted!r}; the last ones:\n" +
                               "\n".join(records[-25:]) + "\nThe program's output:\n" +
                               self.output_path.read_text(errors="replace"))
            time.sleep(0.02)

    def record_at(self, index):
        return self.records()[index]

    def close(self):
        self.send("close")
        try:
            code = self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.test.fail("veska.exe did not end after the close request")
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


class WindowsProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.env = wine_environment(cls.display.name)
        prepare_prefix(cls.env)
        # One wineserver for the whole run, with no output pipe to hold.
        subprocess.run(["wineserver", "-p"], env=cls.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        cls.user = user_folder()
        cls.data = cls.user / "AppData" / "Local" / "Veska"
        cls.downloads = cls.user / "Downloads"

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, check=False)
        cls.display.stop()

    def setUp(self):
        shutil.rmtree(self.data, ignore_errors=True)
        # The downloads of earlier tests go; only from the folder made for them.
        downloads = self.downloads.resolve()
        self.assertEqual(downloads, (HOME / "Downloads").resolve(),
                         f"the prefix's Downloads is not the test's: remove {PREFIX}")
        for entry in downloads.iterdir():
            if entry.is_file():
                entry.unlink()
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="veska-windows-"))
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, name="run", **options):
        folder = self.folder / name
        folder.mkdir()
        program = Program(self, self.env, folder, **options)
        self.programs.append(program)
        return program

    def started(self, **options):
        """A program whose UI page has loaded and whose page said ready."""
        program = self.start(**options)
        program.expect("navigation-completed 1 data:text/html;charset=utf-8;base64,*")
        program.send("message 1 show 1", "message 1 focus", "message 1 ready")
        program.expect('script 1 receive(["marks","[]"])')
        return program

    def go(self, program, tab, address, view):
        program.send(f"message 1 go {tab} {address}")
        program.expect(f"navigation-completed {view} {address}")

    # --- start and close ------------------------------------------------------------------

    def test_start_makes_the_window_and_the_ui_view_and_answers_ready(self):
        program = self.start()
        environment = program.expect("environment 1 *")
        record = program.record_at(environment)
        self.assertIn(f"folder=C:\\users\\{self.user.name}\\AppData\\Local\\Veska\\UI ", record)
        self.assertIn(" extensions=0 ", record)
        self.assertTrue(record.endswith(" arguments=" + ARGUMENTS), record)
        self.assertNotIn("version=-", record)
        program.expect("controller 1 environment=1 window-class=Veska.app.veska.Veska.f*")
        program.expect("bounds 1 0 0 1200 820")
        program.expect("setting 1 IsWebMessageEnabled=1", start=environment)
        program.expect("background 1 31 31 34 255", start=environment)
        script = program.expect("document-script 1 *", start=environment)
        self.assertIn("window.chrome.webview", program.record_at(script))
        self.assertIn("Object.defineProperty(window, 'ipc'", program.record_at(script))
        shown = program.expect("navigate-to-string 1 bytes=*")
        page = program.record_at(shown).rsplit("file=", 1)[1]
        self.assertEqual(pathlib.Path(page.replace("Z:", "").replace("\\", "/")).read_bytes(),
                         UI_PAGE.read_bytes())
        program.expect("navigation-completed 1 data:text/html;charset=utf-8;base64,*")

        program.send("message 1 show 1", "message 1 focus", "message 1 ready")
        for call in ('receive(["key",76])', 'receive(["prefs","{}"])',
                     'receive(["init",true,"[]"])', 'receive(["marks","[]"])'):
            program.expect("script 1 " + call)
        self.assertEqual(program.close(), 0)

    def test_a_second_start_on_the_folder_brings_the_first_forward_and_ends_with_0(self):
        first = self.started()
        second = self.start("second")
        self.assertEqual(second.process.wait(timeout=TIMEOUT), 0)
        self.assertEqual(second.records(), [], "the second start made a view")
        self.assertIsNone(first.process.poll())
        self.assertEqual(first.close(), 0)

    def test_at_150_percent_the_views_are_laid_out_in_physical_pixels(self):
        self.set_dpi(144)
        program = self.started()
        program.expect("bounds 1 0 0 1800 1230", start=0)
        self.go(program, 1, "https://example.com/", 2)
        program.expect("bounds 2 0 108 1800 1122", start=0)
        program.expect("bounds 1 0 0 1800 108", start=0)
        self.assertEqual(program.close(), 0)

    def set_dpi(self, dpi):
        """The display's DPI as Wine gives it to programs started from now on."""
        def write(value):
            subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                            "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f"],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
        write(dpi)
        self.addCleanup(write, 96)

    # --- tabs -----------------------------------------------------------------------------

    def test_a_typed_address_makes_a_filtered_tab_in_the_shared_environment(self):
        program = self.started()
        mark = program.seen
        program.send("message 1 go 1 https://example.com/")
        environment = program.expect("environment 2 *")
        record = program.record_at(environment)
        self.assertIn("\\Veska\\Web ", record)
        self.assertIn(" extensions=1 ", record)
        program.expect("controller 2 environment=2 *")
        program.expect("bounds 2 0 72 1200 748")
        program.expect("setting 2 IsWebMessageEnabled=0", start=environment)
        handler = program.expect("add 2 WebResourceRequested", start=environment)
        navigate = program.expect("navigate 2 https://example.com/", start=environment)
        filters = [r for r in program.records()[environment:] if r.startswith("filter 2 ")]
        self.assertEqual(len(filters), 140)
        self.assertIn(f"filter 2 *doubleclick.net* context=0 kinds=4294967295", filters)
        last_filter = max(i for i, r in enumerate(program.records()) if r.startswith("filter 2 "))
        self.assertLess(last_filter, handler)
        self.assertLess(handler, navigate)
        program.expect("devtools 2 Network.setBlockedURLs urls=*", start=environment)
        # Shown: the chrome shrinks to the bar, the tab has the focus.
        program.expect("bounds 1 0 0 1200 72", start=navigate)
        program.expect("focus 2 reason=0", start=navigate)
        program.expect('script 1 receive(["url",1,"https://example.com/"])', start=mark)
        program.expect('script 1 receive(["title",1,"Seite https://example.com/"])', start=mark)
        # The load's steps as progress, then its end.
        for step in ('receive(["load",1,10])', 'receive(["load",1,30])',
                     'receive(["load",1,80])', 'receive(["load",1,"done"])'):
            program.expect("script 1 " + step, start=mark)
        # The site's icon as a PNG data: address.
        program.send("icon 2 89504e470d0a1a0a")
        program.expect("favicon 2 0")
        program.expect('script 1 receive(["icon",1,"data:image/png;base64,iVBORw0KGgo="])')

        # A second tab shares the environment; the first goes to the background, at the low
        # memory level (eco mode is on until the page says otherwise).
        program.send("message 1 go 2 https://example.org/")
        program.expect("controller 3 environment=2 *")
        program.expect("visible 2 0")
        program.expect("memory 2 1")
        program.expect("navigation-completed 3 https://example.org/")
        self.assertEqual([r for r in program.records() if r.startswith("environment ")][2:], [])
        self.assertEqual(program.close(), 0)

    def test_requests_to_listed_hosts_are_answered_with_204_and_counted(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        cases = [
            (f"https://{AD_HOST}/ad.js", "204 No Content headers=Cache-Control: no-store\r\n"
                                         "Access-Control-Allow-Origin: *"),
            (f"https://x.{AD_HOST}.:8443/pixel", "204 *"),
            ("https://www.youtube.com/api/stats/ads?x=1", "204 *"),
            ("https://example.com/doubleclick.net.js", "network"),
            ("https://notdoubleclick.net/", "network"),
            ("https://example.com/app.js", "unfiltered"),
        ]
        for uri, answer in cases:
            with self.subTest(uri=uri):
                program.send(f"request 2 {uri}")
                program.expect(f"request 2 {uri} {answer}")
        hits = [r for r in program.records() if r == 'script 1 receive(["hit",1])']
        deadline = time.monotonic() + TIMEOUT
        while len(hits) < 3 and time.monotonic() < deadline:
            time.sleep(0.02)
            hits = [r for r in program.records() if r == 'script 1 receive(["hit",1])']
        self.assertEqual(len(hits), 3)

        sockets = [(f"wss://{AD_HOST}/live", "refused"), (f"ws://{AD_HOST}.:81/x", "refused"),
                   ("wss://u@doubleclick.net/x", "refused"), ("wss://example.com/live", "connected"),
                   ("wss://notdoubleclick.net/x", "connected")]
        for uri, outcome in sockets:
            with self.subTest(socket=uri):
                program.send(f"socket 2 {uri}")
                program.expect(f"socket 2 {uri} {outcome}")
        # Switched off, sockets and requests go through; on again, they are refused again.
        program.send("message 1 toggle 0")
        program.expect("devtools 2 Network.setBlockedURLs urls=0")
        program.send(f"request 2 https://{AD_HOST}/ad.js", f"socket 2 wss://{AD_HOST}/live")
        program.expect(f"request 2 https://{AD_HOST}/ad.js network")
        program.expect(f"socket 2 wss://{AD_HOST}/live connected")
        program.send("message 1 toggle 1")
        program.expect("devtools 2 Network.setBlockedURLs urls=*")
        program.send(f"socket 2 wss://{AD_HOST}/live")
        program.expect(f"socket 2 wss://{AD_HOST}/live refused")
        self.assertEqual(program.close(), 0)

    def test_a_tab_whose_sockets_cannot_be_filtered_reports_the_filter_failure(self):
        program = self.started(devtools="refuse")
        self.go(program, 1, "https://example.com/", 2)
        program.expect('script 1 receive(["fail"])', start=0)
        self.assertEqual(program.records().count('script 1 receive(["fail"])'), 1)
        self.assertEqual(program.close(), 0)

    def test_keys_downloads_and_layout_of_a_tab(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        keys = [
            ("68 ctrl", "handled=1", 'receive(["key",68])'),
            ("84 ctrl+shift", "handled=1", 'receive(["key",1000])'),
            ("9 ctrl", "handled=1", 'receive(["key",9])'),
            ("68 none", "handled=0 component=0", None),   # D alone is the page's
            ("85 ctrl", "handled=0 component=0", None),   # view source: not Veska's
            ("116 none", "handled=0 component=1", None),  # F5: the component reloads
            ("37 alt", "handled=0 component=1", None),    # Alt+Left: back
            ("70 ctrl", "handled=0 component=1", None),   # Ctrl+F: the component's find bar
        ]
        for key, outcome, call in keys:
            with self.subTest(key=key):
                code = key.split()[0]
                program.send(f"key 2 {key}")
                program.expect(f"key 2 {code} {outcome}*")
                if call:
                    program.expect("script 1 " + call)
        program.send("key 2 80 ctrl")
        program.expect("print 2 0")
        program.expect("key 2 80 handled=1*")
        # Held down, the key repeats and prints nothing more.
        program.send("key 2 80 ctrl+repeat")
        program.expect("key 2 80 handled=1*")
        self.assertEqual(program.records().count("print 2 0"), 1)

        # The first after the keys is the user's; the page asks for the others.
        program.send("download 2 report.pdf", "download 2 report.pdf", "download 2 ../evil.exe")
        first = program.expect("download 2 path=*")
        program.expect("download-deferred 2 2")
        program.send("click Zulassen")
        second = program.expect("download 2 path=*")
        third = program.expect("download 2 path=*")
        folder = "C:\\users\\" + self.user.name + "\\Downloads\\"
        self.assertEqual(program.record_at(first),
                         f"download 2 path={folder}report.pdf handled=1 cancelled=0")
        self.assertEqual(program.record_at(second),
                         f"download 2 path={folder}report (1).pdf handled=1 cancelled=0")
        self.assertTrue(program.record_at(third).startswith(f"download 2 path={folder}"))
        self.assertNotIn("..", program.record_at(third))
        program.send("message 1 downloads")
        program.expect("download-dialog 2")
        for word, call in (("back", "back 2"), ("forward", "forward 2"), ("reload", "reload 2"),
                           ("stop", "stop 2")):
            program.send(f"message 1 {word}")
            program.expect(call)

        program.send("resize 1000 700")
        program.expect("resized 1000 700")
        program.expect("bounds 1 0 0 1000 72")
        program.expect("bounds 2 0 72 1000 628", start=0)
        program.send("message 1 panel 340")
        program.expect("bounds 1 0 0 1000 700")
        program.expect("bounds 2 0 72 660 628")
        self.assertEqual(program.close(), 0)

    def test_page_rules_of_a_tab(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        program.send("navigate 2 file:///C:/windows/win.ini")
        program.expect("navigation-starting 2 file:///C:/windows/win.ini cancelled")
        program.send("newwindow 2 https://example.net/ 1")
        program.expect("new-window 2 https://example.net/ handled=1")
        program.expect('script 1 receive(["popup","https://example.net/"])')
        program.send("newwindow 2 https://example.net/script 0")
        program.expect("new-window 2 https://example.net/script handled=1")
        program.send("message 2 go 5 https://evil.example/")
        program.expect("message-delivered 2 go 5 https://evil.example/ nobody")
        self.assertEqual(program.close(), 0)

    def question(self, program, wanted):
        """Waits for the question box shown over the views to read wanted."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            program.send("question")
            index = program.expect("question *")
            found = program.record_at(index)
            if found == wanted or time.monotonic() > deadline:
                self.assertEqual(found, wanted)
                return

    def test_a_page_asks_before_its_second_download_and_downloads_are_reported(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        folder = "C:\\users\\" + self.user.name + "\\Downloads\\"
        # One download of the page's own starts, and is reported as it goes.
        program.send("download 2 a.bin")
        program.expect(f"download 2 path={folder}a.bin handled=1 cancelled=0")
        program.expect('script 1 receive(["dl",0,"run"])')
        for command, call in (("progress 1 50 200", '["dl",25,"run"]'),
                              ("dlstate 1 2 0", '["dl",0,"done"]')):
            program.send(command)
            program.expect("script 1 receive(" + call + ")")
        # The next waits for the user's answer; the page's flood piles up behind the question.
        program.send("download 2 b.bin", "download 2 c.bin")
        program.expect("download-deferred 2 2")
        program.expect("download-deferred 2 3")
        self.question(program, "question text=Diese Seite möchte mehrere Dateien herunterladen. "
                               "input=- buttons=Zulassen,Blockieren")
        program.send("click Blockieren")
        program.expect(f"download 2 path={folder}b.bin handled=0 cancelled=1")
        program.expect(f"download 2 path={folder}c.bin handled=0 cancelled=1")
        self.question(program, "question none")
        # The answer holds for the document: refused at once, without a question.
        program.send("download 2 d.bin")
        program.expect(f"download 2 path={folder}d.bin handled=0 cancelled=1")
        # A document the user goes to starts afresh; an allowed download's failure is reported,
        # one the user cancelled leaves no mark.
        self.go(program, 1, "https://example.org/", 2)
        program.send("download 2 e.bin", "download 2 f.bin")
        program.expect(f"download 2 path={folder}e.bin handled=1 cancelled=0")
        program.expect("download-deferred 2 6")
        program.send("click Zulassen")
        program.expect(f"download 2 path={folder}f.bin handled=1 cancelled=0")
        program.send("dlstate 5 1 26")
        program.send("dlstate 6 1 12")
        program.expect('script 1 receive(["dl",0,"fail"])')
        # A new document withdraws the open question: what waited for it is refused.
        self.go(program, 1, "https://example.net/", 2)
        program.send("download 2 g.bin", "download 2 h.bin")
        program.expect(f"download 2 path={folder}g.bin handled=1 cancelled=0")
        program.expect("download-deferred 2 8")
        program.send("navigate 2 https://example.net/next")
        program.expect(f"download 2 path={folder}h.bin handled=0 cancelled=1")
        self.question(program, "question none")
        self.assertEqual(program.close(), 0)

    def test_script_dialogs_are_the_browsers_and_a_loop_of_them_is_stopped(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        program.expect("setting 2 AreDefaultScriptDialogsEnabled=0", start=0)
        program.expect("setting 1 AreDefaultScriptDialogsEnabled=1", start=0)
        # Each kind as the browser's own question, the page's text as plain text.
        cases = [
            ("0 <b>Hallo</b> & Tschüss", "question text=<b>Hallo</b> & Tschüss input=- buttons=OK",
             [], "OK", "accepted=1 text="),
            ("1 Wirklich?", "question text=Wirklich? input=- buttons=OK,Abbrechen",
             [], "OK", "accepted=1 text="),
            ("1 Wirklich?", "question text=Wirklich? input=- buttons=OK,Abbrechen",
             [], "Abbrechen", "accepted=0 text="),
            ("2 Name?|Anna", "question text=Name? input=Anna buttons=OK,Abbrechen",
             ["type Berta"], "OK", "accepted=1 text=Berta"),
            ("3 ", "question text=Diese Seite verlassen? detail=Eingaben auf dieser Seite werden "
                   "möglicherweise nicht gespeichert. input=- buttons=Verlassen,Bleiben",
             [], "Bleiben", "accepted=0 text="),
        ]
        for dialog, shown, typing, button, result in cases:
            with self.subTest(dialog=dialog, button=button):
                # A new document each time: the guard counts within one.
                self.go(program, 1, "https://example.com/", 2)
                program.send(f"dialog 2 {dialog}")
                program.expect("dialog-deferred 2 *")
                self.question(program, shown)
                program.send(*typing)
                for line in typing:
                    program.expect("typed " + line.split(" ", 1)[1])
                program.send(f"click {button}")
                program.expect(f"dialog-result 2 {result}")
                self.question(program, "question none")
        # Enter answers with the first button, Escape with the second, as in a dialog.
        for dialog, shown, key, result in (
                ("2 Name?|Anna", "question text=Name? input=Anna buttons=OK,Abbrechen", 13,
                 "accepted=1 text=Anna"),
                ("1 Wirklich?", "question text=Wirklich? input=- buttons=OK,Abbrechen", 27,
                 "accepted=0 text=")):
            with self.subTest(dialog=dialog, key=key):
                self.go(program, 1, "https://example.com/", 2)
                program.send(f"dialog 2 {dialog}")
                program.expect("dialog-deferred 2 *")
                self.question(program, shown)
                program.send(f"keyin {key}")
                program.expect(f"dialog-result 2 {result}")
        # A page that opens one dialog after another within moments: after three quick ones the
        # rest are answered unseen (alert returns, confirm false), leaving is never refused;
        # a new document starts clean.
        self.go(program, 1, "https://example.com/", 2)
        for _ in range(3):
            program.send("dialog 2 1 Noch einmal?")
            program.expect("dialog-deferred 2 Noch einmal?")
            program.send("click OK")
            program.expect("dialog-result 2 accepted=1 text=")
        program.send("dialog 2 1 Noch einmal?")
        program.expect("dialog-result 2 accepted=0 text= unseen")
        program.send("dialog 2 3 ")
        program.expect("dialog-result 2 accepted=1 text= unseen")
        self.go(program, 1, "https://example.org/", 2)
        program.send("dialog 2 0 Wieder da")
        program.expect("dialog-deferred 2 Wieder da")
        self.assertEqual(program.close(), 0)

    def test_failed_loads_and_crashes_show_the_browsers_pages_at_the_address(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        cases = [  # WebErrorStatus, the reason the page gives
            (13, "Der Servername wurde nicht gefunden."),
            (12, "Die Verbindung wurde abgelehnt."),
            (2, "Eine sichere Verbindung zum Server war nicht möglich."),
            (7, "Der Server hat nicht rechtzeitig geantwortet."),
        ]
        for status, reason in cases:
            with self.subTest(status=status):
                address = f"https://fail{status}.example/<x>"
                mark = program.seen
                program.send(f"navfail 2 {status} {address}")
                # Asked for while the component reports the failure.
                shown = program.expect("navigate-to-string 2 bytes=*")
                program.expect(f"navigation-completed 2 {address} failed={status}", start=mark)
                page = self.document(program, shown)
                self.assertIn("<title>Seite nicht erreichbar</title>", page)
                self.assertIn(f"https://fail{status}.example/&lt;x&gt;", page)
                self.assertNotIn("<x>", page)
                self.assertIn(reason, page)
                program.expect("navigation-completed 2 data:text/html;charset=utf-8;base64,*")
                # The tab keeps the failed address, never the page's data: address.
                program.expect(f'script 1 receive(["url",1,"{address}"])', start=mark)
                self.assertFalse([r for r in program.records()[mark:]
                                  if r.startswith('script 1 receive(["url",1,"data:')])
        # A reload of the error page, in the chrome or with F5 in the page, tries the address.
        program.send("message 1 reload")
        program.expect("navigate 2 https://fail7.example/<x>")
        program.expect("navigation-completed 2 https://fail7.example/<x>")
        # Cancelled loads and downloads show nothing.
        program.send("navfail 2 14 https://example.org/cancelled")
        program.expect("navigation-completed 2 https://example.org/cancelled failed=14")
        program.send("navfail 2 13 https://fail13.example/")
        program.expect("navigate-to-string 2 bytes=*")
        program.expect("navigation-completed 2 https://fail13.example/ failed=13")
        program.expect("navigation-completed 2 data:text/html;charset=utf-8;base64,*")
        mark = program.seen
        program.send("key 2 116 none")
        program.expect("key 2 116 handled=1*")
        program.expect("navigate 2 https://fail13.example/", start=mark)
        program.expect("navigation-completed 2 https://fail13.example/")
        self.assertEqual([r for r in program.records()
                          if r.startswith("navigate-to-string 2 ")].__len__(), len(cases) + 1)

        # A renderer that ended: the crash notice at the address, without a title of its own;
        # a reload brings the page back.
        mark = program.seen
        program.send("fail 2 1")
        shown = program.expect("navigate-to-string 2 bytes=*")
        program.expect("process-failed 2 1")
        self.assertIn("<h1>Diese Seite ist abgestürzt</h1>", self.document(program, shown))
        program.expect("navigation-completed 2 data:text/html;charset=utf-8;base64,*")
        program.send("message 1 reload")
        program.expect("navigate 2 https://fail13.example/")
        self.assertFalse([r for r in program.records()[mark:]
                          if r.startswith('script 1 receive(["title",1,"Veska"')
                          or r.startswith('script 1 receive(["url",1,"data:')])
        self.assertEqual(program.close(), 0)

    def document(self, program, index):
        """The HTML a navigate-to-string record handed over."""
        path = program.record_at(index).rsplit("file=", 1)[1]
        return pathlib.Path(path.replace("Z:", "").replace("\\", "/")).read_text(encoding="utf-8")

    def test_fullscreen_covers_the_window_with_a_notice_and_escape_leaves_it(self):
        program = self.started()
        self.go(program, 1, "https://example.com/", 2)
        program.send("window")
        index = program.expect("window framed=1 *")
        framed = program.record_at(index)
        mark = program.seen
        program.send("fullscreen 2 1")
        # The whole screen of the display (2400 × 1600), the tab above the chrome; the host's
        # layout after the size change keeps the tab covering the window.
        program.expect("bounds 2 0 0 2400 1600")
        program.expect("bounds 1 0 0 2400 72", start=mark)
        program.send("window", "notice")
        program.expect("window framed=0 2400 1600")
        program.expect("notice Vollbild – zum Beenden Esc drücken")
        mark = program.seen
        program.send("key 2 27 none")
        program.expect("key 2 27 handled=1*")
        program.expect("script 2 document.exitFullscreen()", start=mark)
        program.expect("bounds 2 0 72 1200 748", start=mark)
        program.send("window", "notice")
        index = program.expect("window *")
        self.assertEqual(program.record_at(index), framed)
        program.expect("notice none")
        # The page leaving by itself ends it too; a tab in the background stays as it is.
        program.send("fullscreen 2 1")
        program.expect("bounds 2 0 0 2400 1600")
        program.send("fullscreen 2 0")
        program.expect("bounds 2 0 72 1200 748")
        program.send("message 1 go 2 https://example.org/")
        program.expect("visible 2 0")
        program.send("fullscreen 2 1", "window")
        program.expect("window framed=1 *")
        self.assertEqual(program.close(), 0)

    # --- extensions and failures ----------------------------------------------------------

    def test_extensions_are_listed_and_removed_through_the_profile(self):
        program = self.started(extensions="Alpha;Beta \"quoted\"")
        program.send("message 1 ext")
        # No tab yet: the hidden extension view, in the tab context with extensions on.
        environment = program.expect("environment 2 *")
        self.assertIn(" extensions=1 ", program.record_at(environment))
        program.expect("visible 2 0")
        program.expect("extension-list")
        program.expect('script 1 receive(["items","[[\\"Alpha\\",\\"fakeextension1\\"],'
                       '[\\"Beta \\\\\\"quoted\\\\\\"\\",\\"fakeextension2\\"]]"])')
        program.send("message 1 removeext 0 fakeextension1")
        program.expect("extension-remove fakeextension1")
        program.expect('script 1 receive(["items","[[\\"Beta \\\\\\"quoted\\\\\\"\\",'
                       '\\"fakeextension2\\"]]"])')
        # The first tab takes the hidden view's place and environment.
        program.send("message 1 go 1 https://example.com/")
        program.expect("controller 3 environment=2 *")
        program.expect("close 2")
        self.assertEqual(program.close(), 0)

    def test_a_failed_ui_process_makes_a_new_ui_view(self):
        program = self.started()
        program.send("fail 1 3")  # a frame's process: the component's to restart
        program.expect("process-failed 1 3")
        program.send("fail 1 1")
        program.expect("process-failed 1 1")
        environment = program.expect("environment 2 *")
        self.assertIn("\\Veska\\UI ", program.record_at(environment))
        program.expect("controller 2 environment=2 *")
        program.expect("navigate-to-string 2 bytes=*")
        program.expect("close 1")
        program.expect("navigation-completed 2 data:text/html;charset=utf-8;base64,*")
        program.send("message 2 ready")
        program.expect('script 2 receive(["marks","[]"])')
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
        PROGRAM = BUILD / "tests" / "windows" / "program" / "veska.exe"
        UI_PAGE = BUILD / "src" / "ui" / "page.html"
        PREFIX = BUILD / "wine-program"
        HOME = BUILD / "program-home"
    unittest.main(verbosity=2)
