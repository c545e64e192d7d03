/*
 * Converts between text and the values the rules work on: integers, words, squares, moves, sides
 * and whole positions. A square is row * 8 + column counted from a1; parse_square() and
 * write_square() are the two directions of that mapping, and the move functions go through them.
 * The parsers signal failure by their return value and store a result only on success, whereas
 * play_move_list() changes the position as it goes. Positions change only through play() and
 * position_from_discs(), which keep the legal squares and a due pass in step with the discs.
 */
#include "notation.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Numbers and words
// ---------------------------------------------------------------------------------------------

bool read_int(const char* text, int* value) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // A sign needs a digit right behind it, so "-", "+-5" and empty text are refused here.
  if (*text < '0' || *text > '9') return false;
  // Accumulated as a negative number, whose range reaches INT_MIN.
  long long parsed = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    parsed = parsed * 10 - (*text - '0');
    // Checked after every digit, so parsed is never below INT_MIN when it is multiplied by ten and
    // long long cannot overflow, however long the digit string.
    if (parsed < INT_MIN) return false;
  }
  // INT_MIN has no positive counterpart: "2147483648" gets through the loop as -2147483648 and is
  // refused here, while "-2147483648" is accepted.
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
  // Digits come out lowest first and are then copied backwards: -305 collects 5, 0, 3 and is
  // written as "-305", length 4.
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
    // Surplus words are still counted and terminated, but their starts are not stored.
    if (count < capacity) words[count] = cursor;
    ++count;
    while (*cursor != ' ' && *cursor != '\0') ++cursor;
    // Only a space is overwritten and stepped over; at the end of the line the cursor stays on the
    // terminator, which the next round needs to stop.
    if (*cursor == ' ') *cursor++ = '\0';
  }
}

bool same_word_any_case(const char* text, const char* word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    // The casts matter because tolower() is undefined for negative values other than EOF, which a
    // plain char may hold.
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*word))) {
      return false;
    }
  }
  // At least one text has ended here, so equality means both have: "pas" does not match "pass".
  return *text == *word;
}

// ---------------------------------------------------------------------------------------------
// Squares, moves and colours
// ---------------------------------------------------------------------------------------------

int parse_square(const char* text, Letters letters) {
  // The length test comes first, so both characters read below exist.
  if (std::strlen(text) != kSquareTextLength) return -1;
  const char letter = letters == Letters::kAnyCase
                          ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])))
                          : text[0];
  const int column = letter - 'a';
  const int row = text[1] - '1';
  if (column < 0 || column >= kBoardSide || row < 0 || row >= kBoardSide) return -1;
  // For "d3", column 3 and row 2 give 2 * 8 + 3 = 19.
  return row * kBoardSide + column;
}

bool parse_move(const char* text, const char* pass_word, int* move, Letters letters) {
  // The pass word ignores case even when letters restricts squares to lower case.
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
    // A pass word longer than four characters is cut to fit, still terminated.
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
    // The initial is made a one-letter string so that it too must match whole: "b" passes, "bx"
    // does not.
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
    // strncpy() adds no terminator when two characters are copied; the zeroed third byte supplies
    // it. A lone last letter gives a text of length 1, which parse_square() refuses.
    char square_text[kSquareTextLength + 1] = {};
    std::strncpy(square_text, text, kSquareTextLength);
    const int square = parse_square(square_text, Letters::kAnyCase);
    if (square < 0) return text;
    // Passing waits until the text has parsed as a square, so neither a malformed entry nor the
    // end of the list triggers a pass. A pass played here stays played if the square is then
    // refused.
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
// The UGI FEN
// ---------------------------------------------------------------------------------------------

std::string ugi_fen(const Othello& position) {
  std::string fen;
  for (int row = 0; row < kBoardSide; ++row) {
    if (row > 0) fen += kFenRowSeparator;
    int empties = 0;
    for (int column = 0; column < kBoardSide; ++column) {
      const U64 bit = square_bit(row * kBoardSide + column);
      if (((position.black | position.white) & bit) == 0) {
        ++empties;
        continue;
      }
      // A run of empty squares is written when a disc or the row's end closes it: row 4 of the
      // start position becomes "3ox3".
      if (empties > 0) fen += static_cast<char>('0' + empties);
      empties = 0;
      fen += (position.black & bit) ? kFenBlack : kFenWhite;
    }
    if (empties > 0) fen += static_cast<char>('0' + empties);
  }
  fen += ' ';
  fen += (position.ply_count & 1) ? kFenWhite : kFenBlack;
  return fen;
}

bool read_ugi_fen(const std::string& board, const std::string& side, Othello* position,
                  std::string* error) {
  // Indexed by side, Black first. The discs gather here, and *position is written only once board
  // and side have both passed.
  U64 discs[2] = {0, 0};
  int row = 0;
  int column = 0;
  // Captures row by reference, so each message names the row reached at that moment, counted from
  // 1.
  const auto row_name = [&row] { return "row " + std::to_string(row + 1); };
  for (const char c : board) {
    if (c == kFenRowSeparator) {
      // A separator closes a row, which must be full by then. The last row has no separator, so it
      // is checked after the loop.
      if (column != kBoardSide) {
        *error = row_name() + " holds " + std::to_string(column) + " squares, not 8";
        return false;
      }
      if (++row == kBoardSide) {
        *error = "more than 8 rows";
        return false;
      }
      column = 0;
      continue;
    }
    const bool empties = c >= '1' && c <= '0' + kBoardSide;
    if (!empties && c != kFenBlack && c != kFenWhite) {
      *error = row_name() + ": '" + std::string(1, c) + "' is no square (x, o or a digit 1-8)";
      return false;
    }
    const int width = empties ? c - '0' : 1;
    // Tested before any disc is set, which keeps the square index inside its row: in "7x1" the x
    // fills column 7 and the final 1 would make 9.
    if (column + width > kBoardSide) {
      *error = row_name() + " holds more than 8 squares";
      return false;
    }
    if (!empties) discs[c == kFenWhite ? 1 : 0] |= square_bit(row * kBoardSide + column);
    column += width;
  }
  // Too few rows is reported ahead of a short last row: "8/8/3" gives "only 3 rows, not 8".
  if (row != kBoardSide - 1 || column != kBoardSide) {
    *error = row < kBoardSide - 1
                 ? "only " + std::to_string(row + 1) + " rows, not 8"
                 : row_name() + " holds " + std::to_string(column) + " squares, not 8";
    return false;
  }
  if (side.empty()) {
    *error = "no side to move after the board: x or o";
    return false;
  }
  if (side.size() != 1 || (side[0] != kFenBlack && side[0] != kFenWhite)) {
    *error = "the side to move is '" + side + "', not x or o";
    return false;
  }
  *position = position_from_discs(discs[0], discs[1], side[0] == kFenWhite ? 1 : 0);
  return true;
}
