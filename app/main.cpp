#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/model_output.h"
#include "app/guard.h"
#include "app/run_options.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor would be taken
  // by the first file opened, and console text would go into it.
  korvex::fillClosedStandardDescriptors();
  korvex::ignoreBrokenPipe();
  korvex::removeTempFilesOnInterrupt();
  int status = korvex::EXIT_OK;
  {
    korvex::Console console;
    // What the run itself does not catch (memory that runs out while a folder
    // run prints its summary) unwinds, so that temporary files go, and ends
    // the run as the stop it is.
    std::optional<korvex::Stop> stop = korvex::runGuarded([&] {
      // korvex.exe expands its own wildcards (cmd leaves them as typed).
      std::vector<std::string> args =
          korvex::expandWindowsWildcards(korvex::programArguments(argc, argv), korvex::valueOptionWords());
      status = korvex::runKorvex(args, console, stdin);
    });
    if (stop) {
      korvex::printStop(console, *stop);
      status = stop->status();
    }
  }
  return status;
}
