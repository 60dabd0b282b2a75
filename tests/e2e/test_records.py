"""What the learner did is what gets stored and shown: a library of a folder saved in the settings
records its sentences, a refused record is shown to the learner, clicked buttons leave Enter and
Space to the typing, and the result screen's donut includes the exercise just finished."""
import sqlite3
import time
import unittest
from contextlib import closing

from harness import ScreenTestCase
from libraries import config_folder, library_folder
from webdriver import BACKSPACE, ENTER

FEEDBACK_DONE = "よくできました！エンターキーを押して次の文章に進みましょう"
UNRECORDED = "この文章の学習記録を保存できませんでした"


def one_sentence_library(folder, name, title, sentence_id, text):
    folder.mkdir(exist_ok=True)
    (folder / name).write_text(
        f"title: {title}\ndescription: ''\nsentence_infos:\n- id: {sentence_id}\n  text: {text}\n  translation: 訳\n",
        encoding="utf-8")


class RecordTest(ScreenTestCase):
    app_env = {"TZ": "Asia/Tokyo"}

    @classmethod
    def prepare_home(cls, home):
        cls.library = library_folder(home)
        one_sentence_library(cls.library, "quick.velmarox.yaml", "すぐ", "q-1", "Yes.")
        cls.other = home / "other libraries"
        one_sentence_library(cls.other, "one.velmarox.yaml", "ひとこと", "o-1", "Ok.")

    def setUp(self):
        super().setUp()
        # Every test starts with the default folder saved and an empty page cache.
        self.save_folder_behind_the_page(self.library)
        self.session.open("/")

    def save_folder_behind_the_page(self, folder):
        outcome = self.session.invoke("save_config", {"req": {"config": {"library_root_path": str(folder)}}})
        self.assertEqual(outcome[0], "reply")

    def rows(self, sentence_id):
        database = config_folder(self.home) / "database.db"
        with closing(sqlite3.connect(f"file:{database}?mode=ro", uri=True)) as db:
            return db.execute("select file_path, hint_count, audio_count from study_logs where sentence_id = ?"
                              " order by id", (sentence_id,)).fetchall()

    def stored_rows(self, sentence_id):
        """The rows of `sentence_id`, once the core has stored one (the page does not wait for it)."""
        deadline = time.monotonic() + 10
        while not self.rows(sentence_id) and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.rows(sentence_id)

    def finish(self, text):
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        self.session.press(*text)
        self.element('[data-testid="feedback"]', FEEDBACK_DONE)

    def test_a_sentence_of_a_newly_saved_folder_is_stored_and_a_refused_one_is_shown(self):
        self.navigate("ライブラリ")
        self.element(".MuiCardActionArea-root h6", "はじめの一歩")  # the list of the first folder is loaded
        self.navigate("設定")
        field = self.element('input[aria-label="ライブラリディレクトリ"]')
        self.session.wait_until("return document.querySelector('input[aria-label=\"ライブラリディレクトリ\"]').value")
        self.session.click(field)
        self.session.press("a", ctrl=True)
        self.session.press(BACKSPACE, *str(self.other))
        self.click_button("Save")
        self.session.wait_until(
            "return [...document.querySelectorAll('button')].find((b) => b.textContent === 'Save').disabled")

        self.open_library("ひとこと")
        self.finish("Ok.")
        self.assertEqual(self.stored_rows("o-1"), [("one.velmarox.yaml", 0, 0)])
        self.assertIsNone(self.session.execute("return document.querySelector('[data-testid=\"unrecorded\"]')"))

        # The core's folder changes while the page still lists the other folder's libraries.
        self.save_folder_behind_the_page(self.library)
        self.open_library("ひとこと")
        self.finish("Ok.")
        notice = self.element('[data-testid="unrecorded"]')
        self.assertEqual(self.session.execute("return arguments[0].innerText", notice).strip().split("\n"),
                         [UNRECORDED, "file_path must be the absolute path in library path"])
        self.assertEqual(len(self.rows("o-1")), 1)
        self.snap("dictation-unrecorded")

    def test_clicked_hint_and_replay_buttons_leave_enter_and_space_to_the_typing(self):
        self.open_library("はじめの一歩")
        self.session.press("1")
        self.element('[data-testid="sentence"]')
        self.click_button("ヒント(Ctrl+d)")  # "I"
        self.session.press(ENTER)
        self.assertEqual(self.kinds()[:3], ["correct", "space", "blank"])
        self.click_button("もう一度聞く(Ctrl+s)")
        self.session.press(ENTER, " ")
        self.assertEqual(self.kinds()[:3], ["correct", "correct", "blank"])
        self.session.press(*"see it.")
        self.element('[data-testid="feedback"]', FEEDBACK_DONE)
        self.assertEqual(self.stored_rows("fs-01"), [("first-steps.velmarox.yaml", 1, 1)])
        self.snap("dictation-after-buttons")

    def test_a_one_sentence_library_finished_at_once_shows_a_full_donut(self):
        # Finished within the two seconds in which the title screen's summary would be reused.
        self.open_library("すぐ")
        self.finish("Yes.")
        self.session.press(ENTER)
        ratio = self.session.wait_until(
            "const t = document.querySelector('text[font-size=\"35\"]'); return t && t.textContent")
        self.assertEqual(ratio, "100")
        self.snap("result-full-donut")


if __name__ == "__main__":
    unittest.main()
