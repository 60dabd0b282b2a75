"""The library list, settings, diagnosis and error screens in the real window."""
import json
import unittest

from harness import ScreenTestCase
from libraries import ZIP_NAME, config_folder, library_folder
from webdriver import BACKSPACE

VERSION = "0.38.0"


class LibraryAndDiagnosisScreensTest(ScreenTestCase):
    @classmethod
    def prepare_home(cls, home):
        cls.library = library_folder(home)

    def test_library_list_shows_a_card_per_library_and_the_broken_file_as_a_warning(self):
        self.navigate("ライブラリ")
        self.wait_text("ライブラリ一覧")
        self.element("button", "ディレクトリを開く")
        cards = self.session.wait_until(
            "const cards = [...document.querySelectorAll('.MuiCardActionArea-root')].map((c) => c.innerText);"
            "return cards.length === 3 && cards", timeout=15)
        expected = [("はじめの一歩", "first-steps.velmarox.yaml", 2), ("あいさつ", "greetings.velmarox.yaml", 3),
                    ("リスニング", ZIP_NAME, 1)]
        for card, (title, name, total) in zip(cards, expected):
            with self.subTest(card=name):
                lines = card.split("\n")
                self.assertEqual(lines[0], title)
                self.assertEqual(lines[1], str(self.library / name))
                self.assertIn(f"全文章数: {total}", card)
                self.assertIn("学習済み: 0%", card)
                self.assertIn("学習中: 0%", card)
        broken = str(self.library / "broken.velmarox.yaml")
        body = self.session.execute("return document.body.innerText")
        self.assertIn(broken + "\n" + f'warning Some("{broken}"): Yaml(', body)
        self.snap("library-list")

    def open_diagnosis(self):
        self.navigate("設定")
        self.click_button("詳細を表示する")
        self.wait_text("環境の詳細")

    def test_diagnosis_screen_and_footer_show_the_version(self):
        self.open_diagnosis()
        version = self.session.wait_until(
            "const row = [...document.querySelectorAll('tr')].find((r) => r.innerText.trim() === 'Version');"
            "return row && row.querySelector('input').value")
        self.assertEqual(version, VERSION)
        self.assertEqual(self.text_of('[data-testid="version-footer"]'), "v" + VERSION)
        self.snap("diagnosis")

    def test_error_test_page_shows_the_command_error_and_its_button_returns_home(self):
        self.open_diagnosis()
        self.session.click(self.session.wait_until(
            "const row = [...document.querySelectorAll('tr')].find((r) => r.innerText.includes('レンダリング中のエラー'));"
            "return row && row.querySelector('button')"))
        self.wait_text("エラーが発生しました")
        self.assertEqual(self.session.execute("return location.pathname"), "/error_test")
        self.assertEqual(self.text_of("h2"), "エラー名: Generic")
        # The fixed library of return_error is not in this HOME.
        self.assertTrue(self.text_of('[data-testid="error-message"]').startswith("Failed to get library: "))
        self.assertEqual(self.text_of('[data-testid="error-stack"]'), "")
        self.assertIsNone(self.session.execute("return document.querySelector('button[title=\"Home\"]')"))
        self.assertEqual(self.text_of('[data-testid="version-footer"]'), "v" + VERSION)
        self.snap("error-page")

        self.click_button("トップ画面に戻る")
        self.element('img.logo[alt="logo"]')
        self.element('button[title="Home"]')
        self.assertEqual(self.session.execute("return location.pathname"), "/")
        self.snap("home")


class SettingsScreenTest(ScreenTestCase):
    def save_enabled(self):
        return self.session.execute(
            "return ![...document.querySelectorAll('button')].find((b) => b.textContent === 'Save').disabled")

    def test_a_new_library_folder_is_saved_into_config_json_and_shown_again_after_a_reload(self):
        self.navigate("設定")
        field = self.element('input[aria-label="ライブラリディレクトリ"]')
        self.session.wait_until("return document.querySelector('input[aria-label=\"ライブラリディレクトリ\"]').value")
        self.assertEqual(self.session.execute("return arguments[0].value", field), str(self.home / "velmarox"))
        self.assertFalse(self.save_enabled())
        self.snap("settings")

        new_folder = str(self.home / "other libraries")
        self.session.click(field)
        self.session.press("a", ctrl=True)
        self.session.press(BACKSPACE, *new_folder)
        self.assertEqual(self.session.execute("return arguments[0].value", field), new_folder)
        self.assertTrue(self.save_enabled())
        self.click_button("Save")
        self.session.wait_until(
            "return [...document.querySelectorAll('button')].find((b) => b.textContent === 'Save').disabled")

        saved = json.loads((config_folder(self.home) / "config.json").read_text())
        self.assertEqual(saved, {"library_root_path": new_folder, "voice_id": None})

        self.session.open("/config")
        self.session.wait_until(
            "return document.querySelector('input[aria-label=\"ライブラリディレクトリ\"]')?.value === arguments[0]",
            new_folder)
        self.assertFalse(self.save_enabled())


if __name__ == "__main__":
    unittest.main()
