"""The window, the page it serves and the bridge between page and core."""
import http.server
import subprocess
import threading
import time
import unittest

from harness import AppTestCase
from webdriver import WebDriverError

GREETING_END = "! You've been greeted from C++!"


class RecordingServer:
    """A web server of another origin that records every request it gets."""

    def __init__(self):
        paths = self.paths = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                body = b"<script>window.reached = !!window.__VELMAROX__</script>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class WindowTest(AppTestCase):
    def test_window_is_titled_and_sized_as_declared(self):
        info = subprocess.run(["xwininfo", "-name", "Velmarox"], capture_output=True, text=True, timeout=10)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("Width: 1000", info.stdout)
        self.assertIn("Height: 800", info.stdout)
        self.assertEqual(self.session.execute("return [window.innerWidth, window.innerHeight]"), [1000, 800])

    def test_page_is_served_from_our_origin(self):
        self.assertEqual(self.session.execute("return location.href"), "app://localhost/")
        self.assertEqual(self.session.execute("return document.title"), "Velmarox")

    def test_reload_at_unknown_path_is_answered_with_the_page(self):
        self.session.command("POST", "/url", {"url": "app://localhost/local_library"})
        self.session.wait_for("return document.readyState === 'complete' && !!window.__VELMAROX__")
        self.assertEqual(self.session.execute("return location.pathname"), "/local_library")
        self.assertTrue(self.session.execute("return !!document.getElementById('root')"))
        self.session.command("POST", "/url", {"url": "app://localhost/"})
        self.session.wait_for("return document.readyState === 'complete' && !!window.__VELMAROX__")

    def test_toggle_devtools_opens_then_closes_the_attached_inspector(self):
        # The attached inspector takes its room from the page.
        self.assertEqual(self.session.invoke("toggle_devtools", {}), ("reply", None))
        self.session.wait_for("return window.innerHeight < 800")
        self.assertEqual(self.session.invoke("toggle_devtools", {}), ("reply", None))
        self.session.wait_for("return window.innerHeight === 800")


class BridgeTest(AppTestCase):
    def test_page_calls_greet_and_shows_the_reply(self):
        self.session.execute_async(
            "const done = arguments[0];"
            "window.__VELMAROX__.invoke('greet', {name: 'Ann'}).then((text) => {"
            "  const out = document.createElement('p'); out.id = 'greeting'; out.textContent = text;"
            "  document.body.append(out); done(); });")
        element = self.session.command("POST", "/element", {"using": "css selector", "value": "#greeting"})
        text = self.session.command("GET", f"/element/{next(iter(element.values()))}/text")
        self.assertEqual(text, "Hello, Ann" + GREETING_END)

    def test_reply_reaches_the_page_as_data_never_as_script(self):
        name = "\"</script><img src=x onerror=\"window.ran=1\">');window.ran=1;//\\u0000\u3042"
        self.assertEqual(self.session.invoke("greet", {"name": name}), ("reply", "Hello, " + name + GREETING_END))
        time.sleep(0.2)
        self.assertIsNone(self.session.execute("return window.ran === undefined ? null : window.ran"))

    def test_rejections(self):
        cases = [
            ("no_such_command", {}, "Command no_such_command not found"),
            ("Greet", {"name": "x"}, "Command Greet not found"),
            ("greet", {}, "invalid args `name` for command `greet`: command greet missing required key name"),
            ("plugin:shell|open", {"path": "https://example.org"}, "plugin shell not found"),
            ("plugin:window|set_title", {"title": "x"}, "Command plugin:window|set_title not allowed by ACL"),
            ("plugin:nothing|here", {}, "Command plugin:nothing|here not allowed by ACL"),
            ("plugin:dialog|open", {"options": {"multiple": "yes"}},
             "invalid args `options` for command `open`: multiple: invalid type: string \"yes\", expected a boolean"),
        ]
        for cmd, args, expected in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.session.invoke(cmd, args), ("reject", expected))

    def test_command_errors_reach_the_page_as_objects(self):
        outcome, error = self.session.invoke("fetch_rows_by_query", {"req": {"sql": "select nope", "params": []}})
        self.assertEqual(outcome, "reject")
        self.assertEqual(error["name"], "Generic")
        self.assertTrue(error["message"].startswith("failed to fetch record: "), error)

    def test_answer_of_a_task_on_a_worker_thread_reaches_the_page(self):
        # reveal_library_directory answers from the asynchronous runtime; whether the folder can be
        # shown depends on the machine, that an answer arrives does not.
        outcome, value = self.session.invoke("reveal_library_directory", {"req": {}})
        if outcome == "reply":
            self.assertEqual(value, {})
        else:
            self.assertEqual(sorted(value), ["message", "name"])

    def test_context_menu_is_shown_again_on_the_second_call(self):
        self.assertEqual(self.session.invoke("show_context_menu", {}), ("reply", None))
        self.assertEqual(self.session.invoke("show_context_menu", {}), ("reply", None))

    def test_answers_of_concurrent_calls_reach_their_callers(self):
        replies = self.session.execute_async(
            "const done = arguments[0];"
            "Promise.all(['a', 'b', 'c'].map((name) => window.__VELMAROX__.invoke('greet', {name}))).then(done);")
        self.assertEqual(replies, [n + GREETING_END for n in ("Hello, a", "Hello, b", "Hello, c")])


class LaunchedProgramTest(AppTestCase):
    """Programs the app starts get the environment it was started with, not what it sets for its
    web view: software GL makes it paint the web view on the CPU through its own environment."""

    @classmethod
    def prepare_home(cls, home):
        browser = home / "browser.sh"
        browser.write_text('#!/bin/sh\nenv > "$0.part" && mv "$0.part" "$0.env"\n')
        browser.chmod(0o755)
        cls.app_env = {"BROWSER": str(browser), "LIBGL_ALWAYS_SOFTWARE": "1"}

    def test_browser_of_a_lookup_gets_the_start_environment(self):
        self.assertEqual(self.session.invoke("search_in_dictionary", {"req": {"text": "word"}}), ("reply", None))
        record = self.home / "browser.sh.env"
        deadline = time.monotonic() + 10
        while not record.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        variables = dict(line.split("=", 1) for line in record.read_text().splitlines() if "=" in line)
        self.assertEqual(variables.get("LIBGL_ALWAYS_SOFTWARE"), "1")
        self.assertIsNone(variables.get("WEBKIT_SKIA_ENABLE_CPU_RENDERING"))


class ForeignOriginTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = RecordingServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        super().tearDownClass()

    def test_frame_of_another_origin_is_not_loaded(self):
        self.session.execute(
            "const f = document.createElement('iframe'); f.src = arguments[0] + '/frame';"
            "document.body.append(f);", self.server.origin)
        time.sleep(1)
        self.assertEqual(self.server.paths, [])

    def test_page_of_another_origin_is_not_loaded(self):
        self.session.execute("location.href = arguments[0] + '/page'", self.server.origin)
        time.sleep(1)
        self.assertEqual(self.server.paths, [])
        self.assertEqual(self.origin_once_settled(), "app://localhost")

    def origin_once_settled(self):
        """The page's origin; while the refused navigation is still being torn down on a busy
        machine, the driver cannot read a script's result for a moment."""
        deadline = time.monotonic() + 10
        while True:
            try:
                return self.session.execute("return location.origin")
            except WebDriverError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def test_isolated_frame_cannot_reach_the_bridge(self):
        probe = self.session.execute_async(
            "const done = arguments[0];"
            "window.addEventListener('message', (e) => done(e.data), {once: true});"
            "const f = document.createElement('iframe'); f.sandbox = 'allow-scripts';"
            "f.srcdoc = `<script>let parentBridge; try { parentBridge = typeof parent.__VELMAROX__ }"
            "  catch (e) { parentBridge = 'blocked' }"
            "  parent.postMessage({own: typeof window.__VELMAROX__, parentBridge,"
            "    handler: typeof (window.webkit && window.webkit.messageHandlers), origin: origin}, '*')</script>`;"
            "document.body.append(f);")
        self.assertEqual(probe, {"own": "undefined", "parentBridge": "blocked", "handler": "undefined",
                                 "origin": "null"})

    def test_page_world_has_no_handler(self):
        self.assertTrue(self.session.execute(
            "return !(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmarox)"))


if __name__ == "__main__":
    unittest.main()
