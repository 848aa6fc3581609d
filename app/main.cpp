#include <cstdio>
#include <string>
#include <vector>

#include "app/convert.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor would be taken
  // by the first file opened, and console text would go into it.
  korvex::fillClosedStandardDescriptors();
  korvex::ignoreBrokenPipe();
  korvex::removeTempFilesOnInterrupt();
  std::vector<std::string> args = korvex::programArguments(argc, argv);
  int status;
  {
    korvex::Console console;
    status = korvex::runKorvex(args, console, stdin);
  }
  return status;
}
