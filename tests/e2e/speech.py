"""What the app asked the run's private speech service to say: tests/support/private_speechd.sh,
started by run.sh, which logs "voice|language|text" (and "end") beside its socket."""
import os
import pathlib


def spoken():
    """The lines logged so far, "end" lines left out."""
    socket = pathlib.Path(os.environ["SPEECHD_ADDRESS"].removeprefix("unix_socket:"))
    return [line for line in (socket.parent / "spoken.log").read_text().splitlines() if line != "end"]
