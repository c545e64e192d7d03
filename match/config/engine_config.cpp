/*
 * Turns a command text into engine settings, and settings back into one line. A config made from a
 * command keeps that text, which engine_text then returns instead of composing words. Otherwise it
 * writes key=value words in a fixed order, so a changed order or quoting would make records see a
 * different engine.
 */
#include "engine_config.h"

#include <string>

#include "printable.h"

namespace {

// Characters a shell word may hold without quotes.
bool plain(const std::string& text) {
  // Counts as not plain, so an empty value is written as ''.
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
  // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const char* protocol_name(Protocol protocol) {
  for (const ProtocolName& known : kProtocols) {
    if (known.protocol == protocol) return known.name;
  }
  return "";
}

}  // namespace

EngineConfig engine_from_command(const std::string& command) {
  EngineConfig config;
  split_engine_command(command, &config.protocol, &config.argv);
  config.command_text = command;
  return config;
}

std::string engine_text(const EngineConfig& config) {
  if (!config.command_text.empty()) return printable(config.command_text);
  std::string text;
  const auto add = [&text](const std::string& key, const std::string& value) {
    text += (text.empty() ? "" : " ") + key + "=" + quoted(value);
  };
  if (!config.name.empty()) add("name", config.name);
  // Needs a non-empty argv, which parse_engine_words ensures by inserting the program first.
  add("cmd", config.argv.front());
  for (std::size_t k = 1; k < config.argv.size(); ++k) add("arg", config.argv[k]);
  // The default protocol is left out, so spelling it out or omitting it gives the same text.
  if (config.protocol != Protocol::kNumbered) add("proto", protocol_name(config.protocol));
  if (!config.directory.empty()) add("dir", config.directory);
  for (const std::string& variable : config.environment) add("env", variable);
  if (config.time_control) add("tc", time_control_text(*config.time_control));
  for (const auto& [name, value] : config.options) add(kOptionKey + name, value);
  return printable(text);
}
