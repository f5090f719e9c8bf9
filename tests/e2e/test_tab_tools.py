"""End-to-end tests of what a tab brings of its own: the find bar (Ctrl+F, F3, Enter, Escape),
printing (Ctrl+P, a page's print() only in answer to the user), page dialogs that cannot hold
the window, Escape stopping a load, and fullscreen. Pages report what happened in their title,
which reaches history.json."""

import shutil
import subprocess
import tempfile
import time
import unittest

import fixture
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"

# Every selection change reports the paragraph of the selected text: the highlighted match.
FIND_PAGE = """<!doctype html><title>Suche</title>
<style>body { font: 28px sans-serif } p { margin: 6px 12px }</style>
<p id=t1>Apfel eins</p><p>Birne</p><p id=t2>Apfel zwei</p><p>Kirsche</p><p id=t3>APFEL drei</p>
<script>
document.addEventListener('selectionchange', () => {
  const selection = getSelection();
  const node = selection.rangeCount ? selection.anchorNode : null;
  const element = node && (node.nodeType === 1 ? node : node.parentElement);
  const p = element && element.closest('p');
  if (p && p.id && String(selection).length) document.title = 'Treffer ' + p.id.slice(1);
});
addEventListener('keydown', e => { if (e.key === 'k') document.title = 'Taste k'; });
</script>"""

# print() without the user every 50 ms, and once for each press of p.
PRINT_PAGE = """<!doctype html><title>Drucken</title><h1>Druckseite</h1>
<script>
setInterval(() => window.print(), 50);
addEventListener('keydown', e => { if (e.key === 'p') window.print(); });
</script>"""

# Fifty alerts in a row, then the title says so; a second page alerts without end.
ALERT_PAGE = """<!doctype html><title>Meldungen</title><h1>Meldungen</h1>
<script>
addEventListener('keydown', e => {
  if (e.key !== 'a') return;
  for (let i = 0; i < 50; i++) alert('Meldung ' + i);
  document.title = 'Meldungen vorbei';
});
</script>"""
ALERT_LOOP_PAGE = """<!doctype html><title>Schleife</title><h1>Schleife</h1>
<script>setTimeout(function again() { alert('noch einmal'); setTimeout(again, 50); }, 300);
</script>"""

# A video that fills its element with a moving picture; f asks for fullscreen.
VIDEO_PAGE = """<!doctype html><title>Video</title>
<style>body { margin: 0; background: #fff } video { width: 320px; height: 240px }</style>
<video id=v src="/clip.webm" autoplay muted loop controls></video>
<script>
const v = document.getElementById('v');
addEventListener('keydown', e => { if (e.key === 'f') v.requestFullscreen(); });
document.addEventListener('fullscreenchange', () => {
  document.title = document.fullscreenElement ? 'Vollbild' : 'Fenster';
});
</script>"""

# A clip of colour bars that plays; a click beside it asks for fullscreen, as a page's own
# fullscreen button would, and so does the button of the video's controls.
BARS_PAGE = """<!doctype html><title>Balken</title>
<style>body { margin: 0; background: #fff } video { width: 320px; height: 240px }</style>
<video id=v src="/bars.webm" autoplay muted loop controls></video>
<script>
const v = document.getElementById('v');
v.addEventListener('playing', () => { if (!document.fullscreenElement) document.title = 'Spielt'; });
addEventListener('click', e => { if (e.target !== v) v.requestFullscreen(); });
document.addEventListener('fullscreenchange', () => {
  document.title = document.fullscreenElement ? 'Vollbild' : 'Fenster';
});
</script>"""

# A file field with the focus: Space opens WebKit's file chooser, a modal dialog.
FILE_PAGE = """<!doctype html><title>Datei</title><input type=file id=f>
<script>document.getElementById('f').focus();</script>"""

fixture.PAGES.update({
    "/file.html": FILE_PAGE,
    "/find.html": FIND_PAGE,
    "/print.html": PRINT_PAGE,
    "/alert.html": ALERT_PAGE,
    "/alert-loop.html": ALERT_LOOP_PAGE,
    "/video.html": VIDEO_PAGE,
    "/bars.html": BARS_PAGE,
})

ADDRESS_BOX = (0x19, 0x19, 0x22)  # the chrome's address box, at (600, 52)
NOTICE = (0x28, 0x28, 0x32)  # the fullscreen notice, in the colour of the chrome's toolbar


def make_clip(pattern="ball", frames=90):
    """A VP8 WebM of GStreamer's test pattern, 320 x 240 at 30 frames a second: by default
    three seconds of a moving ball; "smpte100" gives the seven 100 % colour bars."""
    folder = tempfile.mkdtemp(prefix="veska-clip-")
    path = f"{folder}/clip.webm"
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}",
                    f"pattern={pattern}", "!", "video/x-raw,width=320,height=240,framerate=30/1",
                    "!", "vp8enc", "deadline=1", "!", "webmmux", "!", "filesink",
                    f"location={path}"], check=True, timeout=60)
    with open(path, "rb") as clip:
        data = clip.read()
    shutil.rmtree(folder, ignore_errors=True)
    return data


# The bars from left to right: white, yellow, cyan, green, magenta, red, blue.
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0),
        (0, 0, 255)]


def near(colour, want, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


class TabToolsTest(FixtureTestCase):
    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start()

    def titled(self, browser, path, title, timeout=15):
        url = FIXTURE + path
        wait_for(lambda: any(entry.get("url") == url and entry.get("title") == title
                             for entry in browser.history()), timeout=timeout,
                 what=f"{url} titled {title!r}; history: {browser.history()[-3:]}")

    def windows(self, browser, name):
        result = browser.xdotool("search", "--onlyvisible", "--name", name, check=False)
        return result.stdout.split()

    def closes_within(self, browser, seconds):
        requested = time.monotonic()
        browser.request_close()
        self.assertEqual(browser.wait_exit(timeout=seconds + 10), 0)
        self.assertLess(time.monotonic() - requested, seconds)

    def test_find_bar_counts_and_steps_through_matches(self):
        browser = self.launch("find")
        browser.go(FIXTURE + "/find.html")
        self.titled(browser, "/find.html", "Suche")
        browser.key("ctrl+f")
        browser.type("apfel")
        self.titled(browser, "/find.html", "Treffer 1")
        time.sleep(0.5)
        browser.screenshot("find-bar")
        # F3 and Enter go on, Shift+F3 and Shift+Enter go back, wrapping at either end.
        steps = [("F3", "2"), ("Return", "3"), ("F3", "1"), ("shift+F3", "3"),
                 ("shift+Return", "2")]
        for key, match in steps:
            with self.subTest(key=key):
                browser.key(key)
                self.titled(browser, "/find.html", "Treffer " + match)
        # A text that is not on the page.
        browser.key("ctrl+a")
        browser.type("pflaume")
        time.sleep(1)
        browser.screenshot("find-bar-no-match")
        # Escape closes the bar and the page has the keys again.
        browser.key("Escape")
        browser.key("k")
        self.titled(browser, "/find.html", "Taste k")
        shot = browser.screenshot("find-bar-closed")
        self.assertEqual(browser.pixel(shot, 1000, 95), (255, 255, 255))
        # F3 with the bar closed opens it again, with the focus in the field.
        browser.key("F3")
        browser.key("ctrl+a")
        browser.type("apfel")
        self.titled(browser, "/find.html", "Treffer 1")
        # F5 in the field reloads the page; Enter then looks for the text in the new document.
        loads = self.fixture.count(FIXTURE + "/find.html")
        browser.key("F5")
        wait_for(lambda: self.fixture.count(FIXTURE + "/find.html") > loads, what="the reload")
        self.titled(browser, "/find.html", "Suche")
        browser.key("Return")
        self.titled(browser, "/find.html", "Treffer 1")

    def test_ctrl_p_opens_the_print_dialog_and_close_still_works(self):
        browser = self.launch("print-key")
        browser.go(FIXTURE + "/a.html")
        self.titled(browser, "/a.html", "Seite A")
        browser.key("ctrl+p")
        dialog = wait_for(lambda: self.windows(browser, "^Drucken$"), what="the print dialog")
        time.sleep(1)
        browser.screenshot("print-dialog")
        # A second Ctrl+P while it is open opens nothing more.
        browser.key("ctrl+p")
        time.sleep(0.5)
        self.assertEqual(self.windows(browser, "^Drucken$"), dialog)
        # Printed to a file (the only printer here: Down picks it, Enter prints), in the
        # background: the dialog is gone and the page comes out as a PDF named after its title.
        browser.xdotool("windowfocus", "--sync", dialog[-1])
        browser.xdotool("key", "Down")
        time.sleep(0.3)
        browser.xdotool("key", "Return")
        pdf = browser.home / "Seite A.pdf"
        wait_for(lambda: pdf.exists() and pdf.read_bytes().startswith(b"%PDF") and
                 b"%%EOF" in pdf.read_bytes()[-64:], what="the page printed to 'Seite A.pdf'")
        self.assertEqual(self.windows(browser, "^Drucken$"), [])
        browser.key("ctrl+p")
        wait_for(lambda: self.windows(browser, "^Drucken$"), what="the print dialog again")
        # The window manager's close request ends the program though a modal dialog is up.
        self.closes_within(browser, 5)

    def test_close_works_over_the_file_chooser_a_page_opened(self):
        browser = self.launch("file-chooser")
        browser.go(FIXTURE + "/file.html")
        self.titled(browser, "/file.html", "Datei")
        time.sleep(0.5)
        browser.key("space")
        wait_for(lambda: [w for w in self.windows(browser, ".") if w != browser.window],
                 what="the file chooser")
        self.closes_within(browser, 5)

    def test_page_print_needs_the_user_and_cannot_come_back(self):
        browser = self.launch("print-loop")
        browser.go(FIXTURE + "/print.html")
        self.titled(browser, "/print.html", "Drucken")
        time.sleep(1)
        self.assertEqual(self.windows(browser, "^Drucken$"), [], "print() without the user")
        browser.key("p")
        dialog = wait_for(lambda: self.windows(browser, "^Drucken$"), what="the print dialog")
        browser.xdotool("windowfocus", "--sync", dialog[-1])
        browser.xdotool("key", "Escape")
        wait_for(lambda: not self.windows(browser, "^Drucken$"), what="the dialog dismissed")
        # The page's print() every 50 ms finds the user's press spent.
        time.sleep(1.5)
        self.assertEqual(self.windows(browser, "^Drucken$"), [])
        browser.key("p")
        wait_for(lambda: self.windows(browser, "^Drucken$"), what="the dialog for the next press")
        self.closes_within(browser, 5)

    def test_alerts_in_a_row_stop_and_an_alert_loop_leaves_the_window_closable(self):
        browser = self.launch("alerts")
        browser.go(FIXTURE + "/alert.html")
        self.titled(browser, "/alert.html", "Meldungen")
        time.sleep(0.5)
        browser.key("a")
        time.sleep(0.5)
        browser.screenshot("alert")
        # A few quick dismissals, then the page's further alerts are answered unseen.
        for _ in range(4):
            browser.key("Return", pause=0.3)
        self.titled(browser, "/alert.html", "Meldungen vorbei")
        browser.go(FIXTURE + "/alert-loop.html")
        self.titled(browser, "/alert-loop.html", "Schleife")
        time.sleep(1)
        self.closes_within(browser, 5)

    def test_ctrl_w_closes_a_tab_that_shows_an_alert(self):
        browser = self.launch("alert-close")
        browser.go(FIXTURE + "/a.html")
        self.titled(browser, "/a.html", "Seite A")
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/alert-loop.html")
        browser.key("Return")
        self.titled(browser, "/alert-loop.html", "Schleife")
        # The alert dims the page grey.
        wait_for(lambda: browser.pixel(browser.screenshot("alert-loop"), 600, 600) != (255, 255, 255),
                 what="the alert on screen")
        browser.key("ctrl+w")
        # The first tab's white page is back.
        wait_for(lambda: browser.pixel(browser.screenshot("alert-closed"), 600, 600) == (255, 255, 255),
                 what="the first tab shown again")

    def test_escape_stops_a_loading_page(self):
        browser = self.launch("stop")
        browser.go(FIXTURE + "/a.html")
        self.titled(browser, "/a.html", "Seite A")
        browser.go(FIXTURE + "/slow.html")
        self.titled(browser, "/slow.html", "Langsam")
        browser.key("Escape")
        # The load ends at once (the page would take 20 s): the browser drops the connection.
        wait_for(lambda: self.fixture.seen("ABORTED", FIXTURE + "/slow.html"), timeout=5,
                 what="the slow page's connection dropped")
        self.assertFalse(self.fixture.seen("DONE", FIXTURE + "/slow.html"))


class FullscreenTest(FixtureTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        fixture.FILES["/clip.webm"] = ("video/webm", 200, make_clip())

    def test_video_fills_the_window_until_escape(self):
        browser = Browser(self.fixture, "fullscreen")
        self.addCleanup(browser.stop)
        browser.start()
        browser.go(FIXTURE + "/video.html")
        url = FIXTURE + "/video.html"

        def titled(title):
            wait_for(lambda: any(entry.get("url") == url and entry.get("title") == title
                                 for entry in browser.history()), what=f"title {title!r}")

        titled("Video")
        time.sleep(1)
        shot = browser.screenshot("video-in-tab")
        self.assertEqual(browser.pixel(shot, 600, 52), ADDRESS_BOX)
        browser.key("f")
        titled("Vollbild")
        time.sleep(1)
        shot = browser.screenshot("video-fullscreen")
        # The chrome's bar and the page's white are gone: the black beside the 4:3 picture fills
        # the window's sides (the ball itself may pass any point inside the picture).
        for point in ((30, 52), (20, 10), (1180, 800), (20, 400)):
            with self.subTest(point=point):
                self.assertEqual(browser.pixel(shot, *point), (0, 0, 0))
        browser.key("Escape")
        titled("Fenster")
        time.sleep(1)
        shot = browser.screenshot("video-after-fullscreen")
        self.assertEqual(browser.pixel(shot, 600, 52), ADDRESS_BOX)
        self.assertEqual(browser.pixel(shot, 1000, 600), (255, 255, 255))
        # The fullscreen button of the video's own controls, at its top left.
        browser.xdotool("mousemove", "--window", browser.window, "150", "160")
        browser.xdotool("mousemove", "--window", browser.window, "30", "94")
        time.sleep(0.5)
        browser.xdotool("click", "1")
        titled("Vollbild")
        time.sleep(1)
        shot = browser.screenshot("video-fullscreen-button")
        self.assertEqual(browser.pixel(shot, 20, 10), (0, 0, 0))
        browser.key("Escape")
        titled("Fenster")
        # Ctrl+L takes the keys to the address bar: fullscreen ends, the bar is seen.
        browser.key("f")
        titled("Vollbild")
        browser.key("ctrl+l")
        titled("Fenster")
        shot = browser.screenshot("video-fullscreen-left-for-the-address-bar")
        self.assertNotEqual(browser.pixel(shot, 600, 52), (0, 0, 0))

    @staticmethod
    def notice_columns(shot, y=16):
        """The columns of one row of a screenshot in the notice's colour."""
        text = subprocess.run(["convert", str(shot), "-crop", f"x1+0+{y}", "-depth", "8",
                               "txt:-"], capture_output=True, text=True, check=True).stdout
        columns = []
        for line in text.splitlines()[1:]:
            place, _, colour = line.partition(":")
            values = colour.split("(")[1].split(")")[0].split(",")
            if tuple(int(float(value)) for value in values[:3]) == NOTICE:
                columns.append(int(place.split(",")[0]))
        return columns

    def test_fullscreen_says_how_to_leave_it_each_time(self):
        # A page in fullscreen could draw a chrome of its own: a notice at the top tells each
        # time that this is fullscreen and that Esc leaves it, then goes; Escape still leaves.
        browser = Browser(self.fixture, "fullscreen-notice")
        self.addCleanup(browser.stop)
        browser.start()
        url = FIXTURE + "/video.html"
        browser.go(url)

        def has_title(title):
            return any(entry.get("url") == url and entry.get("title") == title
                       for entry in browser.history())

        def titled(title):
            wait_for(lambda: has_title(title), what=f"title {title!r}")

        titled("Video")
        for entry in ("first", "second"):
            with self.subTest(entry):
                # WebKit refuses a request while the last fullscreen is still being left, so the
                # key is pressed again until the chrome is gone from the screen. The screen, not
                # the history file, tells: the file is written up to a second later, and a key
                # pressed meanwhile would move the focus and end the fullscreen again.
                def fullscreen():
                    shot = browser.screenshot("fullscreen-probe")
                    return browser.pixel(shot, 600, 52) != ADDRESS_BOX

                def press_and_look():
                    browser.key("f")
                    try:
                        wait_for(fullscreen, timeout=3, what="the chrome gone")
                        return True
                    except AssertionError:
                        return False

                wait_for(press_and_look, timeout=45, what="fullscreen")
                shot = browser.screenshot(f"fullscreen-notice-{entry}")
                columns = self.notice_columns(shot)
                self.assertGreater(len(columns), 150, "the notice at the top")
                middle = (columns[0] + columns[-1]) // 2
                width = int(browser.xdotool("getwindowgeometry", "--shell", browser.window)
                            .stdout.split("WIDTH=")[1].split()[0])
                self.assertLess(abs(middle - width // 2), 3, "centred")
                # The page's fullscreen goes on without it.
                wait_for(lambda: not self.notice_columns(browser.screenshot("notice-gone")),
                         what="the notice gone")
                shot = browser.screenshot(f"fullscreen-after-notice-{entry}")
                self.assertEqual(browser.pixel(shot, 20, 10), (0, 0, 0))
                titled("Vollbild")
                browser.key("Escape")
                titled("Fenster")


class FullscreenVideoTest(FixtureTestCase):
    """A playing video in fullscreen with a window manager, as on a desktop: the window covers
    the screen, the video's picture shows there (WebKit paints it only in a compositing layer),
    and one Escape leaves."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        fixture.FILES["/bars.webm"] = ("video/webm", 200, make_clip("smpte100", 60))

    @staticmethod
    def size(browser):
        """The window's (width, height)."""
        shell = browser.xdotool("getwindowgeometry", "--shell", browser.window).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    @staticmethod
    def bars_shown(browser, shot):
        """The colours at the middle of each bar of the video laid over the 1400 x 900 screen:
        1200 x 900 from x = 100, each bar a seventh of that."""
        width = 1200 / len(BARS)
        return [browser.pixel(shot, int(100 + width * (bar + 0.5)), 450)
                for bar in range(len(BARS))]

    def test_a_playing_video_shows_in_fullscreen_and_one_escape_leaves(self):
        browser = Browser(self.fixture, "fullscreen-video", window_manager=True)
        self.addCleanup(browser.stop)
        browser.start()
        url = FIXTURE + "/bars.html"
        browser.go(url)

        def titled(title):
            wait_for(lambda: any(entry.get("url") == url and entry.get("title") == title
                                 for entry in browser.history()), what=f"title {title!r}")

        titled("Spielt")
        windowed = self.size(browser)
        self.assertLess(windowed[0], 1400, "the window is not the screen's size")

        def click_beside_the_video():
            browser.xdotool("mousemove", "--window", browser.window, "700", "500", "click", "1")

        def click_the_controls_button():
            # The controls show once the pointer is over the video; their button is at its top left.
            browser.xdotool("mousemove", "--window", browser.window, "150", "160")
            wait_for(lambda: browser.pixel(browser.screenshot("bars-controls", browser.window),
                                           30, 94) != (255, 255, 255), what="the controls shown")
            browser.xdotool("mousemove", "--window", browser.window, "30", "94", "click", "1")

        cases = [("page", click_beside_the_video), ("controls", click_the_controls_button)]
        for name, enter in cases:
            with self.subTest(name):
                enter()
                wait_for(lambda: self.size(browser) == (1400, 900),
                         what="the window covering the screen")
                titled("Vollbild")
                shot = None

                def bars():
                    nonlocal shot
                    shot = browser.screenshot(f"fullscreen-video-{name}")
                    return all(near(seen, want)
                               for seen, want in zip(self.bars_shown(browser, shot), BARS))

                try:
                    wait_for(bars, what="the video's bars on screen")
                except AssertionError:
                    self.fail(f"the bars in fullscreen: {self.bars_shown(browser, shot)}")
                # One Escape, to whatever the window manager gave the focus.
                browser.xdotool("key", "--clearmodifiers", "Escape")
                wait_for(lambda: self.size(browser) == windowed, what="the window back at its size")
                titled("Fenster")
                shot = browser.screenshot(f"fullscreen-video-{name}-left", browser.window)
                self.assertEqual(browser.pixel(shot, 600, 52), ADDRESS_BOX, "the chrome's bar")


if __name__ == "__main__":
    unittest.main()
