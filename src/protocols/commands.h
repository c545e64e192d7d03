// The numbered commands: each command id with its name and its handler in one row, so that the
// enumeration, the name list and the handler table cannot drift apart; the compiler checks that
// the rows stand in id order and that there is one for every id.
#pragma once

#include <cstddef>
#include <iterator>

#include "Vesk.h"

enum COMMANDS {
  PROTOCOL_VERSION,
  NAME,
  VERSION,
  KNOWN_COMMAND,
  LIST_COMMANDS,
  QUIT,
  BOARDSIZE,
  RESET_BOARD,
  NUM_REPETITION,
  NUM_MOVES_TO_DRAW,
  MOVE,
  FLIP,
  GENMOVE,
  GAME_OVER,
  READY,
  TIME_SETTINGS,
  TIME_LEFT,
  SHOWBOARD,
};

using Handler = bool (Vesk::*)(const char** data, char* response);

struct Command {
  COMMANDS id;
  const char* name;
  Handler handler;
};

// clang-format off
inline constexpr Command kCommands[] = {
    {PROTOCOL_VERSION,  "protocol_version",  &Vesk::protocol_version},
    {NAME,              "name",              &Vesk::name},
    {VERSION,           "version",           &Vesk::version},
    {KNOWN_COMMAND,     "known_command",     &Vesk::known_command},
    {LIST_COMMANDS,     "list_commands",     &Vesk::list_commands},
    {QUIT,              "quit",              &Vesk::quit},
    {BOARDSIZE,         "boardsize",         &Vesk::boardsize},
    {RESET_BOARD,       "reset_board",       &Vesk::reset_board},
    {NUM_REPETITION,    "num_repetition",    &Vesk::num_repetition},
    {NUM_MOVES_TO_DRAW, "num_moves_to_draw", &Vesk::num_moves_to_draw},
    {MOVE,              "move",              &Vesk::move},
    {FLIP,              "flip",              &Vesk::flip},
    {GENMOVE,           "genmove",           &Vesk::genmove},
    {GAME_OVER,         "game_over",         &Vesk::game_over},
    {READY,             "ready",             &Vesk::ready},
    {TIME_SETTINGS,     "time_settings",     &Vesk::time_settings},
    {TIME_LEFT,         "time_left",         &Vesk::time_left},
    {SHOWBOARD,         "showboard",         &Vesk::showboard},
};
// clang-format on

constexpr bool rows_in_id_order() {
  for (std::size_t row = 0; row < std::size(kCommands); ++row) {
    if (kCommands[row].id != static_cast<int>(row)) return false;
  }
  return true;
}
static_assert(std::size(kCommands) == kCommandCount && SHOWBOARD == kCommandCount - 1 &&
                  rows_in_id_order(),
              "one row per command id, in id order");
