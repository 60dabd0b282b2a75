"""What the app asked the run's private speech service to say. run.sh runs the tests beside that
service (tests/support/with_speech_service.sh), whose output module logs "voice|language|text"
lines, and an "end" line after each utterance, to the file named by VELMAROX_TEST_SPOKEN_LOG."""
import os
import pathlib


def spoken():
    """The lines logged so far, "end" lines left out."""
    log = pathlib.Path(os.environ["VELMAROX_TEST_SPOKEN_LOG"])
    return [line for line in log.read_text().splitlines() if line != "end"]
