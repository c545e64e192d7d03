// Counting the move tree of the rules core.
#pragma once

#include <cstdint>

#include "rules.h"

// Leaves of the move tree `depth` plies below `position`, with a forced pass as one ply and a
// finished game as one leaf wherever it ends, counted with `kernel`.
std::uint64_t perft(const Othello& position, int depth, Kernel kernel = Kernel::kAuto);
