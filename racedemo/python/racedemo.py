#!/usr/bin/python3
"""The racing game in Python: the same world, cycle by cycle, as the C++ racedemo."""
import sys

from racegame.main_module import main

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
