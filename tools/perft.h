// Counting the move tree of the engine's own rules.
#pragma once

#include <cstdint>

#include "Vesk.h"

// Leaves of the move tree `depth` plies below `position`, with a forced pass as one ply and a
// finished game as one leaf wherever it ends.
std::uint64_t perft(Vesk& rules, const Othello& position, int depth);
