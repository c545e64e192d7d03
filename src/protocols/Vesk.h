// Vesk: the game record, the bitboard conventions and the engine class.
#pragma once

#include <cstdio>

#include "engine_name.h"
#include "notation.h"
#include "player.h"
#include "rules.h"

// The game record every command works on; it lives for the whole run and holds the start
// position from static initialisation.
extern Othello* o;

// Size of the response text handed to every handler, terminator included.
constexpr int kResponseSize = 1024;

// A handler's argument slots: the tokens after the command name, null where the line gave none.
constexpr int kArgumentSlots = 10;

// Number of commands: ids 0 to 17.
constexpr int kCommandCount = 18;

class Vesk {
  const char* commands_name[kCommandCount];

 public:
  // Diagnostics go to `out` (board displays, trace lines) and `err` (notes); genmove plays at
  // `level` (see choose_move). Building an engine touches nothing outside it: neither the game
  // record `o` nor the random generator.
  explicit Vesk(std::FILE* out = stdout, std::FILE* err = stderr, int level = kRandomLevel);

  // Command handlers: `data` is argument slot 0, `response` a kResponseSize buffer that is empty
  // on entry. Each returns true when the command failed; the response text then says why.
  bool protocol_version(const char** data, char* response);
  bool name(const char** data, char* response);
  bool version(const char** data, char* response);
  bool known_command(const char** data, char* response);
  bool list_commands(const char** data, char* response);
  bool quit(const char** data, char* response);
  bool boardsize(const char** data, char* response);
  bool reset_board(const char** data, char* response);
  bool num_repetition(const char** data, char* response);
  bool num_moves_to_draw(const char** data, char* response);
  bool move(const char** data, char* response);
  bool flip(const char** data, char* response);
  bool genmove(const char** data, char* response);
  bool game_over(const char** data, char* response);
  bool ready(const char** data, char* response);
  bool time_settings(const char** data, char* response);
  bool time_left(const char** data, char* response);
  bool showboard(const char** data, char* response);

  // Loads the start position; leaves Color alone.
  void Init_Othello(Othello* othello);
  // Disc boards of the side to move and of its opponent, chosen by the low bit of ply_count.
  U64 Get_Player_Board(const Othello* othello) const;
  U64 Get_Opponent_Board(const Othello* othello) const;
  void SetCurrentBoard(Othello* othello, U64 bitboard);
  void SetOpponentBoard(Othello* othello, U64 bitboard);
  static unsigned CountBits(U64 n);
  // Hands the turn to the other side and keeps Color naming the side to move.
  void SwitchSide(Othello* othello);

  // Recomputes `legal` for the side to move; changes nothing else.
  void CheckMove(Othello* othello);
  // Plays move ordinal `move` (rank among the set bits of `legal`, lowest square first), or the
  // pass under kPassMarker, then settles a forced pass or the end of the game. An ordinal out of
  // range prints the trace line "ERROR : <move>, 1" and changes nothing.
  void MakeMove(Othello* othello, int move);
  // Single-bit board of the legal square of ordinal `move`; all ones under kPassMarker; 0 when no
  // legal square has that ordinal.
  U64 MoveBitboard(const Othello* othello, int move) const;

  // Chooses a legal square at the engine's level with the clock of the side to move, and writes
  // its text ("d3") into `move` (3 bytes at least). When the side to move must pass, or the game
  // is over, writes "-" and draws nothing.
  void GenAllMove(const Othello* othello, char* move);

  // The 15-line board display of `othello`, its header picked by Color.
  void PrintBoard(const Othello* othello);
  // The reset report, the seeding of the generator and the board display of `o`.
  void initBoardState();

  char EGArray[8];
  char NBArray[8];
  U64 BlackBoard;
  U64 WhiteBoard;
  U64 LegalBoard;

  // Color names the side for the board header only: 1 = Black, 2 = White, 0 = neither.
  int GetColor() const { return Color; }

 private:
  int Color;
  int Level;
  // Milliseconds left as time_left gave them (-1 after a reset), whether it gave them since the
  // last reset (a side plays on a clock from then on, even at or below zero), and the own moves
  // they must last (0: the rest of the game).
  int White_Time;
  int Black_Time;
  bool White_On_Clock;
  bool Black_On_Clock;
  int White_Moves_To_Go;
  int Black_Moves_To_Go;
  std::FILE* Out;
  std::FILE* Err;
};
