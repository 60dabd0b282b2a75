"""Start-up of the real binary, and the dialog plugin's dialogs beside other commands."""
import os
import pathlib
import queue
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest
from contextlib import closing

from harness import ARTIFACTS, AppTestCase
from webdriver import BINARY, Session


def start_app(home):
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
    env.update({k: v for k, v in os.environ.items() if k in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                                           "SPEECHD_ADDRESS", "SDL_AUDIODRIVER")})
    return subprocess.Popen([str(BINARY)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def startup_lines(home, until="database_url: ", timeout=30):
    """Runs the app in `home` until it has written a line starting with `until`; gives stderr lines."""
    app = start_app(home)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in app.stderr], daemon=True).start()
    seen = []
    deadline = time.monotonic() + timeout
    try:
        while not any(line.startswith(until) for line in seen):
            seen.append(lines.get(timeout=max(0.1, deadline - time.monotonic())))
    finally:
        app.kill()
        app.wait()
    return [line for line in seen if not line.startswith(("dbus-daemon", "SpiRegistry"))]


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-start-"))

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_first_run_creates_the_configuration_folder_and_the_second_reuses_it(self):
        folder = self.home / ".config" / "net.velmarox.app"
        first = startup_lines(self.home)
        self.assertIn(f'created missing directory: "{folder}"', first)
        self.assertIn(f"database_url: sqlite://{folder}/database.db", first)
        self.assertLess(first.index(f'created missing directory: "{folder}"'),
                        first.index(f"database_url: sqlite://{folder}/database.db"))
        second = startup_lines(self.home)
        self.assertFalse([line for line in second if line.startswith("created missing directory")])
        self.assertIn(f"database_url: sqlite://{folder}/database.db", second)

    def test_a_termination_signal_ends_the_app(self):
        app = start_app(self.home)
        try:
            for line in app.stderr:
                if line.startswith("database_url: "):
                    break
            app.terminate()
            self.assertEqual(app.wait(timeout=10), -signal.SIGTERM)
        finally:
            app.kill()
            app.wait()


class WindowCloseTest(unittest.TestCase):
    def test_closing_the_window_ends_the_process_at_once_and_leaves_the_database_file_whole(self):
        home = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-close-"))
        session = Session(home, ARTIFACTS / "WindowCloseTest.driver.log")
        try:
            session.wait_for("return document.readyState === 'complete' && !!window.__VELMAROX__")
            self.assertEqual(session.invoke("insert_study_log", {"req": {
                "file_path": f"{home}/velmarox/a.velmarox.yaml", "sentence_id": "s", "hint_count": 0,
                "audio_count": 0, "duration_ms": 0, "created_at": 1}}), ("reply", None))
            driver = session.driver.pid
            app = int(pathlib.Path(f"/proc/{driver}/task/{driver}/children").read_text().split()[0])
            try:
                session.command("DELETE", "/window")
            except Exception:  # the driver may report the lost browser; the process is what counts
                pass
            deadline = time.monotonic() + 10
            while pathlib.Path(f"/proc/{app}").exists() and "Z" not in self.state(app):
                self.assertLess(time.monotonic(), deadline, "the app kept running after its window closed")
                time.sleep(0.05)
            # A backup of database.db alone holds the entry.
            backup = home / "backup.db"
            shutil.copyfile(home / ".config" / "net.velmarox.app" / "database.db", backup)
            with closing(sqlite3.connect(backup)) as db:
                self.assertEqual(db.execute("select sentence_id from study_logs").fetchall(), [("s",)])
        finally:
            session.kill()
            shutil.rmtree(home, ignore_errors=True)

    @staticmethod
    def state(pid):
        try:
            return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            return "Z"


class DialogPluginTest(AppTestCase):
    def test_open_dialog_does_not_hold_up_other_commands(self):
        self.session.execute(
            "window.__VELMAROX__.invoke('plugin:dialog|open',"
            " {options: {directory: true, multiple: false, title: 'Pick a library folder'}})"
            ".then((v) => { window.picked = v; });")
        deadline = time.monotonic() + 10
        while subprocess.run(["xwininfo", "-name", "Pick a library folder"], capture_output=True).returncode:
            self.assertLess(time.monotonic(), deadline, "the folder picker did not appear")
            time.sleep(0.1)
        self.assertEqual(self.session.invoke("greet", {"name": "B"}),
                         ("reply", "Hello, B! You've been greeted from C++!"))
        self.assertIsNone(self.session.execute("return window.picked === undefined ? null : 'answered'"))


if __name__ == "__main__":
    unittest.main()
