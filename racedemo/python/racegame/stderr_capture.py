"""Holds back what the libraries under the engine write to the standard error while the game
opens its devices (the C++ game's StderrCapture), so that a machine without a sound card gets
one line saying the game is silent instead of the sound library's complaints."""
import os
import sys
import tempfile

_SOUND_LIBRARY_STARTS = ("ALSA lib ", "AL lib: ", "[ALSOFT]")


class StderrCapture:
    def __init__(self):
        """File descriptor 2 goes to a scratch file from here on; left alone if that fails."""
        self._saved = None
        self._scratch = None
        try:
            scratch = tempfile.TemporaryFile()
        except OSError:
            return
        sys.stderr.flush()
        try:
            self._saved = os.dup(2)
            os.dup2(scratch.fileno(), 2)
        except OSError:
            if self._saved is not None:
                os.close(self._saved)
            self._saved = None
            scratch.close()
            return
        self._scratch = scratch

    def release(self):
        """Standard error is restored; what was written meanwhile is returned, once."""
        if self._scratch is None:
            return ""
        sys.stderr.flush()
        os.dup2(self._saved, 2)
        os.close(self._saved)
        self._saved = None
        self._scratch.seek(0)
        text = self._scratch.read().decode("utf-8", "replace")
        self._scratch.close()
        self._scratch = None
        return text


def without_sound_library_lines(text):
    """The lines of `text` that the sound libraries wrote (ALSA's and OpenAL's), dropped."""
    return "".join(line + "\n" for line in text.splitlines() if not line.startswith(_SOUND_LIBRARY_STARTS))
