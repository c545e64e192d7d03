// The one reader of the numbers a user or a peer gives (options, protocol arguments): the whole
// text is the number, in plain decimal (an optional minus, then digits; a decimal number may have
// a fraction and an exponent), and a number outside the range its reader takes is refused as out
// of range, never clamped to the nearest one that fits.
#pragma once

#include <string>
#include <string_view>

namespace io {

enum class NumberRead { kNumber, kNotNumber, kOutOfRange };

NumberRead read_integer(std::string_view text, long long least, long long most, long long* value);
NumberRead read_unsigned(std::string_view text, unsigned long long most, unsigned long long* value);
// A finite number from `least` to `most`.
NumberRead read_decimal(std::string_view text, double least, double most, double* value);

// Reads the value of `option` (as "--level") into `value`; false with a message that names the
// option and the text given and says what it takes: "--level takes a number from 0 to 60, not
// '70'".
template <typename Integer>
bool read_option_number(const std::string& option, std::string_view text, long long least,
                        long long most, Integer* value, std::string* error);

bool read_option_seed(const std::string& option, std::string_view text, unsigned long long* value,
                      std::string* error);

bool read_option_decimal(const std::string& option, std::string_view text, double least,
                         double most, double* value, std::string* error);

// "--level takes WHAT, not 'TEXT'", the text shown as printable text.
std::string option_refusal(const std::string& option, const std::string& what,
                           std::string_view text);

// "a number from 0 to 60", "a number from 1" when `most` is the largest the type holds.
std::string number_range_text(long long least, long long most);

template <typename Integer>
bool read_option_number(const std::string& option, std::string_view text, long long least,
                        long long most, Integer* value, std::string* error) {
  long long read = 0;
  if (read_integer(text, least, most, &read) == NumberRead::kNumber) {
    *value = static_cast<Integer>(read);
    return true;
  }
  *error = option_refusal(option, number_range_text(least, most), text);
  return false;
}

}  // namespace io
