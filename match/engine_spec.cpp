/*
 * Turns an engine given on the command line into an EngineSpec, and an EngineSpec back into text.
 * parse_engine_words() reads KEY=VALUE words, while engine_from_command() takes a single command
 * string and keeps it. engine_text() returns that string when there is one and otherwise writes
 * the words anew, quoted for a shell.
 */
#include "engine_spec.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

namespace {

// Feeds only the messages; parse_engine_words() compares with its own literals, so a new key needs
// a branch there too.
constexpr const char* kKeys[] = {"name", "cmd", "arg", "proto", "dir", "env", "tc", "timeout"};

// Characters a shell word may hold without quotes.
bool plain(const std::string& text) {
  // An empty text is not plain, so quoted() writes it as ''.
  if (text.empty()) return false;
  for (const char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("-_./:=+,@%").find(c) != std::string::npos;
    if (!safe) return false;
  }
  return true;
}

// A value as a shell reads it back: in single quotes when it needs them.
std::string quoted(const std::string& text) {
  if (plain(text)) return text;
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const char* protocol_name(Protocol protocol) {
  for (const ProtocolName& known : kProtocols) {
    if (known.protocol == protocol) return known.name;
  }
  return "";
}

bool is_directory(const std::string& path) {
  struct stat status {};
  // stat() follows symbolic links, so a link to a directory passes; a path that cannot be looked
  // up does not.
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string engine_keys() {
  std::string keys;
  for (const char* key : kKeys) keys += (keys.empty() ? "" : ", ") + std::string(key);
  return keys;
}

// Values go into `spec` as they are read, so a false return can leave it partly filled. Repeated
// arg and env words add up in order; for the other keys the last one wins.
bool parse_engine_words(const std::vector<std::string>& words, EngineSpec* spec,
                        std::string* error) {
  std::string command;
  for (const std::string& word : words) {
    // Only the first "=" splits the word: env=A=B has the key env and the value A=B.
    const std::size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    const auto bad = [&](const std::string& what) {
      *error = "--engine: " + key + "= takes " + what + ", not '" + value + "'";
      return false;
    };
    if (equals == std::string::npos) {
      *error = "--engine takes KEY=VALUE words, not '" + word + "'; the keys are " + engine_keys();
      return false;
    }
    if (key == "name") {
      if (value.empty()) return bad("a name");
      spec->name = value;
    } else if (key == "cmd") {
      if (value.empty()) return bad("a program");
      command = value;
    } else if (key == "arg") {
      spec->argv.push_back(value);
    } else if (key == "proto") {
      bool known = false;
      std::string names;
      // The loop goes on after a match because it also builds the list for the message, in the
      // form "a, b or c".
      for (int k = 0; k < kProtocolCount; ++k) {
        const ProtocolName& protocol = kProtocols[k];
        names += (k == 0                   ? ""
                  : k + 1 < kProtocolCount ? ", "
                                           : " or ") +
                 std::string(protocol.name);
        if (value == protocol.name) {
          spec->protocol = protocol.protocol;
          known = true;
        }
      }
      if (!known) return bad(names);
    } else if (key == "dir") {
      if (!is_directory(value)) {
        *error = "--engine: dir '" + value + "' is not a directory";
        return false;
      }
      spec->directory = value;
    } else if (key == "env") {
      // NAME= with nothing after it is accepted and gives an empty variable; a value starting with
      // "=" has no name and is refused.
      if (value.find('=') == std::string::npos || value[0] == '=') return bad("NAME=VALUE");
      spec->environment.push_back(value);
    } else if (key == "tc") {
      TimeControl control;
      if (!parse_bank_control(value.c_str(), &control)) return bad("a clock as --tc takes it");
      spec->time_control = control;
    } else if (key == "timeout") {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      // strtod() leaves `end` at the first character it cannot use, so "5s" fails. An empty value
      // would pass that test and is checked apart; "inf", "nan" and an overflowing "1e999" are
      // caught by isfinite().
      if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
        return bad("a positive number of seconds");
      }
      spec->timeout = seconds;
    } else {
      *error = "--engine: unknown key '" + key + "'; the keys are " + engine_keys();
      return false;
    }
  }
  // Empty only when no cmd word came, as an empty value was refused above.
  if (command.empty()) {
    *error = "--engine " + (spec->name.empty() ? std::string() : "name=" + spec->name + " ") +
             "needs cmd=PROGRAM";
    return false;
  }
  // Put in front last, so the words may come in any order: arg=-x cmd=prog gives prog, -x.
  spec->argv.insert(spec->argv.begin(), command);
  return true;
}

EngineSpec engine_from_command(const std::string& command) {
  EngineSpec spec;
  split_engine_command(command, &spec.protocol, &spec.argv);
  spec.command_text = command;
  return spec;
}

std::string engine_text(const EngineSpec& spec) {
  if (!spec.command_text.empty()) return spec.command_text;
  std::string text;
  const auto add = [&text](const std::string& key, const std::string& value) {
    // Only the value is quoted, as in name='my engine'.
    text += (text.empty() ? "" : " ") + key + "=" + quoted(value);
  };
  if (!spec.name.empty()) add("name", spec.name);
  // Needs a non-empty argv, which a successful parse_engine_words() provides.
  add("cmd", spec.argv.front());
  for (std::size_t k = 1; k < spec.argv.size(); ++k) add("arg", spec.argv[k]);
  if (spec.protocol != Protocol::kNumbered) add("proto", protocol_name(spec.protocol));
  if (!spec.directory.empty()) add("dir", spec.directory);
  for (const std::string& variable : spec.environment) add("env", variable);
  if (spec.time_control) add("tc", time_control_text(*spec.time_control));
  return text;
}
