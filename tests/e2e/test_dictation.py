"""A study session in the real window: a YAML library typed through to the result and statistics
screens, with the record checked in the database and what was read aloud in the private speech
service's log; and a zip library whose clip reaches the sound output (SDL's disk driver writes
what would be heard into a file)."""
import sqlite3
import time
import unittest
from contextlib import closing

from harness import ScreenTestCase
from libraries import config_folder, library_folder
from speech import spoken
from webdriver import BACKSPACE, ENTER

FEEDBACK_NORMAL = "よく聞き取って、入力してみましょう"
FEEDBACK_DONE = "よくできました！エンターキーを押して次の文章に進みましょう"
FEEDBACK_WRONG = "バックスペースキーを押して、入力した文字を削除してください"


class DictationTest(ScreenTestCase):
    # Local dates are +09:00 dates here, so "today" on the statistics is the day of the record
    # whatever the hour the tests run at.
    app_env = {"TZ": "Asia/Tokyo", "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIODELAY": "5"}

    @classmethod
    def prepare_home(cls, home):
        cls.library = library_folder(home)
        cls.audio_out = home / "audio-out.raw"
        cls.app_env = dict(cls.app_env, SDL_DISKAUDIOFILE=str(cls.audio_out))

    def feedback(self):
        return self.text_of('[data-testid="feedback"]')

    def spoken_since(self, start, count):
        """The texts read aloud since line `start` of the speech log, once there are `count` (or after 10 s)."""
        deadline = time.monotonic() + 10
        while True:
            texts = [line.split("|", 2)[2] for line in spoken()[start:]]
            if len(texts) >= count or time.monotonic() > deadline:
                return texts
            time.sleep(0.1)

    def logged_rows(self):
        database = config_folder(self.home) / "database.db"
        with closing(sqlite3.connect(f"file:{database}?mode=ro", uri=True)) as db:
            return db.execute("select file_path, sentence_id, hint_count, audio_count, duration_ms"
                              " from study_logs order by id").fetchall()

    def test_typing_a_sentence_records_it_and_the_result_and_statistics_show_it(self):
        self.open_library("はじめの一歩")
        self.assertEqual(self.session.execute("return location.pathname + location.search"),
                         "/dictation?path=" + str(self.library / "first-steps.velmarox.yaml")
                         .replace("/", "%2F"))
        self.element("button", "未学習の文章から 2 回 (2)")
        self.snap("title")

        spoken_before = len(spoken())
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        self.assertEqual(self.kinds(), ["blank", "space", "blank", "blank", "blank", "space", "blank", "blank",
                                        "blank"])  # I see it.
        self.assertEqual(self.feedback(), FEEDBACK_NORMAL)
        self.assertEqual(self.text_of('[data-testid="translation"]'), "")  # laid out, not visible

        self.session.press("I", " ", "x")
        self.assertEqual(self.kinds()[:3], ["correct", "correct", "wrong"])
        self.assertEqual(self.session.execute(  # each kind has its colour: green, orange, grey
            "return [...document.querySelectorAll('[data-testid=\"sentence\"] span')].slice(0, 4)"
            ".map((s) => getComputedStyle(s).color)"),
            ["rgb(0, 128, 0)", "rgb(0, 128, 0)", "rgb(255, 165, 0)", "rgb(128, 128, 128)"])
        self.assertEqual(self.feedback(), FEEDBACK_WRONG)
        self.snap("dictation-wrong")
        self.session.press("s")  # blocked while the input is off track
        self.assertEqual(self.kinds()[:4], ["correct", "correct", "wrong", "blank"])
        self.session.press(BACKSPACE)
        self.assertEqual(self.kinds()[:3], ["correct", "correct", "blank"])
        self.assertEqual(self.feedback(), FEEDBACK_NORMAL)

        self.session.press("s", "e")
        self.session.press("d", ctrl=True)  # hint: the second "e"
        self.assertEqual(self.kinds()[:5], ["correct"] * 5)
        self.session.press("s", ctrl=True)  # replay
        time.sleep(0.3)  # a few study-timer ticks, so the recorded duration cannot be 0
        self.session.press(" ", "i", "t", ".")
        self.session.wait_until("return document.querySelector('[data-testid=\"feedback\"]').innerText === arguments[0]",
                                FEEDBACK_DONE)
        self.assertEqual(self.kinds(), ["correct"] * 9)
        self.assertEqual(self.text_of('[data-testid="translation"]'), "それが見えます。")
        self.element("button", "次に進む (Enter)")
        self.assertIn("進捗 1/2", self.session.execute("return document.body.innerText"))
        self.snap("dictation")

        deadline = time.monotonic() + 10
        while not self.logged_rows() and time.monotonic() < deadline:
            time.sleep(0.1)
        rows = self.logged_rows()
        self.assertEqual([row[:4] for row in rows], [("first-steps.velmarox.yaml", "fs-01", 1, 1)])
        self.assertGreater(rows[0][4], 0)

        self.session.press(ENTER)
        self.session.wait_until("return document.body.innerText.includes('進捗 2/2')")
        self.assertEqual(self.kinds(), ["blank", "blank", "space", "blank", "blank", "blank", "blank"])  # Go now.
        self.session.press("G")
        self.click_button("やめる")
        # Read aloud at the start, for the replay, at completion, then on going on.
        self.assertEqual(self.spoken_since(spoken_before, 4), ["I see it.", "I see it.", "I see it.", "Go now."])

        self.wait_text("おつかれさまでした！")
        strips = self.session.wait_until(
            "const strips = document.querySelectorAll('[data-testid=\"result-strip\"]');"
            "return strips.length && [...strips].map((s) => getComputedStyle(s).backgroundColor)")
        self.assertEqual(strips, ["rgb(255, 165, 0)"])  # orange: a hint and a replay were taken
        self.assertIn("I see it.", self.text_of('[data-testid="results"]'))
        self.assertEqual(len(self.logged_rows()), 1)  # the sentence given up is not recorded
        time.sleep(2)  # let the counters and the donut finish before the screenshot
        self.snap("result")

        self.session.press("s")
        self.wait_text("成績表")
        # The counters count up to their targets.
        self.session.wait_until(
            "return [...document.querySelectorAll('.MuiPaper-root')].map((p) => p.innerText.trim())"
            "  .filter((t) => /^1\\n学習した(回数|日数)$/.test(t)).length === 2")
        # Attempts per day, oldest on the left: only today's bar has a part, and it is orange.
        chart = self.session.wait_until("""
            const paper = [...document.querySelectorAll('.MuiPaper-root')].find((p) => p.innerText.includes('直近の学習数'));
            const bars = paper ? [...paper.querySelectorAll('rect.MuiBarElement-root')] : [];
            const drawn = bars.map((b, i) => [i, getComputedStyle(b).fill, b.getBoundingClientRect().height > 0])
              .filter(([, , shown]) => shown);
            return drawn.length && {drawn: drawn.map(([i, fill]) => [i, fill]), bars: bars.length,
              labels: [...paper.querySelectorAll('.MuiChartsAxis-directionX .MuiChartsAxis-tickLabel')].map((t) => t.textContent)};""")
        self.assertEqual(chart["bars"], 14)  # seven days, two stacked parts each
        self.assertEqual(chart["drawn"], [[13, "rgb(255, 165, 0)"]])
        self.assertEqual(chart["labels"][-1], "今日")
        time.sleep(2)  # let the charts' animations end before the screenshot
        self.snap("stats")

    def test_a_zip_library_sounds_its_clip(self):
        self.open_library("リスニング")
        spoken_before = len(spoken())
        self.session.press("1")  # starting sounds the first sentence: its clip
        self.element('[data-testid="sentence"]')
        deadline = time.monotonic() + 15
        while not self.sound_came_out():
            if time.monotonic() > deadline:
                self.fail("no sample of the clip reached the sound output")
            time.sleep(0.1)
        self.assertEqual(spoken()[spoken_before:], [])  # played, not read aloud
        self.snap("dictation-zip")

    def sound_came_out(self):
        """Silence is written as zero bytes whatever the sample format; the tone is not."""
        return self.audio_out.exists() and self.audio_out.read_bytes().strip(b"\0") != b""


if __name__ == "__main__":
    unittest.main()
