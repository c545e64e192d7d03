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

// The keys that --each accepts, for messages.
std::string each_keys();

// Reads the key=value words of --each into `each`: the settings every --engine gets unless it
// gives its own. False with a message naming the word at fault: name=, cmd= or arg= (they belong
// to one engine), an unknown key, a value that is not one the key takes.
bool parse_each_words(const std::vector<std::string>& words, EngineConfig* each,
                      std::string* error);

// An engine's words `own` with those of --each (`each`) it does not give itself: a key it does not
// give, a variable it does not set with env=. The clock and the timeout of --each are left out:
// they are the run's, as --tc and --timeout give them.
std::vector<std::string> with_each(const std::vector<std::string>& own,
                                   const std::vector<std::string>& each);

// The forms of a clock that --tc and tc= take, for messages.
std::string clock_forms();
