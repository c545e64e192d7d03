// The command loop, which main runs over the standard streams.
#pragma once

#include <cstdio>

#include "player.h"

// Reads command lines from `in` until the quit command or the end of input, answering each on
// `out` and `err`, with genmove playing at `level`. Starts from a silent reset: the start position
// and a freshly seeded generator. Returns the exit status, 0.
int RunCommandLoop(std::FILE* in, std::FILE* out, std::FILE* err, int level = kRandomLevel);
