// How positions and moves are written as text: squares, moves and passes, colours, whole
// numbers, words, move lists and the board grid. Every protocol, the match runner and the tools
// read and write through this one copy; nothing else parses a square. Game records are in ggf.h.
#pragma once

#include <string>
#include <vector>

#include "rules.h"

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
// The UGI FEN
// ---------------------------------------------------------------------------------------------

// The position form of the game-agnostic match runners: the eight rows separated by '/', row 1
// first, each from a to h with 'x' for Black, 'o' for White and a digit 1-8 for that many empty
// squares; then, after a space, the side to move, 'x' or 'o'. The start position is
// "8/8/8/3ox3/3xo3/8/8/8 x".
constexpr char kFenBlack = 'x';
constexpr char kFenWhite = 'o';
constexpr char kFenRowSeparator = '/';

// The FEN of `position`.
std::string ugi_fen(const Othello& position);

// Reads the board part `board` and the side part `side` of a FEN into `position`, any board as
// given, a pass due and the end of the game settled as play() settles them. False with the reason
// in *error ("row 3 holds 9 squares"), leaving *position alone.
bool read_ugi_fen(const std::string& board, const std::string& side, Othello* position,
                  std::string* error);
