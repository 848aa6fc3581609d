#include <cstdio>
#include <string>
#include <vector>

#include "app/convert.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  korvex::ignoreBrokenPipe();
  std::vector<std::string> args = korvex::programArguments(argc, argv);
  int status;
  {
    korvex::Console console;
    status = korvex::runKorvex(args, console, stdin);
  }
  return status;
}
