// The GTP front end: Vesk driven by the Go Text Protocol, version 2, as Othello programs speak it.
#pragma once

#include <cstdio>

#include "player.h"

// Reads GTP commands from `in` until `quit` or the end of input and writes the answers, and
// nothing else, to `out`, with genmove playing at `level`. Starts from the start position with a
// freshly seeded generator. Returns the exit status, 0.
int run_gtp_loop(std::FILE* in, std::FILE* out, int level = kRandomLevel);
