"""A small client of the WebDriver protocol that starts build/velmarox through WebKitWebDriver.

Standard library only. Every request has a time limit; a session owns its driver process group,
so stopping it also ends the app the driver started."""
import base64
import json
import os
import pathlib
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
BINARY = ROOT / "build" / "velmarox"
REQUEST_TIMEOUT = 30
CONTROL, BACKSPACE, ENTER = "\ue009", "\ue003", "\ue007"


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """One app under WebKitWebDriver, with HOME set to `home` and `env` added to its environment.
    `page_load` is the WebDriver page load strategy: "none" lets navigation commands return before
    the page has loaded."""

    def __init__(self, home, log_path, env=None, page_load="normal"):
        self.port = free_port()
        env = dict(os.environ, HOME=str(home), **(env or {}))
        env.pop("XDG_CONFIG_HOME", None)
        self.log = open(log_path, "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env, stdout=self.log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        self.id = None
        deadline = time.monotonic() + 10
        while True:
            try:
                self._request("GET", "/status")
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline:
                    self.kill()
                    raise
                time.sleep(0.05)
        capabilities = {"capabilities": {"alwaysMatch": {
            "pageLoadStrategy": page_load, "webkitgtk:browserOptions": {"binary": str(BINARY), "args": []}}}}
        self.id = self._request("POST", "/session", capabilities)["sessionId"]

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=REQUEST_TIMEOUT) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def command(self, method, path, body=None):
        return self._request(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, cmd, args):
        """Calls the bridge from the page; gives ("reply", value) or ("reject", value)."""
        outcome = self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__VELMAROX__.invoke(arguments[0], arguments[1]).then("
            "  (value) => done(['reply', value]), (value) => done(['reject', value]));", cmd, args)
        return tuple(outcome)

    def wait_for(self, script, timeout=15):
        deadline = time.monotonic() + timeout
        while not self.execute(script):
            if time.monotonic() > deadline:
                raise WebDriverError(f"timed out waiting for: {script}")
            time.sleep(0.05)

    def wait_until(self, script, *args, timeout=15):
        """Polls `script` until it gives a truthy value, and gives that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError(f"timed out waiting for: {script} {args}")
            time.sleep(0.05)

    def click(self, element):
        """A real pointer click on an element reference given by `execute` or `wait_until`."""
        self.command("POST", f"/element/{next(iter(element.values()))}/click", {})

    def press(self, *keys, ctrl=False):
        """Types each key (a character or a WebDriver key code) as real key events, Ctrl held if asked."""
        actions = [{"type": "keyDown", "value": CONTROL}] if ctrl else []
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        if ctrl:
            actions.append({"type": "keyUp", "value": CONTROL})
        self.command("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.command("DELETE", "/actions")

    def open(self, path):
        """Loads the page at `path` of our origin, as a reload there would."""
        self.command("POST", "/url", {"url": "app://localhost" + path})
        self.wait_for("return document.readyState === 'complete' && !!window.__VELMAROX__")

    def screenshot(self, path):
        path.write_bytes(base64.b64decode(self.command("GET", "/screenshot")))

    def close(self):
        try:
            if self.id is not None:
                self._request("DELETE", f"/session/{self.id}")
        except (OSError, WebDriverError):
            pass
        finally:
            self.kill()

    def kill(self):
        if self.driver.poll() is None:
            try:
                os.killpg(self.driver.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.driver.wait()
        self.log.close()
