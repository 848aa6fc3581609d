// The contact sheet of -preview in folder mode: index.html at the output
// root, one card per input with its picture, its LTA file and its counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/model_output.h"

namespace korvex {

struct SheetCard {
  std::string name;  // the input as its result line names it
  FileResult result;
};

// A link from a page in folder to the file at target: relative, "/"
// separated, every byte but letters, digits, "-._~" and "/" percent-encoded.
std::string relativeLink(const std::string& target, const std::string& folder);

// The page, for a file in folder: self-contained (no script, nothing loaded
// from elsewhere), the cards in byte order of their names; a failed input's
// card carries the class "failed" and its message instead of a picture.
std::string contactSheetHtml(std::vector<SheetCard> cards, const std::string& folder);

// Writes the page to folder/index.html atomically, creating the folder when
// missing; a link at that path is replaced, not written through. A failure
// is the stop "Could not write the contact sheet: PATH: REASON".
void writeContactSheet(const std::string& folder, std::vector<SheetCard> cards);

// The page's path for folder.
std::string contactSheetPath(const std::string& folder);

}  // namespace korvex
