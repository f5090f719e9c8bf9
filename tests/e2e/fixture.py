"""The fixture server: a plain HTTP server on 127.0.0.1 that the browser uses as its proxy for
every host name, so no request leaves the machine and the log shows each request that left the
browser. Pages are served by path, whatever the host."""

import http.server
import json
import threading
import time
import urllib.parse

PAGES = {
    "/a.html": "<!doctype html><title>Seite A</title><h1>Seite A</h1>",
    "/b.html": "<!doctype html><title>Seite B</title><h1>Seite B</h1>",
    "/c.html": "<!doctype html><title>Seite C</title><h1>Seite C</h1>",
    # A key press (a user gesture) opens a window by script; Enter follows the focused link.
    "/popup.html": """<!doctype html><title>Popup</title>
<a id=blank href="http://fixture.test/c.html" target="_blank">neu</a>
<script>
document.getElementById('blank').focus();
addEventListener('keydown', e => {
  if (e.key === 'o') window.open('http://fixture.test/b.html');
  if (e.key === 'a') window.open('about:blank');
});
</script>""",
    # Navigations the tab must refuse, started by key presses.
    "/refuse.html": """<!doctype html><title>Bleibt</title>
<script>
addEventListener('keydown', e => {
  if (e.key === 'm') location.href = 'mailto:someone@fixture.test';
  if (e.key === 'f') location.href = 'file:///etc/hostname';
  if (e.key === 'd') location.href = 'data:text/html,<title>Daten</title>';
  if (e.key === 'b') location.href = 'about:blank#frag';
  if (e.key === 'v') location.href = 'about:version';
  if (e.key === 'n') location.href = 'http://fixture.test/b.html';
});
</script>""",
    # A page in a tab tries every way to message the host. A message that got through would make
    # the host open leak.html in a new tab.
    "/ipc.html": """<!doctype html><title>ipc</title>
<script>
const text = 'go 77 http://fixture.test/leak.html';
let tries = [];
try { window.ipc.postMessage(text); tries.push('ipc'); } catch (e) {}
try { window.ipc = { postMessage() {} }; } catch (e) {}
try { window.webkit.messageHandlers.ipc.postMessage(text); tries.push('webkit'); } catch (e) {}
try { window.chrome.webview.postMessage(text); tries.push('chrome'); } catch (e) {}
document.title = 'ipc ' + (Object.isFrozen(window.ipc) ? 'frozen' : 'open');
</script>""",
    # Frames of every kind; none of their loads is a main-document navigation, so all of them
    # show. The data: and srcdoc frames report to the page, which puts them into its title.
    "/frames.html": """<!doctype html><title>Rahmen</title>
<script>
const seen = new Set();
addEventListener('message', e => {
  seen.add(String(e.data));
  document.title = ['Rahmen', ...[...seen].sort()].join(' ');
});
</script>
<iframe src="http://fixture.test/a.html"></iframe>
<iframe src="data:text/html,<p>daten</p><script>parent.postMessage('data','*')</script>"></iframe>
<iframe srcdoc="<p>srcdoc</p><script>parent.postMessage('srcdoc','*')</script>"></iframe>
<iframe src="about:blank"></iframe>""",
    "/leak.html": "<!doctype html><title>Leak</title>",
    "/download.html": """<!doctype html><title>Download</title>
<a id=dl href="/report.txt">laden</a><script>document.getElementById('dl').focus();</script>""",
}

DOWNLOADS = {"/report.txt": ("report.txt", b"new content\n")}

# Files served with a content type but without "Content-Disposition: attachment": path ->
# (content type, status, body).
FILES = {}

# Paths answered with "302 Found" to another address: path -> Location.
REDIRECTS = {}

# Pages that arrive slowly: path -> seconds until the whole page is there (see trickle).
SLOW = {"/slow.html": 20}

# Tunnels the proxy refuses with an answer of its own: "host:port" of the CONNECT -> (status,
# body). Any other CONNECT is refused with 403 and no body.
CONNECT_ANSWERS = {}


class Fixture:
    def __init__(self):
        self.log = []  # (time, method, url)
        self.request_headers = []  # (url, {name: value}) of each GET, in order
        self.lock = threading.Lock()
        self.finish_halfway = threading.Event()  # lets /halfway.bin send its second half
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_CONNECT(self):
                fixture.record("CONNECT", self.path)
                status, body = CONNECT_ANSWERS.get(self.path, (403, b""))
                self.send_response(status)
                if body:
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                fixture.record("GET", self.path)
                with fixture.lock:
                    fixture.request_headers.append((self.path, dict(self.headers.items())))
                path = urllib.parse.urlsplit(self.path).path
                if path in SLOW:
                    self.trickle(SLOW[path])
                elif path == "/endless.bin":
                    self.endless()
                elif path == "/halfway.bin":
                    self.halfway()
                elif path == "/drop.html":
                    self.close_connection = True  # no answer at all: a failure on the network
                elif path in REDIRECTS:
                    self.reply(302, b"", "text/plain", {"Location": REDIRECTS[path]})
                elif path in FILES:
                    kind, status, body = FILES[path]
                    if status == 200:
                        self.reply_file(body, kind)
                    else:
                        self.reply(status, body, kind)
                elif path in DOWNLOADS:
                    name, body = DOWNLOADS[path]
                    self.reply(200, body, "text/plain",
                               {"Content-Disposition": f'attachment; filename="{name}"'})
                elif path == "/echo-headers":
                    # The request's headers as JSON, for tests of what reached the server.
                    body = json.dumps(dict(self.headers.items())).encode()
                    self.reply(200, body, "application/json")
                elif path in PAGES:
                    self.reply(200, PAGES[path].encode(), "text/html; charset=utf-8")
                else:
                    self.reply(404, b"not here", "text/plain")

            def trickle(self, seconds):
                """A page that takes its seconds: its head at once, then a line every 100 ms. The
                log says whether the browser took it all (DONE) or dropped it (ABORTED)."""
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    self.wfile.write(b"<!doctype html><title>Langsam</title>" + b" " * 4096)
                    self.wfile.flush()
                    for _ in range(int(seconds * 10)):
                        time.sleep(0.1)
                        self.wfile.write(b"<p>.</p>\n")
                        self.wfile.flush()
                    fixture.record("DONE", self.path)
                except OSError:
                    fixture.record("ABORTED", self.path)

            def endless(self):
                """An attachment that never ends: it claims a gigabyte and sends a kilobyte every
                50 ms, for at most a minute, then drops the connection (the download fails)."""
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", 'attachment; filename="endless.bin"')
                self.send_header("Content-Length", str(1 << 30))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    for _ in range(1200):
                        self.wfile.write(b"x" * 1024)
                        self.wfile.flush()
                        time.sleep(0.05)
                    fixture.record("DONE", self.path)
                except OSError:
                    fixture.record("ABORTED", self.path)

            def halfway(self):
                """An attachment of 200 KiB whose first half comes at once; the rest follows when
                the test sets fixture.finish_halfway, or after a minute."""
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", 'attachment; filename="halfway.bin"')
                self.send_header("Content-Length", str(200 * 1024))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    self.wfile.write(b"h" * (100 * 1024))
                    self.wfile.flush()
                    fixture.finish_halfway.wait(timeout=60)
                    self.wfile.write(b"h" * (100 * 1024))
                    self.wfile.flush()
                    fixture.record("DONE", self.path)
                except OSError:
                    fixture.record("ABORTED", self.path)

            def reply_file(self, body, kind):
                """The whole file, or the one byte range asked for (media players seek)."""
                wanted = self.headers.get("Range", "")
                if not wanted.startswith("bytes=") or "," in wanted:
                    self.reply(200, body, kind, {"Accept-Ranges": "bytes"})
                    return
                first, _, last = wanted[len("bytes="):].partition("-")
                start = int(first) if first else max(len(body) - int(last or 0), 0)
                end = min(int(last), len(body) - 1) if first and last else len(body) - 1
                if start > end:
                    self.reply(416, b"", kind, {"Content-Range": f"bytes */{len(body)}"})
                    return
                self.reply(206, body[start:end + 1], kind,
                           {"Accept-Ranges": "bytes",
                            "Content-Range": f"bytes {start}-{end}/{len(body)}"})

            def reply(self, status, body, kind, headers=None):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # the browser drops connections it no longer needs

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def record(self, method, url):
        with self.lock:
            self.log.append((time.monotonic(), method, url))

    def count(self, url):
        with self.lock:
            return sum(1 for _, _, seen in self.log if seen == url)

    def seen(self, method, url):
        with self.lock:
            return any(seen_method == method and seen == url for _, seen_method, seen in self.log)

    def headers_of(self, url):
        """The request headers of each GET of the url, oldest first."""
        with self.lock:
            return [headers for seen, headers in self.request_headers if seen == url]

    def urls(self):
        with self.lock:
            return [url for _, _, url in self.log]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
