"""The sample game in Python prints the C++ game's world digest on every cycle."""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]
GAME_PY = ROOT / "racedemo" / "python" / "racedemo.py"
GAME_CPP = os.environ.get("KVX_RACEDEMO")
DATA = os.environ.get("KVX_RACEDEMO_DATA")
# The C++ game links its own sanitizer runtime in the sanitized build: no preload for it.
CPP_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


@pytest.mark.skipif(not GAME_CPP or not DATA, reason="needs the C++ racedemo and its data (run from ctest)")
@pytest.mark.parametrize("seed", ["7", "1234"])
def test_both_games_give_the_same_digest_on_every_cycle(tmp_path, seed):
    recording = tmp_path / "keys.txt"
    # The built-in driver makes a drive with turns, speed changes and collisions to replay.
    subprocess.run([GAME_CPP, "--headless", "--autopilot", "--seed", seed, "--frames", "2000",
                    "--record", str(recording)], check=True, capture_output=True, env=CPP_ENV)
    common = ["--headless", "--seed", seed, "--replay", str(recording), "--digest", "--data", DATA]
    cpp = subprocess.run([GAME_CPP] + common, check=True, capture_output=True, text=True,
                         env=CPP_ENV).stdout.splitlines()
    py = subprocess.run([sys.executable, str(GAME_PY)] + common, check=True, capture_output=True,
                        text=True).stdout.splitlines()
    assert len(cpp) == 2000
    for c, p in zip(cpp, py):
        assert p == c, "the games part here"
    assert len(py) == len(cpp)


def test_a_wrong_command_line_is_refused():
    r = subprocess.run([sys.executable, str(GAME_PY), "--frames", "x"], capture_output=True, text=True)
    assert r.returncode == 2 and "--frames needs a whole number" in r.stderr


def test_the_readme_example_runs():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index("```python\n", readme.index("## The sample game and your own game in Python"))
    code = readme[start + len("```python\n"):readme.index("```", start + 10)]
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "ran 3 cycles\n"
