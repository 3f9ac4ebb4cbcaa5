/*
 * Hands the arguments after the program name to camtool::run and returns its status.
 */
#include <iostream>

#include "tools/camtool.h"

int main(int argc, char** argv) {
  camtool::ARGS args(argv + 1, argv + argc);
  return camtool::run(args, std::cout, std::cerr);
}
