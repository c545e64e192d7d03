/*
 * Reads lines from a stream and judges each by one rule. read_line gathers the raw bytes and
 * tidies a copy through tidy_line, so that a malformed line is handed back as it came, with the
 * offset from which the two message functions word their text.
 */
#include "lines.h"

#include "printable.h"

namespace io {

namespace {

constexpr unsigned char kFirstText = 0x20;
constexpr unsigned char kDelete = 0x7f;

bool is_control(char c) {
  // Compared unsigned: where char is signed, the bytes of UTF-8 text from 0x80 up would be
  // negative and pass for controls.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < kFirstText && c != '\t') || byte == kDelete;
}

}  // namespace

std::size_t tidy_line(std::string* line) {
  const std::size_t last = line->find_last_not_of(" \t\r");
  line->erase(last == std::string::npos ? 0 : last + 1);
  for (std::size_t at = 0; at < line->size(); ++at) {
    if (is_control((*line)[at])) return at;
  }
  return std::string::npos;
}

const char* malformed_line_text(const std::string& line, std::size_t at) {
  return line[at] == '\0' ? "NUL byte in line" : "control byte in line";
}

std::string control_byte_text(const std::string& line, std::size_t at) {
  return "column " + std::to_string(at + 1) + " holds the byte " + printable(line.substr(at, 1)) +
         ", which is no text";
}

LineRead read_line(std::FILE* in, std::size_t most, std::string* line, std::size_t* at,
                   std::FILE* echo) {
  line->clear();
  bool too_long = false;
  bool any = false;
  int c;
  while ((c = std::getc(in)) != EOF) {
    any = true;
    if (echo != nullptr) std::putc(c, echo);
    if (c == '\n') break;
    // The line feed is tested first, so a line of exactly `most` bytes still passes; trailing
    // blanks count towards the bound.
    if (line->size() == most) {
      too_long = true;
      continue;
    }
    *line += static_cast<char>(c);
  }
  // A lone line feed has set `any`, so an empty line in the middle of the input is a line and not
  // the end.
  if (!any) return LineRead::kEnd;
  if (too_long) return LineRead::kTooLong;
  std::string tidied = *line;
  *at = tidy_line(&tidied);
  if (*at != std::string::npos) return LineRead::kMalformed;
  *line = std::move(tidied);
  return LineRead::kLine;
}

}  // namespace io
