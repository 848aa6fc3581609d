/*
 * Turns the raw command line into the argument list the rest of the program works on. On Windows
 * the line is fetched whole, converted to UTF-8 and split here; elsewhere argv is copied as it
 * stands. Wildcard expansion is a second pass over that list: it cuts an argument into folder and
 * pattern, lists the folder and keeps the names the matcher accepts. The passes share no state, so
 * splitting and matching can run on any system with plain strings.
 */
#include "platform/arguments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvex {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isSeparator(char c) {
  constexpr bool windowsPaths = std::filesystem::path::preferred_separator == '\\';
  return c == '/' || (windowsPaths && (c == '\\' || c == ':'));
}

// Length of the UTF-8 sequence that begins at text[i] (1 for a stray byte).
std::size_t sequenceLength(const std::string& text, std::size_t i) {
  // Bytes of the form 10xxxxxx continue a sequence, so "é" (C3 A9) counts 2. The bound on i + n
  // keeps a sequence cut off at the end within text.
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Folds A to Z alone, so the bytes of a multi-byte UTF-8 character are never altered.
char folded(char c, bool ignoreCase) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  // The program: quotes group, backslashes are plain.
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  // Pushed even when empty, so the result always has an element 0.
  args.push_back(program);
  while (true) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      char c = line[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        // Backslashes are special only before a quote; in C:\a\b they are copied as they are.
        if (i >= line.size() || line[i] != '"') {
          arg.append(run, '\\');
          continue;
        }
        bool ends = i + 1 >= line.size() || isBlank(line[i + 1]);
        if (run % 2 == 1 && quoted && ends) {
          // A folder's last backslash before the closing quote.
          arg.append(run, '\\');
          quoted = false;
          ++i;
          continue;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash and leave the quote to open or close a group.
        arg.append(run / 2, '\\');
        if (run % 2 == 1) {
          arg += '"';
          ++i;
        }
        continue;  // an even run: the quote is read next
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Reached for a bare "" too, which therefore yields an empty argument instead of vanishing.
    args.push_back(arg);
  }
  return args;
}

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
  // Split here rather than by the system, whose rules turn cmd's
  // "My Models\" into the name My Models" (see splitCommandLine).
  (void)argc;
  (void)argv;
  const wchar_t* line = GetCommandLineW();
  int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count n includes the terminating zero. On failure the one-byte string keeps
  // pop_back() valid and leaves an empty line.
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), n, nullptr, nullptr);
  text.pop_back();  // the terminator
  return splitCommandLine(text);
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string_view systemHelpWord() {
#ifdef _WIN32
  return "/?";
#else
  return {};
#endif
}

std::string_view programName() {
#ifdef _WIN32
  return "korvex.exe";
#else
  return "korvex";
#endif
}

bool hasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool wildcardMatches(const std::string& pattern, const std::string& name, bool ignoreCase) {
  // Greedy matching with one point to return to: the last "*" and where its
  // run ended in name.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += sequenceLength(name, n);
    } else if (p < pattern.size() && folded(pattern[p], ignoreCase) == folded(name[n], ignoreCase)) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // Lets the last "*" take one more character and tries again. For "*ab" on "aab", the "b"
      // fails at the second "a", starN goes from 0 to 1, and "ab" then matches the rest.
      p = starP + 1;
      starN += sequenceLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Name is used up here, so what remains of the pattern may only be stars, which match nothing.
  return p == pattern.size();
}

std::vector<std::string> expandWildcards(const std::vector<std::string>& args,
                                         const std::vector<std::string>& valueWords, bool ignoreCase) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  bool inputsOnly = false;  // after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every argument is copied first; only a pattern with matches takes its copy out again below.
    out.push_back(arg);
    if (i == 0 || arg.empty()) continue;
    if (!inputsOnly && (arg[0] == '-' || arg == "/?")) {
      if (std::find(valueWords.begin(), valueWords.end(), arg) != valueWords.end() && i + 1 < args.size()) {
        // Stepping i past the value also keeps a value of "--" from being read as the end of the
        // options.
        out.push_back(args[++i]);
      }
      inputsOnly = arg == "--";
      continue;
    }
    std::size_t cut = arg.size();
    while (cut > 0 && !isSeparator(arg[cut - 1])) --cut;
    std::string folder = arg.substr(0, cut);
    std::string pattern = arg.substr(cut);
    if (!hasWildcard(pattern) || hasWildcard(folder)) continue;
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives no names instead of throwing, and
    // the argument stays as typed.
    std::error_code ec;
    fs::directory_iterator it(toPath(folder.empty() ? std::string(".") : folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = genericPathText(it->path().filename());
      if (wildcardMatches(pattern, name, ignoreCase)) names.push_back(name);
    }
    if (names.empty()) continue;
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    out.pop_back();
    for (const std::string& name : names) out.push_back(folder + name);
  }
  return out;
}

std::vector<std::string> expandWindowsWildcards(const std::vector<std::string>& args,
                                                const std::vector<std::string>& valueWords) {
#ifdef _WIN32
  return expandWildcards(args, valueWords, true);
#else
  (void)valueWords;
  return args;
#endif
}

}  // namespace korvex
