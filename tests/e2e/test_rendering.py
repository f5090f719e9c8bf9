"""How tabs and the chrome paint. Without a GPU (GL would run on the CPU) every view paints
without accelerated compositing; WebGL, 3-D transforms and video must still show, and the
chrome's repaints must stay below a shown tab. A tab whose page went fullscreen is composited
from then on (WebKit paints a fullscreen video only so); the chrome's repaints stay below it
too."""

import glob
import os
import pathlib
import unittest

import fixture
import test_qa
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
HERE = pathlib.Path(__file__).resolve().parent

# Three boxes in a row at the top of the page: a WebGL canvas cleared to blue, a box turned in
# 3-D, a video of one green colour. The title reports the page's view of compositing (WebKit's
# -webkit-transform-3d media feature is true only with accelerated compositing) and what played;
# f puts the video into fullscreen, and the title says when it went there and came back.
fixture.FILES["/media/green.webm"] = ("video/webm", 200, (HERE / "media" / "green.webm").read_bytes())
fixture.PAGES["/media.html"] = """<!doctype html><title>Bild</title>
<style>
body { margin: 0; background: #fff }
.box { position: absolute; top: 100px; width: 240px; height: 180px }
#gl { left: 40px } #vid { left: 680px }
#cube { left: 360px; background: #e07020; transform: perspective(500px) rotateY(35deg) }
</style>
<canvas id=gl class=box width=240 height=180></canvas>
<div id=cube class=box></div>
<video id=vid class=box src="/media/green.webm" muted autoplay loop></video>
<script>
const flags = new Set();
const show = () => {
  const mode = matchMedia('(-webkit-transform-3d)').matches ? 'composited' : 'software';
  document.title = ['Bild', mode, ...[...flags].sort()].join(' ');
};
const gl = document.getElementById('gl').getContext('webgl');
if (gl) {
  gl.clearColor(0.1, 0.3, 0.9, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  flags.add('webgl');
}
document.getElementById('vid').addEventListener('playing', () => { flags.add('video'); show(); });
addEventListener('keydown', e => { if (e.key === 'f') document.getElementById('vid').requestFullscreen(); });
document.addEventListener('fullscreenchange', () => {
  flags.add(document.fullscreenElement ? 'voll' : 'zurueck');
  show();
});
show();
</script>"""

# Window coordinates (the tab starts 72 pixels down): the middle of each box.
WEBGL, CUBE, VIDEO = (160, 262), (480, 262), (800, 262)


def software_gl():
    """Mesa renders in software here: no GPU render node, or software asked for."""
    forced = os.environ.get("LIBGL_ALWAYS_SOFTWARE", "") not in ("", "0", "false")
    return forced or not glob.glob("/dev/dri/renderD*")


def near(colour, want, tolerance=48):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


class RenderingTest(FixtureTestCase):
    def test_software_mode_shows_webgl_3d_and_video_with_the_chrome_below_the_tab(self):
        browser = Browser(self.fixture, "rendering")
        self.addCleanup(browser.stop)
        browser.start()
        browser.go(FIXTURE + "/media.html")
        mode = "software" if software_gl() else "composited"
        titles = lambda: [entry.get("title", "") for entry in browser.history()]
        wait_for(lambda: f"Bild {mode} video webgl" in titles(), timeout=30,
                 what=f"the media page playing in {mode} mode (titles {titles()})")
        self.boxes_show_and_stay_above_the_chrome(browser, "rendering")

    def test_a_tab_that_went_fullscreen_paints_composited_below_the_chrome(self):
        browser = Browser(self.fixture, "rendering-fullscreen")
        self.addCleanup(browser.stop)
        browser.start()
        browser.go(FIXTURE + "/media.html")
        titles = lambda: [entry.get("title", "") for entry in browser.history()]
        wait_for(lambda: any(" video" in title for title in titles()), timeout=30,
                 what=f"the media page playing (titles {titles()})")
        browser.key("f")
        wait_for(lambda: any(" voll" in title for title in titles()), what="fullscreen")
        browser.key("Escape")
        # Back in the tab, which is composited now whatever the machine.
        wait_for(lambda: "Bild composited video voll webgl zurueck" in titles(),
                 what="the tab back and composited")
        self.boxes_show_and_stay_above_the_chrome(browser, "rendering-after-fullscreen")

    def boxes_show_and_stay_above_the_chrome(self, browser, name):
        shot = browser.screenshot(f"{name}-media")
        self.assertTrue(near(browser.pixel(shot, *WEBGL), (26, 77, 230)), "WebGL canvas")
        self.assertTrue(near(browser.pixel(shot, *CUBE), (0xE0, 0x70, 0x20)), "3-D box")
        self.assertTrue(near(browser.pixel(shot, *VIDEO), (0x20, 0xC0, 0x40)), "video frame")

        # The side panel makes the chrome cover the window below the tab; a bookmark toggle
        # repaints the start page's quick links there, which must not come out on top.
        test_qa.ScreenTest.click(browser, test_qa.BOOKMARKS)
        test_qa.ScreenTest.click(browser, test_qa.STAR)
        wait_for(lambda: (browser.data / "favorites.json").exists(), what="the bookmark stored")
        test_qa.ScreenTest.click(browser, test_qa.STAR)
        wait_for(lambda: (browser.data / "favorites.json").read_text() == "[]",
                 what="the bookmark removed")
        for look in range(3):  # the repaint follows the removal; none may show over the tab
            shot = browser.screenshot(f"{name}-panel-{look}")
            self.assertEqual(test_qa.ScreenTest.darkest(shot, 300, 440, 520, 100), 255)
            self.assertTrue(near(browser.pixel(shot, *CUBE), (0xE0, 0x70, 0x20)), "3-D box")
            self.assertNotEqual(browser.pixel(shot, 1000, 400), (255, 255, 255))


if __name__ == "__main__":
    unittest.main()
