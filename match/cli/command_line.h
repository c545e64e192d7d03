// vesk-match's command line: its help, and the settings of a run read and checked in one place.
#pragma once

#include <cstdio>
#include <string>

#include "run_options.h"

void print_usage(std::FILE* out);

// Reads the command line into `options` (which holds the defaults); false with a message naming
// the option at fault.
bool parse_options(int argc, char** argv, Options* options, std::string* error);
