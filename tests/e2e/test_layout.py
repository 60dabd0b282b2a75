"""How the screens hold together in the real window, at the window's own 1000 pixels and wider, with
empty and full study logs: every figure, caption and button label on one line, every date of a
chart labelled, the result list as wide as its column; and in a window of 640 x 480, every screen
reachable from its top to its last control. Each state is kept as a screenshot."""
import time
import unittest

from harness import ScreenTestCase

DAY_MS = 24 * 60 * 60 * 1000
WIDTHS = (1000, 1600)

# The elements (by CSS) of which none may wrap: inside its padding and border, each must be one
# line of its own line height.
WRAPPED = """
    return [...document.querySelectorAll(arguments[0])].filter((e) => {
      const style = getComputedStyle(e);
      const frame = ['paddingTop', 'paddingBottom', 'borderTopWidth', 'borderBottomWidth']
        .reduce((sum, side) => sum + parseFloat(style[side]), 0);
      return e.getBoundingClientRect().height - frame > parseFloat(style.lineHeight) * 1.5;
    }).map((e) => e.innerText);"""

# Each chart's date labels, as shown: the lines of every label, and whether any two labels or a
# label and the chart's edge overlap.
DATE_LABELS = """
    return [...document.querySelectorAll('.MuiChartsAxis-directionX')].map((axis) => axis.closest('svg')).map((chart) => {
      const area = chart.getBoundingClientRect();
      const labels = [...chart.querySelectorAll('.MuiChartsAxis-directionX .MuiChartsAxis-tickLabel')];
      const boxes = labels.map((l) => l.getBoundingClientRect());
      const inside = boxes.every((b) => b.left >= area.left && b.right <= area.right && b.bottom <= area.bottom);
      const apart = boxes.every((b, i) => i === 0 || boxes[i - 1].right <= b.left);
      const texts = labels.map((l) => [...l.querySelectorAll('tspan')].map((t) => t.textContent).join(' '));
      return {texts, inside, apart};
    });"""

# Each chart's count ticks, and whether every one lies inside the chart.
COUNT_TICKS = """
    return [...document.querySelectorAll('.MuiChartsAxis-directionX')].map((axis) => axis.closest('svg')).map((chart) => {
      const area = chart.getBoundingClientRect();
      const labels = [...chart.querySelectorAll('.MuiChartsAxis-directionY .MuiChartsAxis-tickLabel')];
      return {texts: labels.map((l) => l.textContent),
              inside: labels.every((l) => l.getBoundingClientRect().left >= area.left)};
    });"""


def yaml_library(title, sentences, description=None):
    lines = [f"title: {title}", f"description: {description or title + 'の説明'}", "sentence_infos:"]
    for i, text in enumerate(sentences):
        lines += [f"- id: s{i:02d}", f"  text: '{text}'", f"  translation: 訳{i}"]
    return "\n".join(lines) + "\n"


class LayoutTestCase(ScreenTestCase):
    app_env = {"TZ": "Asia/Tokyo"}

    def tearDown(self):
        self.resize(1000)
        super().tearDown()

    def resize(self, width, height=800):
        self.session.command("POST", "/window/rect", {"width": width, "height": height})
        self.session.wait_until("return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]",
                                width, height)

    def assert_one_line(self, css):
        self.assertEqual(self.session.execute(WRAPPED, css), [], f"wrapped: {css}")

    def record(self, library, sentence_id, hints=0, audios=0, days_ago=0, duration_ms=60_000):
        outcome, value = self.session.invoke("insert_study_log", {"req": {
            "file_path": str(library), "sentence_id": sentence_id, "hint_count": hints, "audio_count": audios,
            "duration_ms": duration_ms, "created_at": int(time.time() * 1000) - days_ago * DAY_MS}})
        self.assertEqual(outcome, "reply", value)

    def wait_charts(self, count):
        self.session.wait_until(
            "return document.querySelectorAll('.MuiChartsAxis-directionX').length === arguments[0]", count)
        time.sleep(1.5)  # the bars' animation

    def open_title(self, title):
        self.navigate("ライブラリ")
        self.click(".MuiCardActionArea-root h6", title)
        self.element("button", "先頭から順にすべて (1)")
        self.wait_charts(1)

    def type_through(self, texts):
        """Types each sentence of the started exercise and goes on, up to the result screen."""
        for text in texts:
            self.element('[data-testid="sentence"]')
            self.session.press(*text)
            self.element("button", "次に進む (Enter)")
            self.session.press("\ue007")
        self.wait_text("おつかれさまでした！")
        time.sleep(2.5)  # the counters and the donut

    def assert_charts_hold_together(self, dates):
        for chart in self.session.execute(DATE_LABELS):
            self.assertEqual(len(chart["texts"]), dates)
            self.assertEqual(chart["texts"][-2:], ["昨日", "今日"])
            self.assertTrue(chart["inside"] and chart["apart"], chart)
        for axis in self.session.execute(COUNT_TICKS):
            self.assertTrue(all(t.isdigit() for t in axis["texts"]) and axis["texts"][0] == "0", axis)
            self.assertTrue(axis["inside"], axis)


class LibraryListLayoutTest(LayoutTestCase):
    @classmethod
    def prepare_home(cls, home):
        cls.folder = home / "velmarox"
        cls.folder.mkdir()

    def fill(self, count):
        for old in self.folder.glob("*.yaml"):
            old.unlink()
        for n in range(count):
            sentences = [f"Sentence {i}." for i in range(10)]
            (self.folder / f"library-{n:03d}.velmarox.yaml").write_text(yaml_library(f"ライブラリ {n + 1}", sentences))

    def test_cards_keep_each_figure_on_one_line_at_every_width(self):
        self.fill(1)
        library = self.folder / "library-000.velmarox.yaml"
        for i, (hints, audios) in enumerate([(0, 0), (0, 0), (0, 0), (1, 0), (0, 1)]):
            self.record(library, f"s{i:02d}", hints, audios)
        for count in (1, 10, 100):
            self.fill(count)
            for width in WIDTHS:
                with self.subTest(libraries=count, width=width):
                    self.resize(width)
                    self.session.open("/local_library")
                    self.session.wait_until(
                        "return document.querySelector('[data-testid=\"card-figures\"]')")
                    if count == 1:
                        self.assertEqual(self.text_of('[data-testid="card-figures"]').strip().split("\n"),
                                         ["全文章数: 10", "学習済み: 30%", "学習中: 20%"])
                    self.assert_one_line('[data-testid="card-figures"] > *')
                    self.assert_one_line(".MuiCardActionArea-root h6")
                    self.snap(f"library-list-{count}-{width}")


SHORT = ["Hi.", "Two  spaces.", "Go."]
LONG = ["The quick brown fox jumps over the lazy dog while the farmer watches from the old wooden fence.",
        "Every morning she walks along the river to the station, buys a newspaper and catches the early train."]


class TitleAndResultLayoutTest(LayoutTestCase):
    @classmethod
    def prepare_home(cls, home):
        folder = home / "velmarox"
        folder.mkdir()
        cls.short = folder / "short.velmarox.yaml"
        cls.short.write_text(yaml_library("短い文", SHORT))
        (folder / "long.velmarox.yaml").write_text(yaml_library("長い文", LONG))
        cls.fresh = folder / "fresh.velmarox.yaml"
        cls.fresh.write_text(yaml_library("はじめて", [f"Sentence {i}." for i in range(13)]))


    def test_title_buttons_and_chart_hold_together_never_studied_and_studied(self):
        for state in ("never-studied", "studied"):
            with self.subTest(state=state):
                if state == "studied":
                    for days_ago, sentence_id, hints in [(0, "s00", 0), (2, "s01", 1), (6, "s02", 0)]:
                        self.record(self.fresh, sentence_id, hints, days_ago=days_ago)
                    self.session.open("/")
                self.open_title("はじめて")
                self.assertIsNone(self.session.execute(
                    "return [...document.querySelectorAll('text')].find((t) => t.textContent.includes('No data')) || null"))
                self.assert_one_line(".MuiButton-root")
                self.assert_charts_hold_together(8)
                self.snap(f"title-{state}")

    def test_result_list_keeps_spaces_and_takes_its_column(self):
        for name, library, texts in [("short", "短い文", SHORT), ("long", "長い文", LONG)]:
            with self.subTest(sentences=name):
                self.session.open("/")
                self.open_title(library)
                self.session.press("1")
                self.type_through(texts)
                results = self.element('[data-testid="results"]')
                if name == "short":
                    self.assertIn("Two  spaces.", self.text_of('[data-testid="results"]'))
                geometry = self.session.execute(
                    "const list = arguments[0]; const column = list.parentElement;"
                    "const rows = [...list.children].map((r) => r.getBoundingClientRect());"
                    "return {fills: column.getBoundingClientRect().right - list.getBoundingClientRect().right < 2,"
                    "  rowsClear: rows.every((r) => r.right <= list.getBoundingClientRect().left + list.clientWidth)};",
                    results)
                self.assertEqual(geometry, {"fills": True, "rowsClear": True})
                self.snap(f"result-{name}")

    def test_study_time_past_hours_fits_its_card_in_a_small_window(self):
        self.resize(640, 480)
        self.session.open("/")
        self.open_title("短い文")
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        # The page's clock moves on by ten hours while the first sentence is shown.
        self.session.execute("""
            const Real = Date, ahead = (10 * 3600 + 6 * 60 + 48) * 1000;
            window.Date = class extends Real {
              constructor(...args) { super(...(args.length ? args : [Real.now() + ahead])); }
              static now() { return Real.now() + ahead; }
            };""")
        self.wait_text("学習時間 10:06:4")
        self.type_through(SHORT)
        fit = self.session.execute(
            "const time = [...document.querySelectorAll('.MuiTypography-root')]"
            "  .find((e) => /^10:06:4\\d$/.test(e.innerText));"
            "if (!time) return null;"
            "const card = time.closest('.MuiPaper-root').getBoundingClientRect(), box = time.getBoundingClientRect();"
            "const column = time.closest('.MuiPaper-root').parentElement.getBoundingClientRect();"
            "return {inCard: box.left >= card.left && box.right <= card.right,"
            "  inColumn: card.left >= column.left && card.right <= column.right};")
        self.assertEqual(fit, {"inCard": True, "inColumn": True})
        self.assert_one_line(".MuiPaper-root .MuiTypography-root")
        self.snap("result-past-hours")
        self.session.open("/")  # the page's own clock again


class StatisticsLayoutTest(LayoutTestCase):
    @classmethod
    def prepare_home(cls, home):
        folder = home / "velmarox"
        folder.mkdir()
        cls.library = folder / "week.velmarox.yaml"
        cls.library.write_text(yaml_library("一週間", [f"Sentence {i}." for i in range(20)]))

    def assert_counters_hold_together(self):
        counters = self.session.wait_until(
            "const cards = [...document.querySelectorAll('.MuiPaper-root')]"
            "  .filter((p) => /^学習した/.test(p.innerText.trim().split('\\n').pop()));"
            "return cards.length === 3 && cards.map((c) => [c.getBoundingClientRect().height,"
            "  c.getBoundingClientRect().right <= window.innerWidth])")
        self.assertEqual(len({height for height, _ in counters}), 1, counters)
        self.assertTrue(all(inside for _, inside in counters), counters)
        self.assert_one_line(".MuiPaper-root p")

    def test_statistics_empty_and_full(self):
        for state in ("empty", "full"):
            with self.subTest(state=state):
                if state == "full":
                    for days_ago in range(7):
                        for i in range(days_ago * 2 + 1):
                            self.record(self.library, f"s{i:02d}", hints=i % 2, days_ago=days_ago,
                                        duration_ms=45_000 * (i + 1))
                    self.session.open("/")
                for width in WIDTHS:
                    self.resize(width)
                    self.navigate("成績表")
                    self.wait_charts(2)
                    time.sleep(1)  # the counters
                    self.assert_charts_hold_together(7)
                    self.assert_counters_hold_together()
                    self.snap(f"stats-{state}-{width}")
                    self.navigate("Home")

    def test_statistics_label_every_day_across_a_month_turn(self):
        # The page's clock set to just after a new year; moving within the page keeps it.
        self.session.execute("""
            const Real = Date, fixed = Real.parse('2027-01-03T12:00:00+09:00');
            window.Date = class extends Real {
              constructor(...args) { super(...(args.length ? args : [fixed])); }
              static now() { return fixed; }
            };""")
        self.navigate("成績表")
        self.wait_charts(2)
        self.assert_charts_hold_together(7)
        for chart in self.session.execute(DATE_LABELS):
            self.assertEqual(chart["texts"], ["12 月 28 日", "12 月 29 日", "12 月 30 日", "12 月 31 日", "1 日", "昨日", "今日"])
        self.snap("stats-month-turn")


# Where a screen's first element stands with the page scrolled to its top, and whether its last one,
# once the page is scrolled to its end and the element into view, ends in the window (an element
# taller than the window cannot lie in it whole) and shows uncovered in the middle of its visible part.
REACH = """
    const [first, last] = arguments;
    const page = document.scrollingElement;
    page.scrollTo(0, 0);
    const top = first.getBoundingClientRect().top;
    page.scrollTo(0, page.scrollHeight);
    const ends = (box) => (box.top >= 0 || box.height > innerHeight) && box.bottom > 0 && box.bottom <= innerHeight
      && box.left >= 0 && box.right <= innerWidth;
    if (!ends(last.getBoundingClientRect())) last.scrollIntoView({block: 'end', inline: 'nearest'});
    const box = last.getBoundingClientRect();
    const inside = ends(box);
    const hit = document.elementFromPoint((box.left + box.right) / 2,
                                          (Math.max(box.top, 0) + Math.min(box.bottom, innerHeight)) / 2);
    return {top, inside, uncovered: !!hit && (last.contains(hit) || hit.contains(last))};"""

LONG_DESCRIPTION = "毎日少しずつ聞き取りと書き取りを続けるための文章集です。" * 12


class SmallWindowLayoutTest(LayoutTestCase):
    """At 640 x 480 every screen, the centred ones too, starts at its top and scrolls to its end."""

    @classmethod
    def prepare_home(cls, home):
        folder = home / "velmarox"
        folder.mkdir()
        cls.library = folder / "small.velmarox.yaml"
        cls.library.write_text(yaml_library("小さな窓", SHORT, LONG_DESCRIPTION))

    def assert_reachable(self, screen, first, last, text_block=None):
        """Also, if `text_block` (CSS) is given, that the block of text it names keeps a readable width."""
        with self.subTest(screen=screen):
            first, last = self.element(*first), self.element(*last)
            geometry = self.session.execute(REACH, first, last)
            self.assertGreaterEqual(geometry["top"], 0, geometry)
            self.assertTrue(geometry["inside"] and geometry["uncovered"], geometry)
            if text_block:
                self.assertGreaterEqual(self.session.execute(
                    "return arguments[0].getBoundingClientRect().width", self.element(text_block)), 240, text_block)
            self.snap(f"small-{screen}")

    def test_every_screen_scrolls_from_its_top_to_its_last_control_at_640x480(self):
        self.record(self.library, "s00", hints=1)  # every choice of the title screen shows
        self.resize(640, 480)
        self.assert_reachable("home", ("img.logo",), ("img.logo",))
        self.navigate("ライブラリ")
        self.assert_reachable("library-list", ("h3", "ライブラリ一覧"), (".MuiCardActionArea-root",))
        self.open_title("小さな窓")
        self.assert_reachable("title", ("h4", "小さな窓"), ("button", "ライブラリ一覧画面に戻る"),
                              '[data-testid="description"]')
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        self.assert_reachable("dictation", ('[data-testid="feedback"]',), ("button", "ヒント(Ctrl+d)"))
        self.type_through(SHORT)
        self.assert_reachable("result", ("h4", "おつかれさまでした！"), ("button", "成績表を見る (S)"),
                              '[data-testid="results"]')
        self.session.press("s")
        self.wait_charts(2)
        self.assert_reachable("statistics", ("h3", "成績表"), ("p", "学習した時間(分)"))
        self.navigate("設定")
        self.assert_reachable("settings", ("h3", "設定"), ("button", "Save"))
        self.click_button("詳細を表示する")
        self.assert_reachable("diagnosis", ("h3", "環境の詳細"), ("button", "Back"))
        self.session.open("/error_test")
        self.assert_reachable("error", ("h3", "エラーが発生しました"), ("button", "トップ画面に戻る"))


if __name__ == "__main__":
    unittest.main()
