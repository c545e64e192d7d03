// Game records in GGF, the Othello game-record format: the one reader and the one writer, used by
// the match runner's records, the NBoard front end, the runner's NBoard seat and the trainer.
//
// A record is "(;" then properties ID[value] then ";)", with nothing around it. Ids are capitals;
// spaces may stand between properties; `\` escapes the next character of a value. Moves are B[..]
// and W[..], the board BO[..], the time controls TI[..] (or TB[..] and TW[..] by colour).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "notation.h"
#include "rules.h"
#include "time_control.h"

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

// Reads a move text such as "F5", "f5/-2.5", "PA//1.25" into *move, leaving its side alone: the
// eval a plain decimal ("-2.5", no exponent), the time plain decimal seconds up to a day, without
// a sign. False, leaving *move alone, for anything else.
bool parse_ggf_move(const char* text, GgfMove* move);

// The text of a move: its square or "PA", then "/EVAL/TIME" as far as it has notes, the eval
// with two decimals and the seconds with three ("f5", "f5//1.234", "f5/-2.50/0.120").
std::string ggf_move_text(const GgfMove& move);

// A time control as a GGF server writes it, "TI[15:00//2:00]": the main time, then optionally the
// time added per move and the extension after the main time, each "[[hours:]minutes:]seconds"
// with an optional ",flags" suffix that is not kept. A part left empty is zero.
struct GgfClock {
  double main_seconds = 0;
  double increment_seconds = 0;
  double extension_seconds = 0;
};

// Reads such a value into *clock. False, leaving *clock alone, when it is not one.
bool parse_ggf_clock(const char* text, GgfClock* clock);

// Reads the value of TI, TB or TW: the runner's own controls as time_control_text() writes them,
// or a server's, a bank of the main time and the increment (the extension, which has no
// counterpart in a clock here, left out). False, leaving *control alone, for anything else.
bool parse_ggf_time_control(const std::string& text, TimeControl* control);

// A property: id and value.
using GgfProperty = std::pair<std::string, std::string>;

// The properties that give each colour its control: TI when both have the same, TB and TW when
// they differ, none when neither plays on a clock.
std::vector<GgfProperty> ggf_clock_properties(const TimeControl (&controls)[2]);

// A result as RE gives it: Black's discs minus White's, a whole number written "+12.000",
// "-4.000" or "0.000"; a game that did not end on the board adds how it ended, ":r" (resigned, or
// forfeited) or ":t" (lost on time), and is no draw.
struct GgfResult {
  enum class Ending { kOnTheBoard, kResigned, kOnTime };
  int difference = 0;
  Ending ending = Ending::kOnTheBoard;
};
std::string ggf_result_text(const GgfResult& result);
// False, leaving *result alone, for any other text, and for a difference beyond the board.
bool parse_ggf_result(const std::string& text, GgfResult* result);

// One game: "(;GM[Othello]PB[..]TI[..]BO[8 <64 squares> <side>]B[f5]W[PA]...;)". The board
// lists the squares a1, b1, .., h8 as `*` (Black), `O` (White) or `-` (empty), spaces allowed
// between them (servers write it row by row), then the side to move (`*` or `O`).
struct GgfGame {
  // Every property but the board and the moves, id and value, in order: the writer writes them
  // back in this order, then the board, then the moves.
  std::vector<GgfProperty> properties;
  Othello start = kStartPosition;  // from BO; the start position when the record has none
  std::vector<GgfMove> moves;      // as played, with the passes a record may leave out
  // What the reader works out; the writer does not look at them.
  Othello end = kStartPosition;  // after the moves
  TimeControl time_controls[2];  // by colour, from TI (or TB and TW); none without
};

// The value of the first property `id` of `game`, or null.
const std::string* ggf_property(const GgfGame& game, const char* id);

// The board as GGF writes it (in `BO[...]`): the board size, the squares a1, b1, .., h8 as `*` for
// Black, `O` for White and `-` for empty, and the side to move, `*` or `O`.
std::string ggf_board(const Othello& position);

// Whether a record may leave out a pass that is due, as GUIs do; the runner writes every pass.
enum class GgfPasses { kWritten, kMayBeLeftOut };

// Reads one game record. False with a message when it is no game record, a property is malformed,
// it names another game than Othello, has a board other than 8x8 or after the first move, an
// unreadable time control, or a move that is unreadable, has a bad time or is not legal (a pass
// left out is not, unless `passes` allows it); *game is then left alone.
bool read_ggf_game(const std::string& text, GgfGame* game, std::string* error,
                   GgfPasses passes = GgfPasses::kWritten);

// The game as one line of GGF, without a line feed: its properties, its board (always), its moves.
// A control character in a value is written as a space, so that a record stays one line.
std::string write_ggf_game(const GgfGame& game);

// Plays `move` for move.side at the end of `game` and appends it. When the other side is to move
// but must pass, a pass that records and GUIs leave out, that pass is appended first. False,
// changing nothing, when the move is not legal for its side there.
bool record_move(GgfGame* game, const GgfMove& move);
