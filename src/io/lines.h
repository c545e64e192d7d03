// The one rule for a line of text, whoever sends it (a controller to the engine's protocols, an
// engine to the runner) and whatever file holds it (openings, records, problems): a line is the
// bytes before its line feed; blanks (spaces and tabs) and carriage returns at its end are
// dropped, as systems that end lines with a carriage return and editors that leave blanks behind
// write them; any other control byte (a NUL, an escape, DEL, a carriage return before the end)
// makes the whole line malformed. Such a line is answered or refused as a whole, never cut at the
// byte nor run in part.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace io {

// Drops the blanks and carriage returns that end `line`; npos, or the offset of the first
// control byte left in it that makes it malformed.
std::size_t tidy_line(std::string* line);

// What a protocol answers to a malformed line: "NUL byte in line" or "control byte in line".
const char* malformed_line_text(const std::string& line, std::size_t at);

// Where a file's line is malformed: "column 3 holds the byte \x1b, which is no text".
std::string control_byte_text(const std::string& line, std::size_t at);

enum class LineRead { kLine, kTooLong, kMalformed, kEnd };

// Reads the next line of `in` into `line`, tidied by the rule above, at most `most` bytes long
// before tidying. The rest of an overlong line is read too, so it never runs as a line of its
// own. Every byte read, the line feed included, is copied to `echo` when it is not null.
// kMalformed leaves the untidied line, with the offset of its control byte in `at`; kEnd comes
// at the end of the input when no byte of a line was read.
LineRead read_line(std::FILE* in, std::size_t most, std::string* line, std::size_t* at,
                   std::FILE* echo = nullptr);

}  // namespace io
