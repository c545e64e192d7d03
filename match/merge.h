// Puts together the records of one match written by several runs: shards played on other
// machines, or runs resumed into files of their own.
#pragma once

#include <string>
#include <vector>

#include "standings.h"

// Counts the games of every file in `standings`. False with a message when a file cannot be read,
// holds a game of another match than the first game read, or a game appears twice. A last line
// cut short is dropped with a warning, as --resume does.
bool merge_records(const std::vector<std::string>& paths, Standings* standings,
                   std::string* match_key, std::vector<std::string>* warnings, std::string* error);
