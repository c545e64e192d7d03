// Text that an engine sent, or a name a user gave, made safe to show and to write: a control
// byte could move a terminal's cursor, clear its screen or end a record's line, and a byte that
// is not UTF-8 makes a JSON file unreadable. Each such byte is written out as \xNN; text that is
// valid UTF-8 without control characters comes back as it is, so the form is the same however
// often it is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string printable(std::string_view text);

// The length of the valid UTF-8 character that starts `text` at `at` (1 to 4), or 0 when the
// byte there starts none: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a code point past U+10FFFF.
std::size_t utf8_length(std::string_view text, std::size_t at);

// Where the first character from `from` on that printable() would escape starts, or npos.
std::size_t first_unprintable(std::string_view text, std::size_t from = 0);
