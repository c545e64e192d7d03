// The built-in selectivity statistics: the shipped statistics file, compiled in at build time from
// src/player/vesk.mpc, so that the engine finds them wherever it runs from.
#pragma once

#include <cstddef>

namespace selectivity {

extern const unsigned char kBuiltinStatistics[];
extern const std::size_t kBuiltinStatisticsSize;

}  // namespace selectivity
