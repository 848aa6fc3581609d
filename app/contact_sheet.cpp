/*
 * Builds the HTML page for a folder run's results and writes it as index.html. writeContactSheet
 * passes the cards to contactSheetHtml, which sorts them, counts the failures and appends one
 * block per card from cardHtml. Links are made by relativeLink against the folder the page is
 * written to, so the same folder has to be used for the page's path and for its content. A
 * result's status alone decides whether a card is shown as failed.
 */
#include "app/contact_sheet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/output_files.h"
#include "model/layouts.h"
#include "platform/files.h"
#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Inline, so that the page needs nothing beside itself; the browser's own
// sans-serif font.
constexpr std::string_view PAGE_HEAD =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>korvex contact sheet</title>\n"
    "<style>\n"
    "body { font-family: sans-serif; background: #f2f2f2; color: #222; margin: 16px; }\n"
    "h1 { font-size: 20px; margin: 0 0 4px 0; }\n"
    ".cards { display: flex; flex-wrap: wrap; gap: 12px; margin-top: 12px; }\n"
    ".card { background: #fff; border: 1px solid #bbb; border-radius: 4px; padding: 8px; width: 384px; }\n"
    ".card img { display: block; width: 384px; height: 128px; }\n"
    ".card p { margin: 6px 0 0 0; font-size: 13px; overflow-wrap: anywhere; }\n"
    ".card .name { font-weight: bold; font-size: 14px; }\n"
    ".card.failed { border-color: #c33; background: #fdecec; }\n"
    ".card .status { color: #b00; font-weight: bold; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>korvex contact sheet</h1>\n";

std::string cardHtml(const SheetCard& card, const std::string& folder) {
  const FileResult& r = card.result;
  const bool failed = r.status != EXIT_OK;
  // Escaped once, because the name goes into the alt attribute as well as into the text.
  std::string name = htmlText(card.name);
  std::string out = failed ? "<div class=\"card failed\">\n" : "<div class=\"card\">\n";
  if (!failed && !r.picturePath.empty()) {
    // Needs no HTML escaping: relativeLink percent-encodes quotes, "&" and "<", so the link cannot
    // end the attribute early.
    std::string picture = relativeLink(r.picturePath, folder);
    out += "<a href=\"" + picture + "\"><img src=\"" + picture + "\" width=\"384\" height=\"128\" alt=\"" + name +
           ": front, side and top\"></a>\n";
  }
  // Without an output path the name stands as plain text instead of a link to nowhere.
  if (!failed && !r.outputPath.empty()) {
    out += "<p class=\"name\"><a href=\"" + relativeLink(r.outputPath, folder) + "\">" + name + "</a></p>\n";
  } else {
    out += "<p class=\"name\">" + name + "</p>\n";
  }
  // A profile of 0 has no layout to name, so the line is left out. A failed card can still show
  // its layout if the result carries one.
  if (r.profile != 0) out += "<p class=\"layout\">" + htmlText(layoutName(r.profile)) + "</p>\n";
  if (failed) {
    out += "<p class=\"status\">FAILED</p>\n<p class=\"message\">" + htmlText(r.message) + "</p>\n";
  } else {
    const ModelCounts& c = r.counts;
    out += "<p class=\"counts\">Meshes " + decimalText(c.meshes) + ", triangles " + decimalText(c.triangles) +
           ", bones " + decimalText(c.bones) + ", animations " + decimalText(c.animations) + "</p>\n";
  }
  return out + "</div>\n";
}

}  // namespace

std::string relativeLink(const std::string& target, const std::string& folder) {
  std::error_code ec;
  // Both paths are made absolute and normalized as text, because lexically_relative compares them
  // element by element without resolving links on disk. For target out/a/b.lta and folder out the
  // result is a/b.lta; for pics/x.png it is ../pics/x.png.
  fs::path to = fs::absolute(toPath(target), ec).lexically_normal();
  // An empty folder means the current one.
  fs::path from = fs::absolute(toPath(folder.empty() ? "." : folder), ec).lexically_normal();
  fs::path relative = to.lexically_relative(from);
  // No relative way there (another drive): the absolute path as a file URL.
  std::string text = genericPathText(relative.empty() ? to : relative);
  // A path that starts with "/" brings the third slash of the URL itself; any other absolute path
  // is given all three.
  std::string out = relative.empty() ? (text.starts_with("/") ? "file://" : "file:///") : "";
  constexpr char HEX[] = "0123456789ABCDEF";
  for (char ch : text) {
    // char may be signed; without the cast a byte of 0x80 or more could shift to a negative index
    // into HEX.
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // High half first, then low: a space, 0x20, becomes %20, and the UTF-8 byte 0xC3 becomes
      // %C3.
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string contactSheetHtml(std::vector<SheetCard> cards, const std::string& folder) {
  // Sorts the function's own copy, so the caller's order is untouched. Being stable, it keeps
  // cards of equal name in the order of the run.
  std::stable_sort(cards.begin(), cards.end(), [](const SheetCard& a, const SheetCard& b) { return a.name < b.name; });
  std::size_t failed = 0;
  // The same test as in cardHtml, so the total matches the red cards. Converted is the remainder:
  // 5 cards with 2 failed give 3.
  for (const SheetCard& c : cards) failed += c.result.status != EXIT_OK ? 1 : 0;
  std::string out(PAGE_HEAD);
  out += "<p class=\"summary\">Models: " + decimalText(cards.size()) + ", converted: " +
         decimalText(cards.size() - failed) + ", failed: " + decimalText(failed) + "</p>\n";
  out += "<div class=\"cards\">\n";
  for (const SheetCard& c : cards) out += cardHtml(c, folder);
  out += "</div>\n</body>\n</html>\n";
  return out;
}

std::string contactSheetPath(const std::string& folder) { return joinPath(folder, "index.html"); }

void writeContactSheet(const std::string& folder, std::vector<SheetCard> cards) {
  // folder is used twice, for the file's place and as the base of its links; two different values
  // would break the links.
  writeWholeFile(contactSheetPath(folder), contactSheetHtml(std::move(cards), folder), AtLink::Replace,
                 FileStep::WriteContactSheet);
}

}  // namespace korvex
