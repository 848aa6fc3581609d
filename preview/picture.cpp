/*
 * Draws a model and returns PNG bytes.
 */
#include "preview/picture.h"

#include "preview/png.h"
#include "preview/preview.h"

namespace korvex {

std::string pictureBytes(const Model& model) {
  std::string png;
  // Encoded inside the callback, without a copy: later draws reuse the picture's buffer.
  drawPreview(model, [&](const Picture& picture) { png = encodePng(picture); });
  return png;
}

}  // namespace korvex
