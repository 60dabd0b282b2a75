"""Library folders for the end-to-end tests: the YAML fixtures of tests/fixtures/e2e and a zip
library made on the spot, whose clip is a short tone in WAV data (the player tells the format
from the data, whatever the entry's name)."""
import io
import math
import shutil
import struct
import wave
import zipfile

from webdriver import ROOT

FIXTURES = ROOT / "tests" / "fixtures" / "e2e"
ZIP_NAME = "listening.velmarox.zip"
ZIP_LIBRARY = """title: リスニング
description: 音声つきの文
sentence_infos:
- id: ls-01
  text: Listen.
  translation: 聞いて。
  audio_path: ls-01.mp3
"""


def tone(seconds=0.5, rate=22050, hertz=440):
    """A mono 16-bit sine tone as WAV bytes."""
    frames = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * hertz * i / rate)))
                      for i in range(int(seconds * rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    return out.getvalue()


def library_folder(home):
    """Fills HOME/velmarox, the default library folder, with every fixture library; gives its path."""
    folder = home / "velmarox"
    folder.mkdir()
    for fixture in FIXTURES.glob("*.velmarox.yaml"):
        shutil.copy(fixture, folder / fixture.name)
    with zipfile.ZipFile(folder / ZIP_NAME, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("velmarox.yaml", ZIP_LIBRARY)
        archive.writestr("ls-01.mp3", tone())
    return folder


def config_folder(home):
    return home / ".config" / "net.velmarox.app"
