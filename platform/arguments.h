// The argument list as Windows users type it: korvex.exe reads its own
// command line (cmd hands it over whole) and expands "*" and "?" in input
// arguments itself. The pure parts work on every system, so that they are
// tested on Linux too; elsewhere the shell has done this already.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// Splits a command line (UTF-8) into arguments by the Windows rules: spaces
// and tabs separate, double quotes group, 2n backslashes before a quote give n
// and the quote groups, 2n+1 give n and a literal quote, "" inside quotes is
// one literal quote; the first argument (the program) is read with quotes
// only. One change: inside quotes, an odd run of backslashes before a quote
// that ends the argument (space, tab or the end follows) is kept as it is and
// the quote closes, so that cmd's "My Models\" names the folder "My Models\"
// and not "My Models"" (no file name can hold a double quote).
std::vector<std::string> splitCommandLine(const std::string& line);

// The program's arguments, argv[0] first; on Windows the wide command line in
// UTF-8, split by splitCommandLine.
std::vector<std::string> programArguments(int argc, char** argv);

// True when text holds "*" or "?".
bool hasWildcard(const std::string& text);

// True when name matches pattern: "*" any run of characters, the empty one
// included, "?" one character (one UTF-8 sequence), anything else itself;
// with ignoreCase ASCII letters match either case.
bool wildcardMatches(const std::string& pattern, const std::string& name, bool ignoreCase);

// The word besides korvex's own that asks for the help on this system: "/?"
// for korvex.exe, as Windows programs take it; empty elsewhere, where "/?"
// is a path.
std::string_view systemHelpWord();

// The program's name as it is started on this system: "korvex.exe" on
// Windows, "korvex" elsewhere (the help's usage lines name it).
std::string_view programName();

// args with each input argument that holds a wildcard in its last part
// replaced by the paths of the files and folders it matches in its folder
// (hidden ones included, as a folder run takes them), in byte order of their
// UTF-8 names, the folder part kept as typed. A pattern that matches nothing,
// or holds a wildcard in a folder part, stays as it is. args[0] (the program),
// an argument that begins with "-", "/?" and the one after each of valueWords
// are never expanded, until "--": every argument after it is an input.
std::vector<std::string> expandWildcards(const std::vector<std::string>& args,
                                         const std::vector<std::string>& valueWords, bool ignoreCase);

// On Windows expandWildcards with this system's case rule; elsewhere args.
std::vector<std::string> expandWindowsWildcards(const std::vector<std::string>& args,
                                                const std::vector<std::string>& valueWords);

}  // namespace korvex
