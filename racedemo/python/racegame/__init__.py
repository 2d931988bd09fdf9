"""The racing game in Python, module by module as the C++ game (racedemo/game/)."""
