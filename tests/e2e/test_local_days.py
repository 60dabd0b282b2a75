"""A sentence finished now is counted on today's date, in the time zone of the machine: the "今日"
bar of the statistics and of the title screen's progress chart hold it."""
import datetime
import re
import sqlite3
import time
import unittest
from contextlib import closing
from zoneinfo import ZoneInfo

from harness import ScreenTestCase
from libraries import config_folder, library_folder

FEEDBACK_DONE = "よくできました！エンターキーを押して次の文章に進みましょう"
GREEN = "rgb(0, 128, 0)"

# The bars drawn in the chart captioned arguments[0] (index in the chart's bar list and fill), and
# its date labels.
CHART = """
    const caption = [...document.querySelectorAll('p')].find((p) => p.textContent.trim() === arguments[0]);
    const chart = caption && caption.parentElement;
    const bars = chart ? [...chart.querySelectorAll('rect.MuiBarElement-root')] : [];
    const drawn = bars.map((b, i) => [i, getComputedStyle(b).fill, b.getBoundingClientRect().height > 0])
      .filter(([, , shown]) => shown).map(([i, fill]) => [i, fill]);
    return drawn.length && {drawn, labels: [...chart.querySelectorAll(
      '.MuiChartsAxis-directionX .MuiChartsAxis-tickLabel')].map((t) => t.textContent)};"""


def local_date(zone):
    return datetime.datetime.now(ZoneInfo(zone)).date()


# Besides the zones named, one whose date differs from the +09:00 date at the hour the tests run,
# so that counting days at +09:00 cannot pass by the luck of the hour.
OTHER_DAY = next(zone for zone in ("Etc/GMT+12", "Pacific/Kiritimati")
                 if local_date(zone) != local_date("Asia/Tokyo"))


class TodayBars:
    def test_a_sentence_finished_now_is_in_todays_bars(self):
        self.navigate("ライブラリ")
        self.click(".MuiCardActionArea-root h6", "はじめの一歩")
        self.element("button", "先頭から順にすべて (1)")
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        self.session.press(*"I see it.")
        self.wait_text(FEEDBACK_DONE)
        deadline = time.monotonic() + 10
        while self.logged_rows() == 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.logged_rows(), 1)

        self.navigate("成績表")
        stats = self.session.wait_until(CHART, "直近の学習数")
        self.assertEqual(stats["labels"][-1], "今日")
        self.assertEqual(stats["drawn"], [[6, GREEN]])  # the completed part of the last of seven dates

        # A fresh page: the title screen's figures from before the sentence are not reused.
        self.session.open("/")
        self.navigate("ライブラリ")
        self.click(".MuiCardActionArea-root h6", "はじめの一歩")
        title = self.session.wait_until(CHART, "進捗")
        self.assertEqual(title, {"drawn": [[0, GREEN]], "labels": ["今日"]})

    def logged_rows(self):
        database = config_folder(self.home) / "database.db"
        if not database.exists():
            return 0
        with closing(sqlite3.connect(f"file:{database}?mode=ro", uri=True)) as db:
            return db.execute("select count(*) from study_logs").fetchone()[0]


for zone in ("America/Los_Angeles", "Asia/Tokyo", OTHER_DAY):
    name = "TodayBars_" + re.sub(r"\W", "_", zone)
    globals()[name] = type(name, (TodayBars, ScreenTestCase), {
        "app_env": {"TZ": zone},
        "prepare_home": classmethod(lambda cls, home: library_folder(home)),
    })

if __name__ == "__main__":
    unittest.main()
