// The racing game's program.
#include <iostream>
#include <string>
#include <vector>

#include "game/MainModule.h"

// Drops the program name; Main's result becomes the exit status.
int main(int argc, char** argv) {
  return racedemo::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
