// The key=value words of --engine, read into an engine's settings.
#pragma once

#include <string>
#include <vector>

#include "engine_config.h"

// The keys that --engine accepts, for messages: "name, cmd, arg, ...".
std::string engine_keys();

// Reads the key=value words of the --engine at `position` (from 1) on the command line. False with
// a message naming that --engine ("--engine 2 (name=L3)") and the word at fault: an unknown key
// (with the accepted ones), a missing cmd, a dir that is no directory, a value that is not one the
// key takes.
bool parse_engine_words(const std::vector<std::string>& words, int position, EngineConfig* config,
                        std::string* error);

// The forms of a clock that --tc and tc= take, for messages.
std::string clock_forms();

bool is_directory(const std::string& path);
