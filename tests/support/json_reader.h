// A strict reader of JSON text for the tests: it refuses anything that is not one whole JSON
// value as the standard writes it, so a half-written or malformed file fails the test that reads
// it. Strict where browsers and scripts are: text must be UTF-8 (no stray byte, overlong form or
// lone surrogate, raw or escaped), a string holds no raw control character and only the standard
// escapes, a number follows the standard's grammar. A number too large for a double reads as
// infinity, as the runner writes one (1e9999).
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One parsed value. `kind` tells which of the other fields counts; the rest keep their defaults,
// and null needs none of them.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool truth = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // `at` throws on a missing name or index, so a test that expects a member stops there instead of
  // reading a made-up null.
  const JsonValue& operator[](const std::string& name) const { return members.at(name); }
  const JsonValue& operator[](std::size_t index) const { return items.at(index); }
};

// A recursive descent parser over one cursor, `at_`. Each grammar method starts at the cursor and
// leaves it after what it read. The first failure is passed straight up and ends the whole read,
// so the cursor need not be restored and the value may be left half filled.
class JsonReader {
 public:
  // False when `text` is not exactly one JSON value (blanks around it allowed).
  static bool read(const std::string& text, JsonValue* value) {
    JsonReader reader(text);
    // The blanks after the value are skipped before the end is checked: "1 " passes, while "1 2"
    // stops at the 2 and is refused.
    return reader.value(value) && (reader.blanks(), reader.at_ == text.size());
  }

 private:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Gives 0 past the end, which is neither a digit nor a UTF-8 continuation byte, so callers can
  // look ahead without checking the length.
  unsigned char byte(std::size_t at) const {
    return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0;
  }
  void blanks() {
    while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  // Skips blanks even when `c` does not follow; otherwise the cursor stays where it is.
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(const std::string& w) {
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool digits() {
    const std::size_t start = at_;
    while (byte(at_) >= '0' && byte(at_) <= '9') ++at_;
    return at_ > start;
  }

  // Picks the reader by the first character, which is left for that reader to take. Whatever
  // matches nothing else goes to `number`, which refuses it unless it starts like one.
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
    return number(v);
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool number(JsonValue* v) {
    const std::size_t start = at_;
    if (byte(at_) == '-') ++at_;
    if (byte(at_) == '0') {
      // A leading zero stands alone: for "01" the cursor stops at the 1, which no caller accepts
      // next.
      ++at_;
    } else if (byte(at_) < '1' || byte(at_) > '9' || !digits()) {
      return false;
    }
    if (byte(at_) == '.' && (++at_, !digits())) return false;
    if (byte(at_) == 'e' || byte(at_) == 'E') {
      ++at_;
      if (byte(at_) == '+' || byte(at_) == '-') ++at_;
      if (!digits()) return false;
    }
    v->kind = JsonValue::Kind::kNumber;
    v->number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // The length of the valid UTF-8 character at `at_` (1 to 4), or 0.
  std::size_t character() const {
    const unsigned char lead = byte(at_);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return 0;
    }
    // Only the second byte has a narrowed range: after e0 and f0 it rules out overlong forms,
    // after ed surrogates, after f4 codes above 10ffff. For example, ed a0 80 would be d800, and
    // a0 is above the limit 9f.
    if (byte(at_ + 1) < low || byte(at_ + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
      if ((byte(at_ + k) & 0xc0) != 0x80) return 0;
    }
    return length;
  }

  bool hex4(unsigned* code) {
    if (at_ + 4 > text_.size()) return false;
    *code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[at_++];
      const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                             : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                    : 16;
      if (digit == 16) return false;
      *code = *code * 16 + digit;
    }
    return true;
  }

  // Expects a code up to 0x10ffff that is no surrogate, which `escaped_code` ensures. For example,
  // e9 becomes the two bytes c3 a9.
  static void append_utf8(unsigned code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xc0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xe0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      *out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      *out += static_cast<char>(0xf0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      *out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // \uXXXX, a surrogate pair written as two of them.
  bool escaped_code(std::string* out) {
    unsigned code = 0;
    if (!hex4(&code)) return false;
    if (code >= 0xdc00 && code <= 0xdfff) return false;
    if (code >= 0xd800 && code <= 0xdbff) {
      unsigned low = 0;
      if (!word("\\u") || !hex4(&low) || low < 0xdc00 || low > 0xdfff) return false;
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    append_utf8(code, out);
    return true;
  }

  bool string(std::string* out) {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_];
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        const std::size_t length = character();
        if (length == 0) return false;
        out->append(text_, at_, length);
        at_ += length;
        continue;
      }
      ++at_;
      // After a backslash that ends the text this reads 0, which matches no escape, so the string
      // is refused.
      const char escape = static_cast<char>(byte(at_++));
      // The two strings run in parallel: `n` is at index 5 in the first, and the line feed is at
      // index 5 in the second.
      const std::string simple = "\"\\/bfnrt";
      const std::string meant = "\"\\/\b\f\n\r\t";
      if (escape == 'u') {
        if (!escaped_code(out)) return false;
      } else if (simple.find(escape) != std::string::npos && escape != '\0') {
        *out += meant[simple.find(escape)];
      } else {
        return false;
      }
    }
    // The loop ends at a quote or at the end of the text, so this fails exactly when the string
    // was never closed.
    return take('"');
  }

  bool array(JsonValue* v) {
    v->kind = JsonValue::Kind::kArray;
    take('[');
    if (take(']')) return true;
    do {
      // The element is read in place. Nested reads grow only its own lists, so the pointer to it
      // stays valid.
      v->items.emplace_back();
      // A value must follow every comma, so "[1,]" fails here on the bracket.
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

  // Not a copy: the reader lives only inside `read`, whose argument outlasts it.
  const std::string& text_;
  std::size_t at_ = 0;
};
