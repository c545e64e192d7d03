// The UGI front end: Vesk under the game-agnostic match runners and their GUIs, over the Universal
// Game Interface as they speak it for Othello (a UCI-like dialogue; passes as "0000", positions
// as UGI FENs).
#pragma once

#include <cstdio>

#include "player.h"
#include "search.h"

// What the engine starts with; the runner may change each with `setoption`.
struct UgiSettings {
  int level = kRandomLevel;
  int threads = 1;
  int hash_megabytes = static_cast<int>(search::TranspositionTable::kDefaultMegabytes);
  int selectivity = kSelectivityByClock;  // a confidence level of selectivity.h, or by the clock
};

// Reads UGI commands from `in` until `quit` or the end of input and writes the engine's lines, and
// nothing else, to `out`, each flushed. `go` searches on a thread of its own, so that `stop`,
// `isready` and the queries are answered while it runs; at the end of input a search still running
// is answered first (an infinite one as if stopped). Returns the exit status, 0.
int run_ugi_loop(std::FILE* in, std::FILE* out, const UgiSettings& settings);
