"""A private speech-dispatcher for the end-to-end runs: the app cannot start without a speech
service, and the tests must not sound or depend on the machine's own. Its output module only
logs what it was asked to say; audio goes to libao's null driver."""
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time


class PrivateSpeechService:
    def __init__(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-speech-"))
        (self.dir / "conf" / "modules").mkdir(parents=True)
        (self.dir / "log").mkdir()
        (self.dir / "home").mkdir()
        (self.dir / "home" / ".libao").write_text("default_driver=null\n")
        (self.dir / "conf" / "speechd.conf").write_text(
            'LogLevel 3\nAudioOutputMethod "libao"\nAddModule "logger" "sd_generic" "logger.conf"\n'
            "DefaultModule logger\n")
        spoken = self.dir / "spoken.log"
        (self.dir / "conf" / "modules" / "logger.conf").write_text(
            f"GenericExecuteSynth \"printf '%s|%s\\\\n' \\\"$VOICE\\\" \\'$DATA\\' >> {spoken}\"\n"
            'AddVoice "en" "FEMALE1" "test-en-female"\nDefaultVoice "test-en-female"\n')
        self.socket = self.dir / "speechd.sock"
        env = dict(os.environ, HOME=str(self.dir / "home"))
        self.process = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--config-dir", str(self.dir / "conf"),
             "--communication-method", "unix_socket", "--socket-path", str(self.socket),
             "--pid-file", str(self.dir / "pid"), "--log-dir", str(self.dir / "log"), "--timeout", "600"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not self._answers():
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("the private speech-dispatcher did not come up")
            time.sleep(0.02)

    @property
    def address(self):
        return f"unix_socket:{self.socket}"

    def _answers(self):
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(str(self.socket))
                return True
            except OSError:
                return False

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
