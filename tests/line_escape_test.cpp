// Names and paths in a line of text: the escape that keeps them on their line,
// and the console that applies it to untrusted pieces only on a terminal; the
// same names made valid UTF-8 for the report and escaped for the contact sheet.
#include <gtest/gtest.h>

#include <string>

#include "ltb/reader.h"
#include "platform/console.h"
#include "text/byte_strings.h"

namespace korvex {
namespace {

// Runs each input through both forms of the escape. Inputs holding a zero byte need an explicit
// length, or the string would end there. Literals such as "\x9b" "1m" are split because a hex
// escape takes every hex digit that follows, so the 1 would become part of the byte.
TEST(LineEscape, Table) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ASCII, tab and backslash", "Models\\arm.ltb\tx ~", "Models\\arm.ltb\tx ~"},
      {"line ends", "a\nb\rc\r\n", "a\\nb\\rc\\r\\n"},
      {"other C0 bytes, lowercase hex", std::string("\x00\x01\x07\x08\x0b\x1b\x1f", 7),
       "\\x00\\x01\\x07\\x08\\x0b\\x1b\\x1f"},
      {"a terminal command", "\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"valid two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"first and last valid of each length", "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80",
       "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80"},
      {"C1 controls (U+009B starts a command)", "\xc2\x80\xc2\x9b" "1m\xc2\x9f", "\\xc2\\x80\\xc2\\x9b" "1m\\xc2\\x9f"},
      {"lone continuation bytes", "\x80x\xbf", "\\x80x\\xbf"},
      {"leads that never start a sequence", "\xc0\xc1\xf5\xff", "\\xc0\\xc1\\xf5\\xff"},
      {"overlong two bytes", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"overlong four bytes", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", "\\xed\\xa0\\x80\\xed\\xbf\\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"sequence broken by ASCII", "\xe2\x82x", "\\xe2\\x82x"},
      {"sequence broken by a new lead", "\xe2\xc3\xa9", "\\xe2\xc3\xa9"},
      {"truncated at the end, two bytes", "ab\xc3", "ab\\xc3"},
      {"truncated at the end, three bytes", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"truncated at the end, four bytes", "ab\xf0\x9f\x98", "ab\\xf0\\x9f\\x98"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapedForLine(c.in), c.out) << c.what;
    // The appending form must leave what the string already holds untouched and add the same text
    // that the returning form gives.
    std::string appended = "head ";
    appendEscapedForLine(appended, c.in);
    EXPECT_EQ(appended, "head " + c.out) << c.what;
  }
}

// No byte from 0x80 up is a complete UTF-8 sequence by itself, so all of them must be escaped
// here, including those that start valid sequences in the table above.
TEST(LineEscape, EveryByteAloneIsKeptOrEscapedToPrintableASCII) {
  for (int b = 0; b < 256; ++b) {
    std::string out = escapedForLine(std::string(1, static_cast<char>(b)));
    // Tab is the one control byte that is kept; 0x7f falls outside the printable range and is
    // escaped.
    bool kept = b == '\t' || (b >= 0x20 && b < 0x7f);
    if (kept) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
      continue;
    }
    // Checks just that the escape is printable ASCII; the exact spellings are held by the table.
    for (char c : out) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << b;
  }
}

// The console escapes untrusted pieces on a terminal only; a console that is
// not one (a file, a pipe, folder mode's captured text) gets the bytes.
TEST(LineEscape, ConsoleEscapesNamesOnATerminalOnly) {
  // Holds both a terminal command and a line end, so one path covers the two kinds of byte that
  // could disturb a terminal line.
  const std::string path = "in\x1b[2J\n.ltb";
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    Console console(Console::Mode::Capture);
    // Set by hand because the console captures its output here; both settings can then be compared
    // through captured().
    console.setTerminal(terminal);
    printTryingToOpen(path, 1, console);
    // text() passes its argument through unchanged, so the line end after the bracket survives in
    // both modes, while the one given to name() becomes a backslash and an n on a terminal.
    console.text("[");
    console.name("\xff\n");
    console.text("]\n");
    std::string shownPath = terminal ? "in\\x1b[2J\\n.ltb" : path;
    std::string shownName = terminal ? "\\xff\\n" : "\xff\n";
    EXPECT_EQ(console.captured(),
              "Trying to Open: " + shownPath + " as a Rubies of Eventide model \n[" + shownName + "]\n");
    // shown() must agree with what printing the path gives, so a caller can build its own line
    // from it.
    EXPECT_EQ(console.shown(path), shownPath);
  }
  // Quiet wins over the terminal setting: name() then prints nothing at all.
  Console quiet(Console::Mode::Capture);
  quiet.setTerminal(true);
  quiet.setQuiet(true);
  quiet.name("x");
  EXPECT_EQ(quiet.captured(), "");
}

// The replacement is U+FFFD, the bytes EF BF BD, once per bad byte and not once per broken
// sequence: E2 82 followed by x gives two replacements and then the x, which is kept.
TEST(ValidUtf8, ReplacesEachByteOutsideAWellFormedSequence) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},  // 2, 3 and 4 bytes
      {"\x80", "\xef\xbf\xbd"},                                                          // lone continuation
      {"\xc3", "\xef\xbf\xbd"},                                                          // cut at the end
      {"\xe2\x82x", "\xef\xbf\xbd\xef\xbf\xbdx"},                                        // cut in the middle
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                          // overlong
      {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                          // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                          // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},          // above U+10FFFF
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                                          // U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // The failure message is escaped, so a wrong result can be read in the test log.
    EXPECT_EQ(validUtf8(c.bytes), c.expected) << escapedForLine(validUtf8(c.bytes));
  }
}

TEST(HtmlText, EscapesMarkupAfterMakingTheTextValidUtf8) {
  // The ampersands that the escapes themselves bring in must not be escaped again: a less-than
  // sign has to end as &lt; and not as &amp;lt;.
  EXPECT_EQ(htmlText("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  EXPECT_EQ(htmlText("bad\xFF"), "bad\xEF\xBF\xBD");  // made valid UTF-8 first
}

}  // namespace
}  // namespace korvex
