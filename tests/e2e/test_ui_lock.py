"""The UI web view keeps its one page. ui_lock_probe (built from ui_lock_probe.cpp with the GTK
test programs) drives the real WebKitGTK view with the UI handlers and a page that tries to leave
by a link, a link with a new-window target, a form, location changes, reloads and window.open;
after each try the view must still show the same document."""

import os
import pathlib
import subprocess
import unittest

from fixture import Fixture
from harness import HERE, Browser


def probe():
    """VESKA_UI_LOCK_PROBE names the probe (tests/e2e/run.sh sets it); else a build of this
    checkout that has one."""
    if os.environ.get("VESKA_UI_LOCK_PROBE"):
        return os.environ["VESKA_UI_LOCK_PROBE"]
    root = HERE.parent.parent
    candidates = [root / build / "tests" / "ui_lock_probe"
                  for build in ("build/asan", "build/release")]
    if os.environ.get("VESKA"):
        # BUILD/src/backends/webkitgtk/veska → BUILD/tests/ui_lock_probe
        candidates.insert(0, pathlib.Path(os.environ["VESKA"]).parents[3] / "tests" /
                          "ui_lock_probe")
    for path in candidates:
        if os.access(path, os.X_OK):
            return str(path)
    return None


class UiLockTest(unittest.TestCase):
    def test_ui_page_cannot_be_navigated_away(self):
        path = probe()
        if not path:
            self.skipTest("no ui_lock_probe built; tests/e2e/run.sh builds it")
        self.assertTrue(os.access(path, os.X_OK), f"{path} is not built")
        fixture = Fixture()
        self.addCleanup(fixture.stop)
        browser = Browser(fixture, "uilock")
        self.addCleanup(browser.stop)
        result = subprocess.run([path, str(browser.local)], env=browser.env, capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-3000:])
        self.assertNotIn("FAIL", result.stdout)
        # Refused navigations never reach the network.
        self.assertEqual(fixture.urls(), [])


if __name__ == "__main__":
    unittest.main()
