// A small writer of JSON text: objects, arrays, strings and numbers, with the commas put in.
#pragma once

#include <string>
#include <vector>

class Json {
 public:
  Json& begin_object();
  Json& end_object();
  Json& begin_array();
  Json& end_array();
  // The name of the next member of an object.
  Json& key(const std::string& name);
  Json& value(const std::string& text);
  Json& value(const char* text) { return value(std::string(text)); }
  // An infinite number is written 1e9999 (or -1e9999), which JSON readers take as infinity; a
  // number that is none as null.
  Json& value(double number);
  Json& value(long number);
  Json& value(int number) { return value(static_cast<long>(number)); }
  Json& value(bool truth);
  Json& null();
  // A member holding raw JSON text written elsewhere.
  Json& raw(const std::string& text);

  const std::string& text() const { return text_; }

 private:
  void separate();

  std::string text_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

// `text` as a JSON string, quotes included. '<' is escaped too, so that the text can stand in an
// HTML script element; a byte that is not UTF-8 is written as the text \xNN, so the JSON stays
// valid whatever the text holds.
std::string json_string(const std::string& text);
