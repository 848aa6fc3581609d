// The picture of -preview as the bytes of its PNG file.
#pragma once

#include <string>

#include "model/model.h"

namespace korvex {

// The three views of the model (see drawPreview) as a PNG file.
std::string pictureBytes(const Model& model);

}  // namespace korvex
