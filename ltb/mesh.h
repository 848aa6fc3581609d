#pragma once

#include "ltb/input.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;
class DecodeQueue;

// With a decode queue, the records of large LODs are decoded on its threads
// and land in the model when the queue finishes.
void readMeshSection(ByteReader& in, Model& model, const Options& options, Console& console,
                     DecodeQueue* decoding = nullptr);

}  // namespace korvex
