"""Prints the Python binding's figures: by-name call against a hand-bound pybind11 method,
and the Python game's cycles per second against the C++ game's at 320 x 200 headless."""
import re
import subprocess
import sys
import timeit

import kvx
import kvx_bench_plain


def per_call(stmt, env, number=1_000_000, repeat=7):
    return min(timeit.repeat(stmt, globals=env, number=number, repeat=repeat)) / number


def game_rate(command, frames):
    out = subprocess.run(command + ["--headless", "--autopilot", "--seed", "7", "--frames", str(frames), "--fps",
                                    "--resolution", "320x200"], check=True, capture_output=True, text=True).stdout
    return float(re.search(r"frames per second: ([0-9.]+)", out).group(1))


def main(racedemo, racedemo_py, data):
    p = kvx.Point3DClass()
    plain = kvx_bench_plain.PlainPoint()
    by_name = per_call("p.AddDirect(1.0, 2.0, 3.0)", {"p": p})
    bound = per_call("q.AddDirect(1.0, 2.0, 3.0)", {"q": plain})
    print(f"by-name call  kvx Point3DClass.AddDirect: {by_name * 1e9:7.1f} ns")
    print(f"pybind11-bound PlainPoint.AddDirect:        {bound * 1e9:7.1f} ns")
    print(f"ratio: {by_name / bound:.2f} (goal at most 1.5)")
    frames = 3000
    cpp = game_rate([racedemo], frames)
    py = game_rate([sys.executable, racedemo_py, "--data", data], frames)
    print(f"C++ racedemo:    {cpp:8.1f} cycles/s")
    print(f"racedemo.py:     {py:8.1f} cycles/s")
    print(f"ratio: {py / cpp:.2f} (goal at least 0.5)")


if __name__ == "__main__":
    main(*sys.argv[1:4])
