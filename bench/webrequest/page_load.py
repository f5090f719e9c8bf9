"""What a webRequest listener adds per request in the real program: one page of 200 images
from the fixture server (through the same proxy set-up as the end-to-end tests), loaded again
and again, without extensions, with a Manifest V2 background that only listens to every
image's onBeforeRequest, and with one whose listener blocks (returns {}). Prints the median time
from navigation start to the page's load event and the difference per request. Needs a build
of the program (scripts/build.sh release) and Xvfb; run it on demand:

    python3 bench/webrequest/page_load.py [runs]
"""

import json
import pathlib
import statistics
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))

from fixture import FILES, PAGES, Fixture  # noqa: E402
from harness import Browser, wait_for  # noqa: E402

IMAGES = 200


def png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x80")) + chunk(b"IEND", b""))


for number in range(IMAGES):
    FILES[f"/bench/{number}.png"] = ("image/png", 200, png())
# Every load asks anew: the run number is in each address.
PAGES["/bench/page.html"] = """<!doctype html><title>Bench</title><div id=images></div><script>
const run = location.search.slice(1);
for (let i = 0; i < %d; i++) {
  const image = new Image();
  image.src = '/bench/' + i + '.png?' + run;
  images.appendChild(image);
}
addEventListener('load', () => {
  new Image().src = '/bench-done?run=' + run + '&ms=' + Math.round(performance.now());
});
</script>""" % IMAGES

LISTENERS = {
    "none": None,
    "listening": "chrome.webRequest.onBeforeRequest.addListener(() => {},"
                 " {urls: ['http://fixture.test/bench/*']});",
    "blocking": "chrome.webRequest.onBeforeRequest.addListener(() => ({}),"
                " {urls: ['http://fixture.test/bench/*']}, ['blocking']);",
}


def measure(fixture, name, listener, runs):
    browser = Browser(fixture, f"bench-webrequest-{name}")
    try:
        if listener:
            folder = browser.root / "extension"
            folder.mkdir()
            (folder / "manifest.json").write_text(json.dumps({
                "manifest_version": 2, "name": "Bench", "version": "1",
                "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"],
                "background": {"scripts": ["bg.js"]}}))
            (folder / "bg.js").write_text(
                listener + "\nfetch('http://fixture.test/bench-ready', {mode: 'no-cors'});\n")
            registry = browser.data / "Web" / "extensions.json"
            registry.parent.mkdir(parents=True)
            registry.write_text(json.dumps([{"folder": str(folder), "name": "Bench"}]))
        browser.start()
        if listener:
            wait_for(lambda: fixture.count("http://fixture.test/bench-ready") >= 1,
                     what="the listener registered")
        times = []
        for run in range(runs + 1):
            tag = f"{name}-{run}"
            browser.go(f"http://fixture.test/bench/page.html?{tag}")
            prefix = f"http://fixture.test/bench-done?run={tag}&ms="
            done = wait_for(lambda: [u for u in fixture.urls() if u.startswith(prefix)],
                            timeout=60, what="the page loaded")
            if run:  # the first load warms the process and its caches
                times.append(int(done[0][len(prefix):]))
        return statistics.median(times)
    finally:
        browser.stop()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    fixture = Fixture()
    try:
        results = {name: measure(fixture, name, listener, runs)
                   for name, listener in LISTENERS.items()}
    finally:
        fixture.stop()
    base = results["none"]
    print(f"{IMAGES} images, median of {runs} loads each")
    for name, ms in results.items():
        extra = (ms - base) / IMAGES
        print(f"  {name:10} {ms:7.0f} ms   {extra:+7.2f} ms per request")


if __name__ == "__main__":
    main()
