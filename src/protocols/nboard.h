// The NBoard front end: Vesk driven by an Othello analysis GUI over the NBoard protocol, version 2.
#pragma once

#include <cstdio>

#include "player.h"

// Reads NBoard commands from `in` until the end of input and writes the engine's lines, and
// nothing else, to `out`, each flushed. `go` and `hint` search at `level` until the GUI sets a
// depth. Starts from the start position with a freshly seeded generator. Returns the exit status,
// 0.
int run_nboard_loop(std::FILE* in, std::FILE* out, int level = kRandomLevel);
