"""Base class of the end-to-end tests: one app per test class in a temporary HOME, a watchdog on
every test, and a screenshot of the window after every test under build/artifacts/e2e/."""
import pathlib
import shutil
import tempfile
import threading
import unittest

from webdriver import ROOT, Session, WebDriverError

ARTIFACTS = ROOT / "build" / "artifacts" / "e2e"
TEST_TIME_LIMIT = 60  # seconds; a stuck web process gives no other signal


class AppTestCase(unittest.TestCase):
    session = None
    app_env = {}  # added to the app's environment (run.sh gives it the speech service and audio driver)

    @classmethod
    def prepare_home(cls, home):
        """Lays out files in the temporary HOME before the app starts."""

    @classmethod
    def setUpClass(cls):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        cls.home = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-e2e-"))
        cls.prepare_home(cls.home)
        cls.session = Session(cls.home, ARTIFACTS / f"{cls.__name__}.driver.log", cls.app_env)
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

    def snap(self, name):
        """Keeps a screenshot of the current screen under a name of its own, once it has been painted."""
        self.session.execute_async(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
        self.session.screenshot(ARTIFACTS / f"screen-{name}.png")

    def element(self, css, text=None, timeout=15):
        """Waits for the first element matching `css` (and whose trimmed text is `text`, if given)."""
        return self.session.wait_until(
            "return [...document.querySelectorAll(arguments[0])]"
            "  .find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]) || null",
            css, text, timeout=timeout)

    def click(self, css, text=None):
        # A screen that renders again between finding and clicking replaces the element: find it
        # once more (a loaded machine makes this window wide enough to hit).
        for attempt in range(3):
            try:
                element = self.element(css, text)
                self.wait_until_steady(element)
                return self.session.click(element)
            except WebDriverError as error:
                if "stale element reference" not in str(error) or attempt == 2:
                    raise

    def wait_until_steady(self, element):
        """Waits until `element` keeps its place for a few frames: cards that grow as their
        figures arrive move the ones below, and a press and release that land on different
        elements make no click."""
        self.session.execute_async(
            "const [element, done] = arguments; let last = '', frames = 0;"
            "const check = () => { const r = element.getBoundingClientRect();"
            "  const now = [r.x, r.y, r.width, r.height].join();"
            "  frames = now === last ? frames + 1 : 0; last = now;"
            "  if (frames >= 3) done(); else requestAnimationFrame(check); };"
            "requestAnimationFrame(check);", element)

    def click_button(self, text):
        """Clicks the enabled button showing `text`."""
        self.session.click(self.element("button:not([disabled])", text))

    def navigate(self, title):
        """Clicks the icon of the side column with the hover text `title`."""
        self.click(f'button[title="{title}"]')

    def wait_text(self, text, timeout=15):
        """Waits until the page shows `text` somewhere."""
        self.session.wait_until("return document.body.innerText.includes(arguments[0])", text, timeout=timeout)

    def text_of(self, css):
        return self.session.execute("const e = document.querySelector(arguments[0]); return e && e.innerText", css)

    def tearDown(self):
        self.watchdog.cancel()
        if self.timed_out:
            self.fail(f"the test ran longer than {TEST_TIME_LIMIT} s and the app was stopped")
        try:
            self.session.screenshot(ARTIFACTS / f"{self.id()}.png")
        except Exception:  # a failed test may have taken the window with it
            pass


class ScreenTestCase(AppTestCase):
    """Each test starts on a freshly loaded home screen, whatever the test before it left."""

    def setUp(self):
        super().setUp()
        self.session.open("/")

    def open_library(self, title):
        """Opens the library titled `title` from the list, up to its title screen."""
        self.navigate("ライブラリ")
        self.click(".MuiCardActionArea-root h6", title)
        self.element("button", "先頭から順にすべて (1)")

    def kinds(self):
        """What each cell of the sentence shows: blank, space, correct or wrong."""
        return self.session.execute(
            "return [...document.querySelectorAll('[data-testid=\"sentence\"] span')].map((s) => s.dataset.kind)")
