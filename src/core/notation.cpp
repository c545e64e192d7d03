#include "notation.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Numbers and words
// ---------------------------------------------------------------------------------------------

bool read_int(const char* text, int* value) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return false;
  // Accumulated as a negative number, whose range reaches INT_MIN.
  long long parsed = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    parsed = parsed * 10 - (*text - '0');
    if (parsed < INT_MIN) return false;
  }
  if (!negative && parsed < -INT_MAX) return false;
  *value = static_cast<int>(negative ? parsed : -parsed);
  return true;
}

int write_int(int value, char* text) {
  // Counts, plies and command ids are small: one or two digits cover nearly every call.
  if (value >= 0 && value < 100) {
    if (value < 10) {
      text[0] = static_cast<char>('0' + value);
      return 1;
    }
    text[0] = static_cast<char>('0' + value / 10);
    text[1] = static_cast<char>('0' + value % 10);
    return 2;
  }
  // Digits are taken from the magnitude as unsigned, which also holds the lowest int.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char digits[kMaxIntDigits];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  return length;
}

int split_words(char* line, char** words, int capacity) {
  int count = 0;
  char* cursor = line;
  for (;;) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') return count;
    if (count < capacity) words[count] = cursor;
    ++count;
    while (*cursor != ' ' && *cursor != '\0') ++cursor;
    if (*cursor == ' ') *cursor++ = '\0';
  }
}

bool same_word_any_case(const char* text, const char* word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*word))) {
      return false;
    }
  }
  return *text == *word;
}

// ---------------------------------------------------------------------------------------------
// Squares, moves and colours
// ---------------------------------------------------------------------------------------------

int parse_square(const char* text, Letters letters) {
  if (std::strlen(text) != kSquareTextLength) return -1;
  const char letter = letters == Letters::kAnyCase
                          ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])))
                          : text[0];
  const int column = letter - 'a';
  const int row = text[1] - '1';
  if (column < 0 || column >= kBoardSide || row < 0 || row >= kBoardSide) return -1;
  return row * kBoardSide + column;
}

bool parse_move(const char* text, const char* pass_word, int* move, Letters letters) {
  if (same_word_any_case(text, pass_word)) {
    *move = kPass;
    return true;
  }
  const int square = parse_square(text, letters);
  if (square < 0) return false;
  *move = square;
  return true;
}

void write_square(int square, char* text) {
  text[0] = static_cast<char>('a' + square % kBoardSide);
  text[1] = static_cast<char>('1' + square / kBoardSide);
  text[2] = '\0';
}

void write_move(int move, const char* pass_word, char* text) {
  if (move == kPass) {
    std::snprintf(text, kMoveTextSize, "%s", pass_word);
  } else {
    write_square(move, text);
  }
}

std::string move_text(int move, const char* pass_word) {
  char text[kMoveTextSize];
  write_move(move, pass_word, text);
  return text;
}

bool parse_colour(const char* text, int* side) {
  // Each side's initial stands for it too, as GTP allows.
  for (int colour = kBlackSide; colour <= kWhiteSide; ++colour) {
    const char initial[] = {kColourWords[colour][0], '\0'};
    if (same_word_any_case(text, kColourWords[colour]) || same_word_any_case(text, initial)) {
      *side = colour;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Move lists and the board
// ---------------------------------------------------------------------------------------------

const char* play_move_list(Othello* position, const char* text) {
  for (;;) {
    while (*text == ' ') ++text;
    if (*text == '\0') return nullptr;
    char square_text[kSquareTextLength + 1] = {};
    std::strncpy(square_text, text, kSquareTextLength);
    const int square = parse_square(square_text, Letters::kAnyCase);
    if (square < 0) return text;
    if (must_pass(*position)) play(position, kPass);
    if (play(position, square) == MoveResult::kRefused) return text;
    text += kSquareTextLength;
  }
}

std::string move_list_text(const MoveList& moves, const char* pass_word) {
  std::string text;
  for (const int move : moves) {
    if (!text.empty()) text += ' ';
    text += move_text(move, pass_word);
  }
  return text;
}

std::string board_grid(const Othello& position, const char* gap) {
  std::string grid = std::string(" ") + gap + "a b c d e f g h\n";
  for (int row = 0; row < kBoardSide; ++row) {
    grid += static_cast<char>('1' + row);
    grid += gap;
    for (int column = 0; column < kBoardSide; ++column) {
      const U64 bit = square_bit(row * kBoardSide + column);
      if (column > 0) grid += ' ';
      grid += (position.black & bit) ? 'X' : (position.white & bit) ? 'O' : '.';
    }
    grid += '\n';
  }
  return grid;
}

// ---------------------------------------------------------------------------------------------
// Game records (GGF)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr char kGgfBlackDisc = '*';
constexpr char kGgfWhiteDisc = 'O';
constexpr char kGgfEmptySquare = '-';
// A move, its eval and its time.
constexpr char kGgfNoteSeparator = '/';
constexpr std::size_t kGgfMoveParts = 3;
constexpr std::string_view kGgfRecordStart = "(;";
constexpr std::string_view kGgfRecordEnd = ";)";
constexpr char kGgfValueStart = '[';
constexpr char kGgfValueEnd = ']';
constexpr char kGgfEscape = '\\';
constexpr const char* kGgfGameName = "Othello";
constexpr std::string_view kGgfBoardSize = "8";

// A time is "[[hours:]minutes:]seconds", a time control up to three times (main, increment,
// extension); flags after a comma belong to the time they follow.
constexpr char kClockPartSeparator = '/';
constexpr char kClockFieldSeparator = ':';
constexpr char kClockFlagsStart = ',';
constexpr std::size_t kClockParts = 3;
constexpr std::size_t kClockFields = 3;
constexpr int kClockFieldScale = 60;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The parts of `text` between the `separator`s: one more than there are separators.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

// A plain decimal number, "[sign]digits[.digits]" or "[sign].digits", and nothing else: no
// exponent, no "inf" or "nan", which would say nothing a record means.
bool read_decimal(std::string_view text, double* value) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  int digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (is_digit(text[at])) {
      ++digits;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  *value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

// An eval or a time noted with a move: a number, or nothing at all.
bool read_note(std::string_view text, std::optional<double>* note) {
  if (text.empty()) {
    note->reset();
    return true;
  }
  double value;
  if (!read_decimal(text, &value)) return false;
  *note = value;
  return true;
}

// A time "[[hours:]minutes:]seconds" in seconds, only the seconds with a fraction; flags after a
// comma are dropped, and no time at all is zero.
bool read_duration(std::string_view text, double* seconds) {
  text = text.substr(0, text.find(kClockFlagsStart));
  *seconds = 0;
  if (text.empty()) return true;
  const std::vector<std::string_view> fields = split_at(text, kClockFieldSeparator);
  if (fields.size() > kClockFields) return false;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string_view field = fields[k];
    const bool whole = field.find_first_not_of("0123456789") == std::string_view::npos;
    double value;
    if (field.empty() || !is_digit(field[0]) || !read_decimal(field, &value) ||
        (k + 1 < fields.size() && !whole)) {
      return false;
    }
    *seconds = *seconds * kClockFieldScale + value;
  }
  return true;
}

// The board of BO: its size, 64 squares and the side to move, blanks allowed between them.
bool parse_ggf_board(std::string_view text, Othello* position) {
  text = trim_blanks(text);
  if (text.substr(0, kGgfBoardSize.size()) != kGgfBoardSize ||
      text.size() == kGgfBoardSize.size() || !is_blank(text[kGgfBoardSize.size()])) {
    return false;
  }
  U64 black = 0;
  U64 white = 0;
  int square = 0;
  int side = -1;
  for (const char c : text.substr(kGgfBoardSize.size())) {
    if (is_blank(c)) continue;
    if (square < kSquareCount) {
      if (c == kGgfBlackDisc) {
        black |= square_bit(square);
      } else if (c == kGgfWhiteDisc) {
        white |= square_bit(square);
      } else if (c != kGgfEmptySquare) {
        return false;
      }
      ++square;
    } else if (side < 0 && (c == kGgfBlackDisc || c == kGgfWhiteDisc)) {
      side = c == kGgfBlackDisc ? kBlackSide : kWhiteSide;
    } else {
      return false;
    }
  }
  if (side < 0) return false;
  *position = position_from_discs(black, white, side);
  return true;
}

using Properties = std::vector<std::pair<std::string, std::string>>;

// The properties ID[value] of "(;...;)", ids in capitals; false when the text is not so made.
bool split_properties(std::string_view text, Properties* properties) {
  text = trim_blanks(text);
  if (text.size() < kGgfRecordStart.size() + kGgfRecordEnd.size() ||
      text.substr(0, kGgfRecordStart.size()) != kGgfRecordStart ||
      text.substr(text.size() - kGgfRecordEnd.size()) != kGgfRecordEnd) {
    return false;
  }
  text = text.substr(kGgfRecordStart.size(),
                     text.size() - kGgfRecordStart.size() - kGgfRecordEnd.size());
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size()) return true;
    const std::size_t id_start = at;
    while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z') ++at;
    if (at == id_start || at == text.size() || text[at] != kGgfValueStart) return false;
    std::string id(text.substr(id_start, at - id_start));
    std::string value;
    for (++at; at < text.size() && text[at] != kGgfValueEnd; ++at) {
      if (text[at] == kGgfEscape && at + 1 < text.size()) ++at;
      value += text[at];
    }
    if (at == text.size()) return false;
    ++at;
    properties->emplace_back(std::move(id), std::move(value));
  }
}

}  // namespace

std::string ggf_board(const Othello& position) {
  std::string board = std::string(kGgfBoardSize) + " ";
  for (int square = 0; square < kSquareCount; ++square) {
    const U64 bit = square_bit(square);
    board += (position.black & bit)   ? kGgfBlackDisc
             : (position.white & bit) ? kGgfWhiteDisc
                                      : kGgfEmptySquare;
  }
  return board + " " + ((position.ply_count & 1) ? kGgfWhiteDisc : kGgfBlackDisc);
}

bool parse_ggf_move(const char* text, GgfMove* move) {
  const std::vector<std::string_view> parts = split_at(text, kGgfNoteSeparator);
  if (parts.size() > kGgfMoveParts) return false;
  GgfMove parsed = *move;
  parsed.eval.reset();
  parsed.seconds.reset();
  if (!parse_move(std::string(parts[0]).c_str(), kGgfPassWord, &parsed.move) ||
      (parts.size() > 1 && !read_note(parts[1], &parsed.eval)) ||
      (parts.size() > 2 && !read_note(parts[2], &parsed.seconds))) {
    return false;
  }
  *move = parsed;
  return true;
}

bool parse_ggf_clock(const char* text, GgfClock* clock) {
  const std::vector<std::string_view> parts = split_at(text, kClockPartSeparator);
  if (parts.size() > kClockParts) return false;
  double seconds[kClockParts] = {};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!read_duration(parts[k], &seconds[k])) return false;
  }
  *clock = {seconds[0], seconds[1], seconds[2]};
  return true;
}

bool record_move(GgfGame* game, const GgfMove& move) {
  Othello position = game->end;
  const bool implied_pass = move.side != (position.ply_count & 1);
  if (implied_pass) {
    if (!must_pass(position)) return false;
    play(&position, kPass);
  }
  if (play(&position, move.move) == MoveResult::kRefused) return false;
  if (implied_pass) game->moves.push_back({kPass, 1 - move.side, {}, {}});
  game->moves.push_back(move);
  game->end = position;
  return true;
}

bool read_ggf_game(const std::string& text, GgfGame* game, std::string* error) {
  Properties properties;
  if (!split_properties(text, &properties)) {
    *error = "not a game record";
    return false;
  }
  GgfGame read;
  int move_number = 0;
  for (auto& [id, value] : properties) {
    if (id == "B" || id == "W") {
      GgfMove move;
      move.side = id == "B" ? kBlackSide : kWhiteSide;
      const std::string which = "move " + std::to_string(++move_number) + " " + id +
                                kGgfValueStart + value + kGgfValueEnd;
      if (!parse_ggf_move(value.c_str(), &move)) {
        *error = which + " is unreadable";
        return false;
      }
      if (!record_move(&read, move)) {
        *error = which + " is not legal";
        return false;
      }
    } else if (id == "BO") {
      if (move_number > 0) {
        *error = "the board comes after a move";
        return false;
      }
      if (!parse_ggf_board(value, &read.start)) {
        *error = "bad board '" + value + "'";
        return false;
      }
      read.end = read.start;
    } else if (id == "TI" || id == "TB" || id == "TW") {
      TimeControl control;
      if (!parse_time_control(value, &control)) {
        *error = "bad time control '" + value + "'";
        return false;
      }
      if (id != "TW") read.time_controls[kBlackSide] = control;
      if (id != "TB") read.time_controls[kWhiteSide] = control;
    } else {
      if (id == "GM" && !same_word_any_case(value.c_str(), kGgfGameName)) {
        *error = "not an Othello game: GM[" + value + "]";
        return false;
      }
      read.properties.emplace_back(std::move(id), std::move(value));
    }
  }
  *game = std::move(read);
  return true;
}
