#include "Vesk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "bitboard.h"
#include "commands.h"
#include "move_choice.h"

namespace {

// The one game record, alive for the whole run. Static storage keeps the engine free of the C++
// runtime library, which would cost start-up time and memory.
Othello record = kStartPosition;

}  // namespace

Othello* o = &record;

namespace {

// ---------------------------------------------------------------------------------------------
// Handler helpers
// ---------------------------------------------------------------------------------------------

void set_response(char* response, const char* text) {
  std::snprintf(response, kResponseSize, "%s", text);
}

// Fills the response with the reason and reports failure.
bool refuse(char* response, const char* reason) {
  set_response(response, reason);
  return true;
}

// True (and a refusal in the response) when the line gave fewer than `needed` arguments.
bool lacks_arguments(const char** data, int needed, char* response) {
  for (int k = 0; k < needed; ++k) {
    if (data[k] == nullptr) return refuse(response, "missing argument");
  }
  return false;
}

constexpr const char* kProtocolVersion = "1.0.0";

// ---------------------------------------------------------------------------------------------
// Board display
// ---------------------------------------------------------------------------------------------

// The board display works on one row at a time, one byte per column.
constexpr int kBitsPerByte = 8;
// A byte repeated in every column, as the multiplier that spreads one byte over a row.
constexpr U64 kRepeatedByte = kColumnA;
constexpr U64 kRowBits = kRow1;

// Byte c of kRowToBytes[bits] is 0xFF when bit c of `bits` is set.
constexpr auto kRowToBytes = [] {
  std::array<U64, kRowBits + 1> table{};
  for (std::size_t bits = 0; bits <= kRowBits; ++bits) {
    for (int column = 0; column < kBoardSide; ++column) {
      if ((bits >> column) & 1) table[bits] |= kRowBits << (column * kBitsPerByte);
    }
  }
  return table;
}();

// The squares of `board` in the row starting at square `shift`, as a byte mask.
U64 row_mask(U64 board, int shift) { return kRowToBytes[(board >> shift) & kRowBits]; }

// The bytes of `over` where `mask` is set, the bytes of `under` elsewhere.
constexpr U64 byte_blend(U64 under, U64 over, U64 mask) { return (under & ~mask) | (over & mask); }

// The displays are built in one buffer and written at once: the board is printed after every
// move. Each helper appends at `out` and returns the new end, which keeps the cursor in a register.
template <std::size_t N>
char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

char* put_char(char* out, char c) {
  *out = c;
  return out + 1;
}

// `value` in decimal, right-aligned in `width` characters.
char* put_number(char* out, int value, int width = 0) {
  char digits[kMaxIntDigits];
  const int length = write_int(value, digits);
  for (int pad = width - length; pad > 0; --pad) out = put_char(out, ' ');
  for (int k = 0; k < length; ++k) out = put_char(out, digits[k]);
  return out;
}

void write_text(std::FILE* stream, const char* begin, const char* end) {
  std::fwrite(begin, 1, static_cast<std::size_t>(end - begin), stream);
}

// Room for the board display (about 350 bytes) and the reset report (about 500).
constexpr int kDisplaySize = 1024;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

Vesk::Vesk(std::FILE* out, std::FILE* err, int level)
    : EGArray{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
      NBArray{'1', '2', '3', '4', '5', '6', '7', '8'},
      BlackBoard(kStartBlack),
      WhiteBoard(kStartWhite),
      LegalBoard(kStartLegal),
      Color(1),
      Level(level),
      White_Time(-1),
      Black_Time(-1),
      White_On_Clock(false),
      Black_On_Clock(false),
      White_Moves_To_Go(0),
      Black_Moves_To_Go(0),
      Out(out),
      Err(err) {
  for (const Command& command : kCommands) commands_name[command.id] = command.name;
}

// ---------------------------------------------------------------------------------------------
// Game record
// ---------------------------------------------------------------------------------------------

void Vesk::Init_Othello(Othello* othello) {
  othello->ply_count = 0;
  othello->playyer = 0;
  othello->game_over = false;
  othello->black = BlackBoard;
  othello->white = WhiteBoard;
  othello->legal = LegalBoard;
}

U64 Vesk::Get_Player_Board(const Othello* othello) const { return player_discs(*othello); }

U64 Vesk::Get_Opponent_Board(const Othello* othello) const { return opponent_discs(*othello); }

void Vesk::SetCurrentBoard(Othello* othello, U64 bitboard) {
  ((othello->ply_count & 1) ? othello->white : othello->black) = bitboard;
}

void Vesk::SetOpponentBoard(Othello* othello, U64 bitboard) {
  ((othello->ply_count & 1) ? othello->black : othello->white) = bitboard;
}

unsigned Vesk::CountBits(U64 n) { return static_cast<unsigned>(std::popcount(n)); }

void Vesk::SwitchSide(Othello* othello) {
  othello->ply_count = (othello->ply_count + 1) % 2;
  Color = othello->ply_count + 1;
}

// ---------------------------------------------------------------------------------------------
// Rules: the engine's names over the rules core
// ---------------------------------------------------------------------------------------------

void Vesk::CheckMove(Othello* othello) {
  othello->legal = legal_moves(Get_Player_Board(othello), Get_Opponent_Board(othello));
}

U64 Vesk::MoveBitboard(const Othello* othello, int move) const {
  if (must_pass(*othello)) return kPassMarker;
  if (move < 0) return 0;
  const int square = nth_square(othello->legal, static_cast<unsigned>(move));
  return square < 0 ? 0 : square_bit(square);
}

void Vesk::MakeMove(Othello* othello, int move) {
  const unsigned count = CountBits(othello->legal);
  // A negative ordinal compares as a large unsigned value, so every refusal reports 1.
  const bool out_of_range = static_cast<unsigned>(move) >= count;
  if (move < 0 || out_of_range) {
    std::fprintf(Out, "ERROR : %d, %d\n", move, out_of_range ? 1 : 0);
    return;
  }
  // Under the pass marker every ordinal stands for the pass.
  const int the_move =
      must_pass(*othello) ? kPass : nth_square(othello->legal, static_cast<unsigned>(move));
  if (play(othello, the_move) != MoveResult::kRefused) Color = othello->ply_count + 1;
}

// ---------------------------------------------------------------------------------------------
// Move choice
// ---------------------------------------------------------------------------------------------

void Vesk::GenAllMove(const Othello* othello, char* move) {
  const bool white = (othello->ply_count & 1) != 0;
  Clock clock;
  clock.running = white ? White_On_Clock : Black_On_Clock;
  clock.left_ms = white ? White_Time : Black_Time;
  clock.moves_to_go = white ? White_Moves_To_Go : Black_Moves_To_Go;
  const int square = choose_move(*othello, Level, clock);
  if (square < 0) {
    std::strcpy(move, "-");
    return;
  }
  write_square(square, move);
  std::fprintf(Out, "move %s\n", move);
}

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

void Vesk::PrintBoard(const Othello* othello) {
  constexpr int kCellWidth = 3;
  char text[kDisplaySize];
  char* out = text;
  out = put(out, Color == 1 ? "-------------White------------- \n"
                            : "-------------Black------------- \n");
  out = put(out, "Black count ");
  out = put_number(out, static_cast<int>(CountBits(othello->black)));
  out = put(out, "\nWhite count ");
  out = put_number(out, static_cast<int>(CountBits(othello->white)));
  out = put(out, "\nNumber of moves ");
  out = put_number(out, static_cast<int>(CountBits(othello->legal)));
  out = put(out, "\n\nPly ");
  out = put_number(out, othello->ply_count);
  out = put(out, "\n  a  b  c  d  e  f  g  h\n");
  for (int row = 0; row < kBoardSide; ++row) {
    // One byte per column: a disc hides the legal mark, and under the pass marker every empty
    // square shows as legal.
    const int shift = row * kBoardSide;
    U64 marks =
        byte_blend(kRepeatedByte * '-', kRepeatedByte * 'P', row_mask(othello->legal, shift));
    marks = byte_blend(marks, kRepeatedByte * 'O', row_mask(othello->white, shift));
    marks = byte_blend(marks, kRepeatedByte * 'X', row_mask(othello->black, shift));
    // The row digit, then each cell as " X ", " O ", " P " or " - ", then the line feed.
    char* line = out;
    out = put(out, "1 -  -  -  -  -  -  -  - \n");
    line[0] = static_cast<char>('1' + row);
    for (int column = 0; column < kBoardSide; ++column) {
      line[2 + column * kCellWidth] = static_cast<char>(marks >> (column * kBitsPerByte));
    }
  }
  write_text(Out, text, out);
}

void Vesk::initBoardState() {
  // The report keeps its historical layout: X on d4 e5, O on e4 d5, whatever the game holds.
  char iCurrentPosition[kSquareCount];
  for (int square = 0; square < kSquareCount; ++square) {
    const U64 bit = square_bit(square);
    iCurrentPosition[square] = (WhiteBoard & bit) ? 'X' : (BlackBoard & bit) ? 'O' : '-';
  }
  const int iPieceCount[2] = {static_cast<int>(CountBits(BlackBoard)),
                              static_cast<int>(CountBits(WhiteBoard))};

  char text[kDisplaySize];
  char* out = put(text, "\niPieceCount[2]:\n");
  for (int k = 0; k < 2; ++k) {
    out = put_char(out, '[');
    out = put_number(out, k, 2);
    out = put_char(out, ']');
  }
  out = put_char(out, '\n');
  for (int count : iPieceCount) out = put_number(out, count, 4);
  out = put(out, "\n\niCurrentPosition[64]:\n");
  for (int row_start = kSquareCount - kBoardSide; row_start >= 0; row_start -= kBoardSide) {
    for (int j = 0; j < kBoardSide; ++j) {
      out = put_char(out, ' ');
      out = put_char(out, iCurrentPosition[row_start + j]);
      out = put_char(out, ' ');
    }
    out = put(out, " | ");
    for (int j = 0; j < kBoardSide; ++j) {
      out = put_number(out, row_start + j, 2);
      out = put_char(out, ' ');
    }
    out = put_char(out, '\n');
  }
  out = put(out, "\n\n\n\n");
  write_text(Out, text, out);

  std::srand(clock_seed());
  PrintBoard(o);
}

// ---------------------------------------------------------------------------------------------
// Protocol and bookkeeping commands
// ---------------------------------------------------------------------------------------------

bool Vesk::protocol_version(const char**, char* response) {
  set_response(response, kProtocolVersion);
  return false;
}

bool Vesk::name(const char**, char* response) {
  set_response(response, kEngineName);
  return false;
}

bool Vesk::version(const char**, char* response) {
  set_response(response, kEngineVersion);
  return false;
}

// Argument 0: a command name, compared whole and case-sensitively.
bool Vesk::known_command(const char** data, char* response) {
  if (lacks_arguments(data, 1, response)) return true;
  bool known = false;
  for (const char* command : commands_name) known = known || std::strcmp(data[0], command) == 0;
  set_response(response, known ? "true" : "false");
  return false;
}

// The names in id order, one per line, with no line feed after the last.
bool Vesk::list_commands(const char**, char* response) {
  std::size_t used = 0;
  for (const char* command : commands_name) {
    const char* separator = used == 0 ? "" : "\n";
    used += static_cast<std::size_t>(
        std::snprintf(response + used, kResponseSize - used, "%s%s", separator, command));
  }
  return false;
}

bool Vesk::quit(const char**, char*) {
  std::fputs("Bye\n", Err);
  return false;
}

// Arguments 0 and 1 are only reported: the board is always 8 by 8.
bool Vesk::boardsize(const char** data, char* response) {
  if (lacks_arguments(data, 2, response)) return true;
  std::fprintf(Err, "BoardSize: %s x %s\n", data[0], data[1]);
  return false;
}

bool Vesk::num_repetition(const char**, char*) { return false; }
bool Vesk::num_moves_to_draw(const char**, char*) { return false; }
bool Vesk::flip(const char**, char*) { return false; }
bool Vesk::ready(const char**, char*) { return false; }
bool Vesk::time_settings(const char**, char*) { return false; }

// Argument 0: the result text, only reported; the game record is not touched.
bool Vesk::game_over(const char** data, char* response) {
  if (lacks_arguments(data, 1, response)) return true;
  std::fprintf(Err, "Game Result: %s\n", data[0]);
  return false;
}

// Arguments: a colour ("black" sets Black's clock, anything else White's), a time in milliseconds
// and optionally the own moves it must last (without it: the rest of the game). A time that does
// not start with a number that fits an int leaves the clock as it was; any other puts the side on
// a clock, at or below zero one with no time left.
bool Vesk::time_left(const char** data, char* response) {
  if (lacks_arguments(data, 2, response)) return true;
  std::fputs("Enter time_left\n", Out);
  const bool black = std::strcmp(data[0], "black") == 0;
  if (read_int(data[1], black ? &Black_Time : &White_Time)) {
    (black ? Black_On_Clock : White_On_Clock) = true;
    int moves_to_go = 0;
    if (data[2] != nullptr) read_int(data[2], &moves_to_go);
    (black ? Black_Moves_To_Go : White_Moves_To_Go) = std::max(moves_to_go, 0);
  }
  std::fputs("End time_left_sscanf\n", Out);
  std::fprintf(Err, "Time Left(%s): %s\n", data[0], data[1]);
  std::fputs("End time_left_fprintf\n", Out);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Game commands
// ---------------------------------------------------------------------------------------------

bool Vesk::reset_board(const char**, char*) {
  Color = 1;
  Black_Time = -1;
  White_Time = -1;
  Black_On_Clock = false;
  White_On_Clock = false;
  Black_Moves_To_Go = 0;
  White_Moves_To_Go = 0;
  Init_Othello(o);
  initBoardState();
  return false;
}

// Argument 0: a square "a1".."h8", or a pass (anything starting with "-"). A move the game does not
// allow is refused and changes nothing, so the engine never drifts from the controller's position.
bool Vesk::move(const char** data, char* response) {
  if (lacks_arguments(data, 1, response)) return true;
  if (o->game_over) return refuse(response, "game over");
  const bool must_pass = o->legal == kPassMarker;

  if (data[0][0] == '-') {
    if (!must_pass) return refuse(response, "illegal move");
    std::fprintf(Out, "---------%s PASS--------\n", o->ply_count == 1 ? "White" : "Black");
    MakeMove(o, 0);
  } else {
    const int num = parse_square(data[0]);
    if (num < 0) return refuse(response, "invalid square");
    if (must_pass || !(o->legal & square_bit(num))) return refuse(response, "illegal move");
    const int temp = move_ordinal(o->legal, num) + 1;
    // "row *8 + column = square" and "Temp: ordinal + 1", built in one piece: a move is the most
    // frequent command of a game.
    char trace[kDisplaySize];
    char* out = put_number(trace, num / kBoardSide);
    out = put(out, " *8 + ");
    out = put_number(out, num % kBoardSide);
    out = put(out, " = ");
    out = put_number(out, num);
    out = put(out, "\nTemp: ");
    out = put_number(out, temp);
    out = put_char(out, '\n');
    write_text(Out, trace, out);
    MakeMove(o, temp - 1);
  }
  PrintBoard(o);
  return false;
}

// Argument 0: the colour asked for, which only picks the next board header; the square is drawn
// for the side to move. Answers "-" when that side must pass.
bool Vesk::genmove(const char** data, char* response) {
  if (lacks_arguments(data, 1, response)) return true;
  if (o->game_over) return refuse(response, "game over");
  std::fputs("Enter GenMove\n", Out);
  std::fprintf(Out, "data[0] = %s\n", data[0]);
  Color = std::strcmp(data[0], "black") == 0 ? 1 : std::strcmp(data[0], "white") == 0 ? 2 : 0;
  std::fputs("Enter GenMove Color\n", Out);
  char square[kSquareTextLength + 1];
  GenAllMove(o, square);
  set_response(response, square);
  return false;
}

bool Vesk::showboard(const char**, char*) {
  PrintBoard(o);
  return false;
}
