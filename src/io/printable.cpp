#include "printable.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr int kEscapeSize = 5;  // "\xNN" and its terminator
// C1 control characters, U+0080 to U+009F, are two bytes in UTF-8: 0xc2 then 0x80 to 0x9f.
constexpr unsigned char kC1Lead = 0xc2;
constexpr unsigned char kC1Last = 0x9f;

constexpr bool continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

void escape(unsigned char byte, std::string* out) {
  char escaped[kEscapeSize];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  *out += escaped;
}

}  // namespace

std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // no overlong forms
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!continuation(byte(at + k))) return 0;
  }
  return length;
}

namespace {

// The bytes of the character at `at` and whether it is no printable text: a byte that starts no
// UTF-8 character (one byte) or a control character.
std::size_t character_at(std::string_view text, std::size_t at, bool* unprintable) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::size_t length = utf8_length(text, at);
  *unprintable =
      length == 0 || byte < kFirstPrintable || byte == kDelete ||
      (length == 2 && byte == kC1Lead && static_cast<unsigned char>(text[at + 1]) <= kC1Last);
  return length == 0 ? 1 : length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool unprintable = false;
    const std::size_t length = character_at(text, at, &unprintable);
    if (unprintable) {
      // A C1 control is escaped byte by byte, like a byte that starts no character.
      for (std::size_t k = 0; k < length; ++k)
        escape(static_cast<unsigned char>(text[at + k]), &shown);
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}

std::size_t first_unprintable(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size();) {
    bool unprintable = false;
    const std::size_t length = character_at(text, at, &unprintable);
    if (unprintable) return at;
    at += length;
  }
  return std::string_view::npos;
}
