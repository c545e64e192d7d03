// A strict reader of JSON text for the tests: it refuses anything that is not one whole JSON
// value, so a half-written or malformed file fails the test that reads it.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Parses JSON text by recursive descent into a tree of JsonValue nodes. JsonReader::read sets a
// reader on the text, and value() picks the rule for the next value from its first character;
// array() and object() call value() again for what they hold. The methods share the position at_,
// which moves forward as text is accepted, and pass false straight up at the first mismatch, so
// the tree is complete only when read returns true.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool truth = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // at() throws std::out_of_range for a missing name, and also when this value is not an object,
  // since members is then empty.
  const JsonValue& operator[](const std::string& name) const { return members.at(name); }
  const JsonValue& operator[](std::size_t index) const { return items.at(index); }
};

class JsonReader {
 public:
  // False when `text` is not exactly one JSON value (blanks around it allowed).
  static bool read(const std::string& text, JsonValue* value) {
    JsonReader reader(text);
    // The comma operator skips trailing blanks before the end test, so `1 ` passes and `1 2` does
    // not.
    return reader.value(value) && (reader.blanks(), reader.at_ == text.size());
  }

 private:
  explicit JsonReader(const std::string& text) : text_(text) {}

  void blanks() {
    while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(const std::string& w) {
    // value() has checked that at_ is inside the text; compare() would throw for a position past
    // the end.
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  bool value(JsonValue* v) {
    blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') {
      v->kind = JsonValue::Kind::kString;
      return string(&v->text);
    }
    if (word("null")) return true;
    for (const bool truth : {true, false}) {
      if (word(truth ? "true" : "false")) {
        v->kind = JsonValue::Kind::kBool;
        v->truth = truth;
        return true;
      }
    }
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    v->number = std::strtod(start, &end);
    // strtod alone would also read `+1`, `.5` or `nan`, so the first character must be a minus
    // sign or a digit.
    if (end == start || (*start != '-' && (*start < '0' || *start > '9'))) return false;
    v->kind = JsonValue::Kind::kNumber;
    at_ += static_cast<std::size_t>(end - start);
    return true;
  }

  bool string(std::string* out) {
    if (!take('"')) return false;
    for (; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      char c = text_[at_];
      // The cast keeps bytes from 0x80 up, as in UTF-8 text, from looking negative where char is
      // signed and being refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) return false;
        c = text_[at_];
        if (c == 'u') {
          if (at_ + 4 >= text_.size()) return false;
          c = static_cast<char>(std::strtol(text_.substr(at_ + 1, 4).c_str(), nullptr, 16));
          at_ += 4;
        } else if (c == 'n' || c == 't' || c == 'r' || c == 'b' || c == 'f') {
          c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : '\f';
        } else if (c != '"' && c != '\\' && c != '/') {
          return false;
        }
      }
      *out += c;
    }
    return take('"');
  }

  bool array(JsonValue* v) {
    v->kind = JsonValue::Kind::kArray;
    take('[');
    if (take(']')) return true;
    do {
      v->items.emplace_back();
      // After a comma another value must follow, so `[1,]` fails here.
      if (!value(&v->items.back())) return false;
    } while (take(','));
    return take(']');
  }

  bool object(JsonValue* v) {
    v->kind = JsonValue::Kind::kObject;
    take('{');
    if (take('}')) return true;
    do {
      std::string name;
      blanks();
      if (!string(&name) || !take(':') || !value(&v->members[name])) return false;
    } while (take(','));
    return take('}');
  }

  const std::string& text_;
  std::size_t at_ = 0;
};
