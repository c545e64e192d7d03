/*
 * Appends JSON to one string while a stack of flags, one per open container, tells whether a comma
 * is due. Every call that starts a key, value or container goes through separate() first, and
 * returns the writer so that calls chain. Callers must match each begin with its end and follow
 * each key with exactly one value or container.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "printable.h"

namespace {

constexpr const char* kPositiveInfinity = "1e9999";
constexpr const char* kNegativeInfinity = "-1e9999";

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = utf8_length(text, at);
    if (length == 0) {
      // JSON text is UTF-8: a byte that starts no character is written as printable() writes it,
      // its backslash escaped.
      out += '\\';
      out += printable(std::string_view(&c, 1));
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

// For {"a":1,"b":2}, key a finds the flag true and clears it, its value only drops after_key_, and
// key b finds the flag false and writes the comma. At the top level the stack is empty and nothing
// is written.
void Json::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

Json& Json::begin_object() {
  separate();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

// No separate() here: the begin call already marked this container as an element of its parent.
Json& Json::end_object() {
  text_ += '}';
  first_.pop_back();
  return *this;
}

Json& Json::begin_array() {
  separate();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

Json& Json::end_array() {
  text_ += ']';
  first_.pop_back();
  return *this;
}

Json& Json::key(const std::string& name) {
  separate();
  text_ += json_string(name) + ':';
  after_key_ = true;
  return *this;
}

Json& Json::value(const std::string& text) {
  separate();
  text_ += json_string(text);
  return *this;
}

Json& Json::value(double number) {
  separate();
  if (std::isnan(number)) {
    text_ += "null";
  } else if (std::isinf(number)) {
    text_ += number > 0 ? kPositiveInfinity : kNegativeInfinity;
  } else {
    // The shortest text that reads back as the same number, so that readers round as this
    // program does.
    char text[32];
    // Adding zero drops the sign of a negative zero. to_chars writes no terminator, so the
    // returned pointer marks the end.
    const auto written = std::to_chars(text, text + sizeof text, number + 0.0);
    text_.append(text, written.ptr);
  }
  return *this;
}

Json& Json::value(long number) {
  separate();
  text_ += std::to_string(number);
  return *this;
}

Json& Json::value(bool truth) {
  separate();
  text_ += truth ? "true" : "false";
  return *this;
}

Json& Json::null() {
  separate();
  text_ += "null";
  return *this;
}

// The text goes in unescaped and must be one complete JSON value.
Json& Json::raw(const std::string& text) {
  separate();
  text_ += text;
  return *this;
}
