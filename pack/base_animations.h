#pragma once

#include <string>
#include <vector>

#include "model/ltb_places.h"
#include "model/model.h"
#include "model/options.h"
#include "pack/base_patches.h"

namespace korvex {

// The animations and their binding records of edited over the base's (same
// counts of animations and keyframes, checked before): names, dims,
// translations, interpolation times, keyframes and node keys, each key in
// its animation's compression (see packOnBase).
void patchAnimations(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited,
                     const Options& options, std::vector<std::string>& warnings);

}  // namespace korvex
