// How positions and moves are written as text: squares, moves and passes, colours, whole
// numbers, words, move lists and the board grid. Every protocol, the match runner and the tools
// read and write through this one copy; nothing else parses a square.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules.h"
#include "time_control.h"

// ---------------------------------------------------------------------------------------------
// Numbers and words
// ---------------------------------------------------------------------------------------------

// Reads a decimal integer the way "%d" does (leading white space, optional sign, digits up to the
// first other character), but refuses a value beyond int instead of overflowing. Returns false,
// leaving *value alone, when the text does not start with such a number.
bool read_int(const char* text, int* value);

// Longest decimal text of an int: a sign and ten digits.
constexpr int kMaxIntDigits = 11;

// Writes `value` in decimal to `text` (at least kMaxIntDigits bytes, no terminator) and returns the
// number of characters written.
int write_int(int value, char* text);

// Cuts `line` in place at runs of spaces. Stores up to `capacity` words and returns how many the
// line holds, which may be more, so that a surplus shows.
int split_words(char* line, char** words, int capacity);

// True when `text` is `word` whole, letters compared without regard to case.
bool same_word_any_case(const char* text, const char* word);

// ---------------------------------------------------------------------------------------------
// Squares, moves and colours
// ---------------------------------------------------------------------------------------------

// Characters of a square text such as "d3", without its terminator.
constexpr int kSquareTextLength = 2;

// Which letters a square text may use: the numbered protocol writes squares in lower case only;
// other programs and file formats write "D3" as well.
enum class Letters { kLowerCase, kAnyCase };

// The square index of a square text "a1".."h8" (whole: "d33" is no square), or -1.
int parse_square(const char* text, Letters letters = Letters::kLowerCase);

// Reads a move: a square text, or `pass_word` whole in any case. False, leaving *move alone, for
// anything else ("passed" is no pass, "d3x" no square).
bool parse_move(const char* text, const char* pass_word, int* move,
                Letters letters = Letters::kAnyCase);

// The pass words of the formats Vesk reads and writes.
constexpr const char* kPassWord = "pass";       // GTP and the tools
constexpr const char* kNumberedPassWord = "-";  // the numbered protocol
constexpr const char* kGgfPassWord = "PA";      // GGF records and NBoard

// Writes the square text of `square` (0..63) and its terminator: 3 bytes.
void write_square(int square, char* text);

// Room for the text of a move and its terminator: a square text, or a pass word of up to four
// characters.
constexpr int kMoveTextSize = 5;

// Writes the text of `move` and its terminator into `text` (kMoveTextSize bytes): its square text,
// or `pass_word` for kPass, since each protocol and file format writes a pass its own way.
void write_move(int move, const char* pass_word, char* text);

// The same as a string.
std::string move_text(int move, const char* pass_word);

// The colour words, by side (0 = Black, 1 = White).
constexpr int kBlackSide = 0;
constexpr int kWhiteSide = 1;
constexpr const char* kColourWords[] = {"black", "white"};

// Reads a colour: "b", "black", "w" or "white", whole, in any case. False, leaving *side alone,
// for anything else ("bx", "whitey").
bool parse_colour(const char* text, int* side);

// ---------------------------------------------------------------------------------------------
// Move lists and the board
// ---------------------------------------------------------------------------------------------

// Moves from a position: square indices, with kPass where a pass is due.
using MoveList = std::vector<int>;

// Plays the moves of a move list such as "f5d6c3" or "F5 d6 c3" (squares in either case, spaces
// optional) on `position`, passing wherever a pass is due, as move lists leave passes out. Returns
// null when every move was played, or the start of the first move that is no square or is not
// legal; the moves before it stay played.
const char* play_move_list(Othello* position, const char* text);

// Square texts of `moves`, `pass_word` for a pass, separated by spaces.
std::string move_list_text(const MoveList& moves, const char* pass_word = kNumberedPassWord);

// The board as a grid: the column letters, then rows 1 to 8, each its digit and the squares
// (X for Black, O for White, . for empty) separated by spaces. `gap` goes between the row digit
// and the first square, and before the letters, so that the columns line up.
std::string board_grid(const Othello& position, const char* gap = " ");

// ---------------------------------------------------------------------------------------------
// Game records (GGF)
// ---------------------------------------------------------------------------------------------

// A move of a GGF game: "f5" (either case) or the pass word "PA", optionally followed by what the
// player noted with it, "/EVAL/TIME": its value in discs from the mover's view and the seconds it
// took. Either may be left out or empty ("f5//1.25"). The NBoard protocol writes moves the same
// way.
struct GgfMove {
  int move = kPass;
  int side = kBlackSide;  // who played it
  std::optional<double> eval;
  std::optional<double> seconds;
};

// Reads a move text such as "F5", "f5/-2.5", "PA//1.25" into *move, leaving its side alone. False,
// leaving *move alone, for anything else.
bool parse_ggf_move(const char* text, GgfMove* move);

// A time control as GGF writes it, "TI[15:00//2:00]": the main time, then optionally the time
// added per move and the extension after the main time, each "[[hours:]minutes:]seconds" with an
// optional ",flags" suffix that is not kept. A part left empty is zero.
struct GgfClock {
  double main_seconds = 0;
  double increment_seconds = 0;
  double extension_seconds = 0;
};

// Reads a TI value into *clock. False, leaving *clock alone, when it is not one.
bool parse_ggf_clock(const char* text, GgfClock* clock);

// One game: "(;GM[Othello]PB[..]TI[..]BO[8 <64 squares> <side>]B[f5]W[PA]...;)". The board
// lists the squares a1, b1, .., h8 as `*` (Black), `O` (White) or `-` (empty), blanks allowed
// between them, then the side to move (`*` or `O`).
struct GgfGame {
  Othello start = kStartPosition;  // from BO; the start position when the record has none
  std::vector<GgfMove> moves;      // as played, with the passes a record may leave out
  Othello end = kStartPosition;    // after the moves
  TimeControl time_controls[2];    // by colour, from TI (or TB and TW); none without
  // The other properties, id and value, in order.
  std::vector<std::pair<std::string, std::string>> properties;
};

// The board as GGF writes it (in `BO[...]`): the board size, the squares a1, b1, .., h8 as `*` for
// Black, `O` for White and `-` for empty, and the side to move, `*` or `O`.
std::string ggf_board(const Othello& position);

// Reads one game record (blanks allowed around it and between properties; `\` escapes the next
// character of a value). False with a message when it is no game record, names another game than
// Othello, has a board other than 8x8 or after the first move, an unreadable time control, or a
// move that is unreadable or not legal; *game is then left alone.
bool read_ggf_game(const std::string& text, GgfGame* game, std::string* error);

// Plays `move` for move.side at the end of `game` and appends it. When the other side is to move
// but must pass, a pass that records and GUIs leave out, that pass is appended first. False,
// changing nothing, when the move is not legal for its side there.
bool record_move(GgfGame* game, const GgfMove& move);
