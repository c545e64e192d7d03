// vesk-match's command line: its help, and the settings of a run read and checked in one place.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run_options.h"

void print_usage(std::FILE* out);

// Every option of the table, as the help lists them.
std::vector<std::string> match_option_names();

// Reads the command line into `options` (which holds the defaults); false with a message naming
// the option at fault.
bool parse_options(int argc, char** argv, Options* options, std::string* error);

// Reads the command line as every program does (options.h): the help on standard output after
// --help, a mistake named on standard error. io::kRun, or the status to exit with.
int read_command_line(int argc, char** argv, Options* options);

// The refusals of a merge's options that wait for its records, whose engines are `names`: --sprt
// takes two of them, --anchor one of theirs (into `anchor`, or kPoolMean). False with a message.
bool check_merged_options(const Options& options, const std::vector<std::string>& names,
                          int* anchor, std::string* error);
