#include <cstdio>
#include <string>
#include <vector>

#include "app/convert.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor would be taken
  // by the first file opened, and console text would go into it.
  korvex::fillClosedStandardDescriptors();
  korvex::ignoreBrokenPipe();
  korvex::removeTempFilesOnInterrupt();
  korvex::growHeapsInLargeSteps();
  std::vector<std::string> args = korvex::programArguments(argc, argv);
  int status;
  {
    korvex::Console console;
    status = korvex::runKorvex(args, console, stdin);
  }
  return status;
}
