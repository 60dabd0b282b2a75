"""Base class of the end-to-end tests: one app per test class in a temporary HOME, a watchdog on
every test, and a screenshot of the window after every test under build/artifacts/e2e/."""
import pathlib
import shutil
import tempfile
import threading
import unittest

from webdriver import ROOT, Session

ARTIFACTS = ROOT / "build" / "artifacts" / "e2e"
TEST_TIME_LIMIT = 60  # seconds; a stuck web process gives no other signal


class AppTestCase(unittest.TestCase):
    session = None

    @classmethod
    def setUpClass(cls):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        cls.home = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-e2e-"))
        cls.session = Session(cls.home, ARTIFACTS / f"{cls.__name__}.driver.log")
        cls.session.wait_for("return document.readyState === 'complete' && !!window.__VELMAROX__")

    @classmethod
    def tearDownClass(cls):
        if cls.session is not None:
            cls.session.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def setUp(self):
        self.timed_out = False

        def expire():
            self.timed_out = True
            self.session.kill()

        self.watchdog = threading.Timer(TEST_TIME_LIMIT, expire)
        self.watchdog.daemon = True
        self.watchdog.start()

    def tearDown(self):
        self.watchdog.cancel()
        if self.timed_out:
            self.fail(f"the test ran longer than {TEST_TIME_LIMIT} s and the app was stopped")
        try:
            self.session.screenshot(ARTIFACTS / f"{self.id()}.png")
        except Exception:  # a failed test may have taken the window with it
            pass
