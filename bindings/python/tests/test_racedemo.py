"""The sample game in Python prints the C++ game's world digest on every cycle, reads and
writes its recordings, refuses what it refuses and plays it over the network."""
import os
import pathlib
import signal
import socket
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]
GAME_PY = ROOT / "racedemo" / "python" / "racedemo.py"
GAME_CPP = os.environ.get("KVX_RACEDEMO")
DATA = os.environ.get("KVX_RACEDEMO_DATA")
# The C++ game links its own sanitizer runtime in the sanitized build: no preload for it.
CPP_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
LEGEND = "keys: Escape Up Down Left Right Shift Space A Z"
needs_cpp = pytest.mark.skipif(not GAME_CPP or not DATA, reason="needs the C++ racedemo and its data (run from ctest)")

sys.path.insert(0, str(GAME_PY.parent))
from racegame.control_keys import ControlKeys  # noqa: E402
from racegame.cycle_pacer import CyclePacer  # noqa: E402
from racegame.peer_message import HOST, PeerMessage  # noqa: E402


def cpp(*args, check=True):
    return subprocess.run([GAME_CPP, *args], check=check, capture_output=True, text=True, env=CPP_ENV, timeout=300)


def py(*args, check=True):
    return subprocess.run([sys.executable, str(GAME_PY), *args, "--data", DATA], check=check, capture_output=True,
                          text=True, timeout=300)


def digests(result):
    return result.stdout.splitlines()


def assert_same_digests(expected, got, cycles):
    assert len(expected) == cycles
    for c, p in zip(expected, got):
        assert p == c, "the games part here"
    assert len(got) == len(expected)


def replay_in_both(recording, cycles):
    # The digest is the world's; the trace adds where the camera is, which it does not see.
    common = ["--headless", "--replay", str(recording), "--digest", "--trace"]
    assert_same_digests(digests(cpp(*common)), digests(py(*common)), 2 * cycles + 75)


@needs_cpp
@pytest.mark.parametrize("seed", ["7", "1234"])
def test_both_games_give_the_same_digest_on_every_cycle(tmp_path, seed):
    recording = tmp_path / "keys.txt"
    # The built-in driver makes a drive with turns, speed changes and collisions to replay.
    cpp("--headless", "--autopilot", "--seed", seed, "--frames", "2000", "--record", str(recording))
    replay_in_both(recording, 2000)


def _key_line(up=False, left=False, shift=False, a=False, z=False):
    # Escape Up Down Left Right Shift Space A Z
    return "".join("1" if k else "0" for k in (False, up, False, left, False, shift, False, a, z))


@needs_cpp
def test_a_drive_against_the_world_sides_with_the_camera_tilted_gives_the_same_digests(tmp_path):
    # Full speed north from the middle to the northern side, pushing against it, then round
    # to the south and along the southern side; A held long enough to reach the tilt's
    # bound, Z long enough to reach the other.
    lines = [_key_line(up=True, shift=True, left=400 <= c < 430, a=c % 300 < 20, z=150 <= c % 300 < 175)
             for c in range(2000)]
    keys = tmp_path / "keys.txt"
    keys.write_text(f"racedemo key states 2\nseed 7\nplayers 1\n{LEGEND}\n" + "\n".join(lines) + "\n")
    recording = tmp_path / "recorded.txt"
    trace = cpp("--headless", "--replay", str(keys), "--record", str(recording), "--trace").stdout.splitlines()
    ys = [float(t.split()[3]) for t in trace if t.startswith("trace ")]
    # The drive does reach both sides, where the car is held (its box 40 + 250 inside).
    assert ys.count(290.0) > 100 and max(ys) > 39_000
    replay_in_both(recording, 2000)


@needs_cpp
@pytest.mark.parametrize("seed", ["7", "12345"])
def test_the_python_driver_and_recorder_drive_as_the_cpp_game_does(tmp_path, seed):
    recording = tmp_path / "keys.txt"
    driven = digests(py("--headless", "--autopilot", "--seed", seed, "--frames", "2000", "--digest",
                        "--record", str(recording)))
    assert_same_digests(digests(cpp("--headless", "--autopilot", "--seed", seed, "--frames", "2000", "--digest")),
                        driven, 2000)
    # What the Python game wrote replays in the C++ game (the seed comes from the recording).
    assert_same_digests(driven, digests(cpp("--headless", "--replay", str(recording), "--digest")), 2000)


HEADER = f"racedemo key states 2\nseed 7\nplayers 1\n{LEGEND}\n"


@needs_cpp
@pytest.mark.parametrize("text, fault", [
    ("racedemo key states 1\n" + LEGEND + "\n000000000\n", "another version of the game"),
    ("some other file\n", "is not a key recording of this game"),
    ("racedemo key states 2\nseed 16777217\nplayers 1\n" + LEGEND + "\n", "line 2 should read"),
    ("racedemo key states 2\nseed 7\nplayers 3\n" + LEGEND + "\n", "line 3 should read"),
    ("racedemo key states 2\nseed 7\n", "line 3 is missing"),
    (HEADER + "000000000\n01000000\n", "line 6 should be 9 digits"),
    (HEADER.replace("players 1", "players 2") + "000000000 00000000x\n", "for each of the 2 players"),
])
def test_a_damaged_recording_is_refused_in_the_cpp_game_s_words(tmp_path, text, fault):
    recording = tmp_path / "keys.txt"
    recording.write_bytes(text.encode())
    c = cpp("--headless", "--replay", str(recording), check=False)
    p = py("--headless", "--replay", str(recording), check=False)
    assert c.returncode == p.returncode == 1
    assert fault in p.stderr
    assert p.stderr.split(": ", 1)[1] == c.stderr.split(": ", 1)[1]


@needs_cpp
def test_a_seed_that_contradicts_the_recording_is_refused(tmp_path):
    recording = tmp_path / "keys.txt"
    recording.write_text(HEADER + "010000000\n")
    c = cpp("--headless", "--replay", str(recording), "--seed", "8", check=False)
    p = py("--headless", "--replay", str(recording), "--seed", "8", check=False)
    assert c.returncode == p.returncode == 2
    assert "contradicts" in p.stderr and p.stderr.split(": ", 1)[1] == c.stderr.split(": ", 1)[1]
    # The recording's own seed is no contradiction.
    assert py("--headless", "--replay", str(recording), "--seed", "7", "--digest").stdout.count("\n") == 1


@needs_cpp
@pytest.mark.parametrize("args, fault", [
    (["--record", "/nonexistent-folder/keys.txt"], "does not exist"),
    (["--record", "."], "is a folder"),
    (["--resolution", "16384x16384"], "the engine draws at most"),
    (["--resolution", "32769x16"], "from 16 to 32768"),
    (["--cycles-per-second", "10001"], "from 0 to 10000"),
    (["--join", "127.0.0.1"], "needs HOST:PORT"),
    (["--join", "127.0.0.1:1", "--seed", "3"], "is the host's to choose"),
    (["--host", "0", "--join", "127.0.0.1:1"], "either waits for a player or joins one"),
    (["--host", "0", "--replay", "keys.txt"], "cannot be played over the network"),
    (["--peer-timeout", "0"], "from 1 to 600"),
])
def test_a_wrong_command_line_is_refused_before_the_game_starts(args, fault):
    c = cpp("--headless", "--frames", "1", *args, check=False)
    p = py("--headless", "--frames", "1", *args, check=False)
    assert c.returncode == p.returncode == 2, p.stderr
    assert fault in p.stderr and p.stderr.split(": ", 1)[1] == c.stderr.split(": ", 1)[1]


def test_python_only_refusals():
    r = subprocess.run([sys.executable, str(GAME_PY), "--frames", "x"], capture_output=True, text=True)
    assert r.returncode == 2 and "--frames needs a whole number" in r.stderr
    r = subprocess.run([sys.executable, str(GAME_PY), "--host", "127.0.0.1:0"], capture_output=True, text=True)
    assert r.returncode == 2 and "listens on every address" in r.stderr


@pytest.mark.parametrize("presses, pitch", [
    ([-1] * 3, 350),                # A lowers the tilt below zero: read back as 360 - 10
    ([-1] * 20, 320),               # held: it stops at -40
    ([1] * 30, 50),                 # Z held: it stops at 50
    ([1] * 30 + [-1] * 4, 30),      # and comes back from the bound at once
    ([-1] * 20 + [1] * 9, 5),       # from -40 through 0 (360) to 5
])
def test_the_camera_tilt_stays_within_its_range(presses, pitch):
    import kvx
    from racegame.camera_rules import tilt_camera

    class Camera:
        FollowRelativeOrientation = kvx.Orientation3DClass()

    camera = Camera()
    camera.FollowRelativeOrientation.Pitch = 5  # where the game starts it
    for steps in presses:
        tilt_camera(camera, steps)
    assert camera.FollowRelativeOrientation.Pitch == pitch


@pytest.mark.skipif(not DATA, reason="needs the game's data (run from ctest)")
@pytest.mark.parametrize("ending", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_ends_the_python_game_as_escape_does(tmp_path, ending):
    recording = tmp_path / "keys.txt"
    game = subprocess.Popen([sys.executable, str(GAME_PY), "--headless", "--autopilot", "--seed", "3", "--digest",
                             "--cycles-per-second", "200", "--record", str(recording), "--data", DATA],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert game.stdout.readline().startswith("1 ")  # it runs
        game.send_signal(ending)
        out, err = game.communicate(timeout=60)
    finally:
        game.kill()
        game.wait()
    assert game.returncode == 0, err
    lines = recording.read_text().splitlines()
    # Every cycle it ran, then the Escape it ended with.
    assert len(lines) == 4 + 1 + len(out.splitlines()) + 1 and lines[-1] == "100000000"


class HandClock:
    def __init__(self):
        self.now = 100.0
        self.slept = []

    def __call__(self):
        return self.now

    def sleep(self, seconds):
        self.slept.append(round(seconds, 9))
        self.now += seconds


@pytest.mark.parametrize("rate, late, sleeps", [
    (0, 0.0, []),                    # as fast as it goes: never waits
    (10, 0.0, [0.1, 0.1, 0.1]),      # on time: a whole period each
    (10, 0.05, [0.05, 0.05, 0.05]),  # each cycle's work takes half a period: the rest is waited
    (10, 0.3, []),                   # far behind: starts again from now instead of a burst
])
def test_the_pacer_holds_the_cycle_to_its_rate(rate, late, sleeps):
    clock = HandClock()
    pacer = CyclePacer(rate, clock, clock.sleep)
    for _ in range(4):
        pacer.await_cycle()
        clock.now += late
    assert clock.slept == sleeps


def test_a_late_cycle_is_made_up_by_the_ones_after_it():
    clock = HandClock()
    pacer = CyclePacer(10, clock, clock.sleep)
    pacer.await_cycle()
    clock.now += 0.18  # one slow frame, within the lag allowed
    pacer.await_cycle()
    pacer.await_cycle()
    assert clock.slept == [0.02] and abs(clock.now - 100.2) < 1e-9


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@needs_cpp
@pytest.mark.parametrize("host_game", ["cpp", "py"])
def test_a_cpp_and_a_python_game_play_together_over_loopback(tmp_path, host_game):
    port = str(_free_port())
    common = ["--headless", "--autopilot", "--frames", "600", "--digest"]
    host_args = [*common, "--seed", "99", "--host", port, "--record", str(tmp_path / "host.txt")]
    join_args = [*common, "--join", "127.0.0.1:" + port, "--record", str(tmp_path / "join.txt")]
    start = {"cpp": lambda a: [GAME_CPP, *a], "py": lambda a: [sys.executable, str(GAME_PY), *a, "--data", DATA]}
    join_game = "py" if host_game == "cpp" else "cpp"
    host = subprocess.Popen(start[host_game](host_args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=CPP_ENV if host_game == "cpp" else None)
    try:
        # The host says it waits once it listens.
        assert "waiting for a second player" in host.stderr.readline()
        joiner = subprocess.run(start[join_game](join_args), capture_output=True, text=True, timeout=120,
                                env=CPP_ENV if join_game == "cpp" else None)
        host_out, host_err = host.communicate(timeout=120)
    finally:
        host.kill()
        host.wait()
    assert host.returncode == 0 and joiner.returncode == 0, host_err + joiner.stderr
    assert_same_digests(host_out.splitlines(), joiner.stdout.splitlines(), 600)
    # Both recordings hold both players' keys; either replays alone, in either game.
    assert (tmp_path / "host.txt").read_text() == (tmp_path / "join.txt").read_text()
    replay = ["--headless", "--replay", str(tmp_path / "join.txt"), "--digest"]
    assert_same_digests(host_out.splitlines(), digests(py(*replay)), 600)
    assert_same_digests(host_out.splitlines(), digests(cpp(*replay)), 600)


@needs_cpp
def test_a_python_joiner_whose_host_is_killed_plays_on_alone(tmp_path):
    port = str(_free_port())
    host = subprocess.Popen([GAME_CPP, "--headless", "--autopilot", "--seed", "5", "--host", port,
                             "--cycles-per-second", "200"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, env=CPP_ENV)
    try:
        assert "waiting for a second player" in host.stderr.readline()
        joiner = subprocess.Popen([sys.executable, str(GAME_PY), "--headless", "--autopilot", "--frames", "400",
                                   "--digest", "--join", "127.0.0.1:" + port, "--peer-timeout", "2",
                                   "--data", DATA], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert "joined the game" in joiner.stderr.readline()
        host.kill()
        out, err = joiner.communicate(timeout=60)
    finally:
        host.kill()
        host.wait()
    assert joiner.returncode == 0, err
    assert "you drive on alone" in err
    assert len(out.splitlines()) == 400


def _framed(body):
    return len(body).to_bytes(4, "little") + body


@needs_cpp
@pytest.mark.parametrize("sends, hangs_up, fault", [
    (_framed(bytes(range(7, 40))), False, "is not a racedemo host: it sent a message of no kind this game sends"),
    (_framed(b"Hracedemo\x09\x00\x01\x00\x00\x00\x00\x03"), False, "it sent the greeting of version 9"),
    (_framed(b"Hracedemo\x01\x00\x02\x00\x00\x00\x00\x00"), False, "is another player joining, not a host"),
    (b"", False, "did not answer within 1 s"),  # a host that stalls
    (b"\x10\x00\x00\x00abc", True, "closed the connection before the game began"),  # half a message
])
def test_a_joiner_refuses_a_host_that_is_not_this_game_as_the_cpp_game_does(sends, hangs_up, fault):
    said = [_join_a_fake_host(game, sends, hangs_up) for game in ("cpp", "py")]
    assert fault in said[1]
    assert said[0] == said[1]


def _join_a_fake_host(game, sends, hangs_up, status=1):
    """What the game says when it joins a host that sends `sends` and the game ends with `status`:
    the words after its name."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(30)
        port = listener.getsockname()[1]
        args = ["--headless", "--frames", "10", "--join", f"127.0.0.1:{port}", "--peer-timeout", "1"]
        start = [GAME_CPP, *args] if game == "cpp" else [sys.executable, str(GAME_PY), *args, "--data", DATA]
        joiner = subprocess.Popen(start, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                  env=CPP_ENV if game == "cpp" else None)
        try:
            peer, _ = listener.accept()
            with peer:
                peer.sendall(sends)
                if hangs_up:
                    peer.close()
                _, err = joiner.communicate(timeout=30)
        finally:
            joiner.kill()
            joiner.wait()
    assert joiner.returncode == status, err
    # The port differs between the runs.
    return err.split(": ", 1)[1].replace(str(port), "PORT")


@needs_cpp
def test_a_joiner_takes_keys_that_arrive_with_the_greeting():
    # The host's greeting and its keys of cycle 4 (the first a delay of 3 sends) in one write:
    # the joiner sets its game up from the greeting and takes the keys after, then waits out
    # its timeout for the keys of cycle 5 and plays on alone.
    greeting = _framed(PeerMessage.greeting(HOST, 7, 3).encode())
    keys = _framed(PeerMessage.keys_of(4, ControlKeys()).encode())
    for game in ("cpp", "py"):
        said = _join_a_fake_host(game, greeting + keys, False, status=0)
        assert "joined the game" in said and "has not answered for 1 s" in said, (game, said)
        assert "not this game's message" not in said, (game, said)


def test_the_readme_example_runs():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index("```python\n", readme.index("## The sample game and your own game in Python"))
    code = readme[start + len("```python\n"):readme.index("```", start + 10)]
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "ran 3 cycles\n"
