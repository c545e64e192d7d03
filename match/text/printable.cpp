/*
 * Copies text byte by byte, spelling control bytes out in hex: a newline becomes the four
 * characters \x0a.
 */
#include "printable.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr int kEscapeSize = 5;  // "\xNN" and its terminator

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and get escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte != kDelete) {
      shown += c;
      continue;
    }
    char escaped[kEscapeSize];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    shown += escaped;
  }
  return shown;
}
