// The built-in evaluation weights: the shipped weights file, compiled in at build time from
// src/player/vesk.weights, so that the engine finds them wherever it runs from.
#pragma once

#include <cstddef>

namespace pattern_eval {

extern const unsigned char kBuiltinWeights[];
extern const std::size_t kBuiltinWeightsSize;

}  // namespace pattern_eval
