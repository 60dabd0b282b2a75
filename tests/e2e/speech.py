"""The private speech service of the end-to-end tests: the one the C++ tests use (a
speech-dispatcher whose output module logs "voice|language|text" instead of sounding), kept
running by build/tests/velmarox-test-speech-service. The app cannot start without a speech
service, so every app of the run talks to this one through SPEECHD_ADDRESS."""
import atexit
import subprocess

from webdriver import ROOT

PROGRAM = ROOT / "build" / "tests" / "velmarox-test-speech-service"


class SpeechService:
    def __init__(self):
        self.process = subprocess.Popen([str(PROGRAM)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError(f"{PROGRAM} did not start the speech service")

    def spoken(self):
        """The lines written so far, "end" lines left out: voice|language|text."""
        self.process.stdin.write("spoken\n")
        self.process.stdin.flush()
        lines = []
        while (line := self.process.stdout.readline().rstrip("\n")) != ".":
            if line != "end":
                lines.append(line)
        return lines

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()  # the program stops the service at the end of its input
            self.process.wait(timeout=10)


_service = None


def speech_service():
    """The run's one service, started on first use."""
    global _service
    if _service is None or _service.process.poll() is not None:
        _service = SpeechService()
        atexit.register(_service.stop)
    return _service
