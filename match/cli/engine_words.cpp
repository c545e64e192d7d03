#include "engine_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "printable.h"

namespace {

constexpr const char* kKeys[] = {"name", "cmd", "arg",     "proto",      "dir",
                                 "env",  "tc",  "timeout", "option.NAME"};
// The keys of --each: what engines may share. name= and cmd= name one engine, and arguments
// belong to one program.
constexpr const char* kEachKeys[] = {"proto", "dir", "env", "tc", "timeout", "option.NAME"};

// Whether `text` holds nothing but spaces and tabs, if anything.
bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string clock_forms() {
  return "B+I, B, M/B+I or M/B: seconds B and I up to a day, not both 0, and M from 1 to " +
         std::to_string(kMaxPeriodMoves) + " moves (10+0.1, 60, 40/60+0.5)";
}

std::string engine_keys() {
  std::string keys;
  for (const char* key : kKeys) keys += (keys.empty() ? "" : ", ") + std::string(key);
  return keys;
}

namespace {

// Reads `words` into `config` as the words of `option` (an --engine or --each), which names them
// in the messages. False with a message naming the word at fault.
bool read_words(const std::string& option, const std::vector<std::string>& words,
                EngineConfig* config, std::string* command, std::string* error) {
  std::vector<std::string> seen;
  for (const std::string& word : words) {
    const std::size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    const auto bad = [&](const std::string& what) {
      *error =
          option + ": " + printable(key) + "= takes " + what + ", not '" + printable(value) + "'";
      return false;
    };
    if (equals == std::string::npos) {
      *error = option + " takes KEY=VALUE words, not '" + printable(word) + "'; the keys are " +
               (command != nullptr ? engine_keys() : each_keys());
      return false;
    }
    // Every key but arg and env says one thing: a second one would silently win.
    if (key != "arg" && key != "env") {
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
        *error = option + ": " + printable(key) + "= is given twice";
        return false;
      }
      seen.push_back(key);
    }
    if (key == "name") {
      if (blank(value)) return bad("a name");
      // The name goes to terminals, records and JSON, and a resume compares it as records keep it.
      config->name = printable(value);
    } else if (key == "cmd") {
      if (blank(value)) return bad("a program");
      *command = value;
    } else if (key == "arg") {
      config->argv.push_back(value);
    } else if (key == "proto") {
      bool known = false;
      std::string names;
      for (int k = 0; k < kProtocolCount; ++k) {
        const ProtocolName& protocol = kProtocols[k];
        names += (k == 0                   ? ""
                  : k + 1 < kProtocolCount ? ", "
                                           : " or ") +
                 std::string(protocol.name);
        if (value == protocol.name) {
          config->protocol = protocol.protocol;
          known = true;
        }
      }
      if (!known) return bad(names);
    } else if (key == "dir") {
      if (!std::filesystem::is_directory(value)) {
        *error = option + ": dir '" + printable(value) + "' is not a directory";
        return false;
      }
      config->directory = value;
    } else if (key == "env") {
      if (value.find('=') == std::string::npos || value[0] == '=') return bad("NAME=VALUE");
      config->environment.push_back(value);
    } else if (key == "tc") {
      TimeControl control;
      if (!parse_bank_control(value.c_str(), &control)) return bad(clock_forms());
      config->time_control = control;
    } else if (key.starts_with(kOptionKey)) {
      const std::string name = key.substr(std::string(kOptionKey).size());
      // setoption's words: a name or a value with a space would read as other words.
      if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
        *error = option + ": " + kOptionKey + "NAME=VALUE takes an option's name, not '" +
                 printable(key) + "'";
        return false;
      }
      if (blank(value) || value.find_first_of(" \t") != std::string::npos) {
        return bad("a value without spaces");
      }
      config->options.emplace_back(name, value);
    } else if (key == "timeout") {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
          seconds > kMaxTimeout) {
        char most[32];
        std::snprintf(most, sizeof most, "%g", kMaxTimeout);
        return bad(std::string("a positive number of seconds up to ") + most);
      }
      config->timeout = seconds;
    } else {
      *error = option + ": unknown key '" + printable(key) + "'; the keys are " +
               (command != nullptr ? engine_keys() : each_keys());
      return false;
    }
  }
  return true;
}

// The key of a key=value word, and for env= the variable's name with its '=' ("env=PATH=").
std::string setting_of(const std::string& word) {
  const std::size_t equals = word.find('=');
  if (word.compare(0, equals, "env") != 0) return word.substr(0, equals);
  return word.substr(0, word.find('=', equals + 1) + 1);
}

}  // namespace

std::string each_keys() {
  std::string keys;
  for (const char* key : kEachKeys) keys += (keys.empty() ? "" : ", ") + std::string(key);
  return keys;
}

bool parse_engine_words(const std::vector<std::string>& words, int position, EngineConfig* config,
                        std::string* error) {
  // Messages say which --engine: its place on the command line, and its name when it has one.
  std::string which = "--engine " + std::to_string(position);
  for (const std::string& word : words) {
    if (word.rfind("name=", 0) == 0) {
      which += " (" + printable(word) + ")";
      break;
    }
  }
  std::string command;
  if (!read_words(which, words, config, &command, error)) return false;
  if (command.empty()) {
    *error = which + " needs cmd=PROGRAM";
    return false;
  }
  config->argv.insert(config->argv.begin(), command);
  if (!config->options.empty() && config->protocol != Protocol::kUgi) {
    *error = which + ": " + kOptionKey + config->options.front().first +
             "= sets an option of a UGI engine, and this one is given no proto=ugi";
    return false;
  }
  return true;
}

bool parse_each_words(const std::vector<std::string>& words, EngineConfig* each,
                      std::string* error) {
  for (const std::string& word : words) {
    const std::string key = word.substr(0, word.find('='));
    if (key == "name" || key == "cmd") {
      *error = "--each: " + key + "= names one engine: give it on each --engine";
      return false;
    }
    if (key == "arg") {
      *error = "--each: arg= belongs to one program: give it on each --engine";
      return false;
    }
  }
  return read_words("--each", words, each, nullptr, error);
}

std::vector<std::string> with_each(const std::vector<std::string>& own,
                                   const std::vector<std::string>& each) {
  std::vector<std::string> words;
  for (const std::string& word : each) {
    const std::string setting = setting_of(word);
    // The clock and the timeout of --each are the run's, as --tc and --timeout give them.
    if (setting == "tc" || setting == "timeout") continue;
    const bool overridden =
        std::any_of(own.begin(), own.end(),
                    [&setting](const std::string& mine) { return setting_of(mine) == setting; });
    if (!overridden) words.push_back(word);
  }
  words.insert(words.end(), own.begin(), own.end());
  return words;
}
