// The engine's command line: one table of its options, from which its help and its parser come.
#pragma once

#include <string>

#include "options.h"
#include "player.h"
#include "search.h"

enum class FrontEnd { kNumbered, kGtp, kNboard, kUgi };

struct EngineCommandLine {
  FrontEnd protocol = FrontEnd::kNumbered;
  int protocols_given = 0;  // --gtp, --nboard and --ugi given: at most one of them
  int level = kRandomLevel;
  int threads = 1;
  int hash_megabytes = static_cast<int>(search::TranspositionTable::kDefaultMegabytes);
  int confidence = -1;     // a selectivity level, or -1: the default
  std::string weights;     // empty: the built-in ones
  std::string statistics;  // empty: the built-in ones
};

// The engine's program and options, reading into `settings`, which must outlive it.
io::Program engine_program(EngineCommandLine* settings);
