"""Runs the test extensions of test_extension_tabs.py in the reference browsers and prints what
they report, to set beside Veska's: the V3 one in Debian's chromium (under Xvfb, since headless
chromium runs no extension), the V2 one in Firefox ESR (headless, the extension placed unpacked
in a fresh profile). Needs xvfb-run, chromium, firefox-esr and `npm ci` (playwright-core). Not a
test of its own: run it by hand, python3 tests/e2e/compare_extension_tabs.py."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import test_extension_tabs as tabs  # noqa: E402
from fixture import Fixture, PAGES  # noqa: E402

# Firefox opens its first page before the extension's background listens; this one moves on to
# the test's page once it surely does.
PAGES["/tabs-wait.html"] = ('<!doctype html><meta http-equiv=refresh content="5;url=/tabs-a.html">'
                            "<title>W</title>")


def reports(fixture, since):
    return [url for url in fixture.urls()[since:] if "/ext-tabs/" in url]


def chromium(fixture, v3):
    start = len(fixture.urls())
    subprocess.run(["xvfb-run", "-a", "node", str(HERE / "compare_extension_tabs.mjs"), str(v3),
                    tabs.FIXTURE + "/tabs-a.html", f"http://127.0.0.1:{fixture.port}", "20"],
                   cwd=HERE.parent.parent, capture_output=True, check=True, timeout=120)
    return reports(fixture, start)


def firefox(fixture, v2, root):
    start = len(fixture.urls())
    profile = root / "firefox"
    (profile / "extensions").mkdir(parents=True)
    shutil.copytree(v2, profile / "extensions" / "tabs-v2@veska.test")
    (profile / "user.js").write_text(
        'user_pref("xpinstall.signatures.required", false);\n'
        'user_pref("extensions.autoDisableScopes", 0);\n'
        'user_pref("extensions.enabledScopes", 15);\n'
        'user_pref("network.proxy.type", 1);\n'
        'user_pref("network.proxy.http", "127.0.0.1");\n'
        f'user_pref("network.proxy.http_port", {fixture.port});\n'
        'user_pref("browser.shell.checkDefaultBrowser", false);\n')
    process = subprocess.Popen(["firefox-esr", "--headless", "--no-remote", "--profile", str(profile),
                                tabs.FIXTURE + "/tabs-wait.html", "http://other.test/tabs-c.html"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(20)  # a run by hand: the reference browser is watched for a while
    process.terminate()
    process.wait()
    return reports(fixture, start)


def main():
    fixture = Fixture()
    root = pathlib.Path(tempfile.mkdtemp(prefix="compare-tabs-"))
    try:
        v3, v2 = tabs.make_extensions(root)
        print("chromium, V3:")
        print("\n".join(chromium(fixture, v3)))
        print("firefox-esr, V2:")
        print("\n".join(firefox(fixture, v2, root)))
    finally:
        fixture.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
