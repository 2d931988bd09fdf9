// Writes the racing game's data files into the folder named on the command line (the folder
// the game runs from).
#include <cstdio>
#include <exception>

#include "data/GameData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    racedemo::gamedata::WriteAll(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
