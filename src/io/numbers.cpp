/*
 * Turns text into numbers strictly. Each reader first checks the characters with plain, then lets
 * from_chars convert through parse, and last compares the result with its range; the caller's
 * value is written only when all three pass. The option readers wrap this and word the refusal for
 * the user.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "printable.h"

namespace io {

namespace {

// Plain decimal only: from_chars takes neither a plus nor blanks, but it would take "inf", "nan"
// and hexadecimal forms of a decimal number.
bool plain(std::string_view text, bool fraction) {
  if (text.empty()) return false;
  // One leading minus is skipped, and a minus alone is refused because no digit follows it.
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    const bool digit = c >= '0' && c <= '9';
    // This only sifts characters: with `fraction` set, "1-2" or "1e" gets through here and is
    // refused in parse, where from_chars stops before the end.
    if (!digit && !(fraction && (c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))) {
      return false;
    }
  }
  return true;
}

// Expects text that passed plain. from_chars neither throws nor depends on the locale, and it
// leaves `value` alone when it fails.
template <typename Number>
NumberRead parse(std::string_view text, Number* value) {
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, *value);
  // Tested before the range: on overflow from_chars still moves past all the digits, so twenty
  // nines read as a long long are out of range, while "12x" is no number.
  if (stop != end) return NumberRead::kNotNumber;
  if (code == std::errc::result_out_of_range) return NumberRead::kOutOfRange;
  return code == std::errc() ? NumberRead::kNumber : NumberRead::kNotNumber;
}

}  // namespace

NumberRead read_integer(std::string_view text, long long least, long long most, long long* value) {
  long long read = 0;
  if (!plain(text, false)) return NumberRead::kNotNumber;
  const NumberRead got = parse(text, &read);
  if (got != NumberRead::kNumber) return got;
  if (read < least || read > most) return NumberRead::kOutOfRange;
  *value = read;
  return NumberRead::kNumber;
}

NumberRead read_unsigned(std::string_view text, unsigned long long most,
                         unsigned long long* value) {
  unsigned long long read = 0;
  if (!plain(text, false)) return NumberRead::kNotNumber;
  // from_chars takes no minus for an unsigned type and would call "-5" no number; it is a number
  // below the range, so it is answered as one. "-0" is refused the same way.
  if (text[0] == '-') return NumberRead::kOutOfRange;
  const NumberRead got = parse(text, &read);
  if (got != NumberRead::kNumber) return got;
  if (read > most) return NumberRead::kOutOfRange;
  *value = read;
  return NumberRead::kNumber;
}

NumberRead read_decimal(std::string_view text, double least, double most, double* value) {
  double read = 0;
  if (!plain(text, true)) return NumberRead::kNotNumber;
  const NumberRead got = parse(text, &read);
  if (got != NumberRead::kNumber) return got;
  if (!std::isfinite(read) || read < least || read > most) return NumberRead::kOutOfRange;
  *value = read;
  return NumberRead::kNumber;
}

std::string option_refusal(const std::string& option, const std::string& what,
                           std::string_view text) {
  return option + " takes " + what + ", not '" + printable(text) + "'";
}

std::string number_range_text(long long least, long long most) {
  // An upper bound that is the type's own largest value is no limit worth telling the user, so
  // only the lower one is named.
  if (most == std::numeric_limits<long long>::max()) {
    return "a number from " + std::to_string(least);
  }
  return "a number from " + std::to_string(least) + " to " + std::to_string(most);
}

bool read_option_seed(const std::string& option, std::string_view text, unsigned long long* value,
                      std::string* error) {
  constexpr unsigned long long kMost = std::numeric_limits<unsigned long long>::max();
  if (read_unsigned(text, kMost, value) == NumberRead::kNumber) return true;
  *error = option_refusal(option, "a whole number from 0 to " + std::to_string(kMost), text);
  return false;
}

bool read_option_decimal(const std::string& option, std::string_view text, double least,
                         double most, double* value, std::string* error) {
  if (read_decimal(text, least, most, value) == NumberRead::kNumber) return true;
  char range[96];
  // %g writes at most 13 characters for a double, as in -1.79769e+308, so both bounds fit in the
  // buffer.
  std::snprintf(range, sizeof range, "a number from %g to %g", least, most);
  *error = option_refusal(option, range, text);
  return false;
}

}  // namespace io
