#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = playqrt::RunProgram(args, std::cout);
  std::cout.flush();
  return code;
}
