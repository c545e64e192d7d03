/*
 * Describes the command line of each tool as an io::Program: its name, its operands, how many of
 * them it takes, and its options. The small builders at the top make the common kinds of option,
 * and the *_program functions put them together with a few callbacks of their own. A callback
 * checks the text of its option and writes the result through a pointer into the caller's
 * settings, or sets an error and returns false. The settings must therefore outlive the Program
 * built on them. Several help texts quote values from the settings as defaults, so a Program has
 * to be built before any option is applied.
 */
#include "tool_options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "kernel_option.h"
#include "numbers.h"
#include "pattern_eval.h"
#include "player.h"
#include "selectivity.h"

namespace {

constexpr double kMsPerSecond = 1000;

// An option that reads a whole number from `least` to `most` into `value`.
io::Option number_option(const char* name, const char* argument, std::string help, int least,
                         int most, int* value) {
  // The callback keeps `name` as a bare pointer, not a copy, so the name has to live as long as
  // the option; the callers here pass string literals. The bounds are copied, and `value` is
  // written when the option is read, not when it is built.
  return {name, argument, std::move(help),
          [name, least, most, value](const std::string& text, std::string* error) {
            return io::read_option_number(name, text, least, most, value, error);
          }};
}

// A flag can only switch its setting on. The callback ignores its text and cannot fail, so the
// setting must start as false for the flag to mean anything.
io::Option flag_option(const char* name, std::string help, bool* value) {
  return {name, "", std::move(help), [value](const std::string&, std::string*) {
            *value = true;
            return true;
          }};
}

// Only the text of the path is stored. The file is not opened here, so a path that does not exist
// is not noticed at this point. When the option is given again, the later path replaces the
// earlier one.
io::Option path_option(const char* name, const char* argument, std::string help,
                       std::string* value) {
  return {name, argument, std::move(help),
          [name, value](const std::string& text, std::string* error) {
            if (text.empty()) {
              *error = std::string(name) + " takes a file, not ''";
              return false;
            }
            *value = text;
            return true;
          }};
}

io::Option kernel_option(Kernel* kernel) {
  return {"--kernel", "K",
          std::string("rule code to use: ") + kKernelWords +
              "\n(default auto: the fastest this processor runs)",
          [kernel](const std::string& text, std::string* error) {
            // parse_kernel() leaves *kernel alone on an unknown word, so a refused option keeps
            // the kernel chosen before.
            if (parse_kernel(text.c_str(), kernel)) return true;
            *error = io::option_refusal("--kernel", kKernelWords, text);
            return false;
          }};
}

// A number of empty squares from which a solve does something: 0 to 64, or never.
io::Option empties_option(const char* name, std::string help, int* empties) {
  return {name, "E", std::move(help), [name, empties](const std::string& text, std::string* error) {
            // The word is tested before the number, because read_integer() would have no number to
            // find in it. It is stored as a marker value in the same int that otherwise holds the
            // count of empty squares.
            if (text == "never") {
              *empties = search::kNeverEmpties;
              return true;
            }
            long long read = 0;
            // The number is read into a wider local first. The range check to 0..64 makes the cast
            // to int lossless, and *empties stays as it was when the text is refused.
            if (io::read_integer(text, 0, kSquareCount, &read) == io::NumberRead::kNumber) {
              *empties = static_cast<int>(read);
              return true;
            }
            *error = io::option_refusal(
                name, "empty squares from 0 to " + std::to_string(kSquareCount) + ", or never",
                text);
            return false;
          }};
}

// The standard lets hardware_concurrency() return 0 when the number is unknown; the clamp turns
// that into 1 thread, and caps a large machine at kMaxThreads. std::clamp needs its three
// arguments in one type, hence the unsigned bounds.
int default_threads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                     static_cast<unsigned>(search::kMaxThreads)));
}

}  // namespace

io::Program perft_program(PerftSettings* s) {
  // The two numbers after the operands are the fewest and the most that are accepted: 1 and 2
  // here, because DEPTH is required and the bracketed MOVES is not. The other programs below
  // follow the same layout.
  return {"vesk-perft",
          {{"DEPTH", "plies to count, 0 to " + std::to_string(PerftSettings::kMaxDepth)},
           {"[MOVES]", "count from the position after these moves, e.g. f5d6c3"}},
          1,
          2,
          {kernel_option(&s->kernel),
           flag_option("--divide", "print the count under each first move", &s->divide)}};
}

// The default depends on the machine, so it is found at run time. The help text of --threads calls
// the same function, which keeps the number shown there equal to the one used.
SolveSettings::SolveSettings() { limits.threads = default_threads(); }

io::Program solve_program(SolveSettings* s) {
  // The callbacks below capture this reference by reference. That binds them to s->limits itself
  // and not to the local name, so they stay valid after this function returns, for as long as *s
  // does.
  search::SolveLimits& limits = s->limits;
  return {
      "vesk-solve",
      {{"FILE",
        "one problem a line: 64 squares (X, O or -), a space, the side\nto move (X or O), "
        "optionally '; MOVE:SCORE' values to check"}},
      1,
      1,
      {{"--wld", "", "only whether the side to move wins, draws or loses",
        [&limits](const std::string&, std::string*) {
          // Only the goal changes; without --wld it stays as SolveLimits sets it.
          limits.goal = search::Goal::kWinLossDraw;
          return true;
        }},
       flag_option("--verbose",
                   "a line for each selective level on the way too (24@95%),\nand each "
                   "thread's nodes and idle seconds after each solve",
                   &s->verbose),
       empties_option("--estimate",
                      "from E empty squares on, start the exact search from a\nsearch at the "
                      "lowest confidence level (default: " +
                          std::to_string(search::kEstimateEmpties) + ")",
                      &limits.estimate_empties),
       empties_option("--presearch",
                      "from E empty squares on, search at each selective\nconfidence level "
                      "before the exact one (default: never)",
                      &limits.presearch_empties),
       {"--time-limit", "S",
        "give up a position after S seconds (decimals allowed), and\nrefuse a file with a "
        "position too large for that limit",
        [&limits](const std::string& text, std::string* error) {
          // Read into a local, so that a refused text leaves the budget untouched. The lower bound
          // passed to the reader is 0 itself, so the test for a number above 0 has to be made
          // separately; in its negated form it would turn down a NaN as well.
          double seconds = 0;
          if (io::read_decimal(text, 0, SolveSettings::kMaxTimeLimit, &seconds) !=
                  io::NumberRead::kNumber ||
              !(seconds > 0)) {
            *error = io::option_refusal("--time-limit",
                                        "a number of seconds above 0, at most a day", text);
            return false;
          }
          // Seconds become whole milliseconds, so 1.5 is stored as 1500. Rounding to the nearest,
          // instead of cutting off, keeps a product that falls just short of a whole number from
          // losing a millisecond.
          limits.budget_ms = std::llround(seconds * kMsPerSecond);
          return true;
        }},
       number_option("--threads", "N",
                     "search on N threads, 1 to " + std::to_string(search::kMaxThreads) +
                         " (default: every core, here " + std::to_string(default_threads()) + ")",
                     1, search::kMaxThreads, &limits.threads),
       number_option("--hash", "MB",
                     "the transposition table in megabytes, 1 to " +
                         std::to_string(SolveSettings::kMaxHashMegabytes) +
                         " (default:\nsized by the file's deepest problem)",
                     1, SolveSettings::kMaxHashMegabytes, &s->hash_megabytes),
       kernel_option(&limits.kernel),
       path_option("--statistics", "FILE",
                   "the selectivity statistics of FILE (from vesk-mpc), not the\nbuilt-in ones",
                   &s->statistics),
       path_option("--weights", "FILE",
                   "order the moves by the evaluation weights of FILE (from\nvesk-train), not "
                   "the built-in ones",
                   &s->weights)}};
}

// The defaults for plies and depth are quoted from constants, but the one for --max-value from *s,
// because it is held in evaluation units. The text gives it in discs too, and both describe the
// same default only while *s is fresh.
io::Program openings_program(OpeningsSettings* s) {
  return {"vesk-openings",
          {},
          0,
          0,
          {number_option("--plies", "N",
                         "moves from the start position, 1 to " +
                             std::to_string(OpeningsSettings::kMaxPlies) + " (default " +
                             std::to_string(OpeningsSettings::kDefaultPlies) + ")",
                         1, OpeningsSettings::kMaxPlies, &s->plies),
           number_option("--depth", "D",
                         "plies of the search that values each position, 1 to " +
                             std::to_string(OpeningsSettings::kMaxDepth) + " (default " +
                             std::to_string(OpeningsSettings::kDefaultDepth) + ")",
                         1, OpeningsSettings::kMaxDepth, &s->depth),
           number_option("--max-value", "V",
                         "keep the positions valued within V of even, in evaluation\nunits "
                         "(default " +
                             std::to_string(s->max_value) + ": " +
                             std::to_string(OpeningsSettings::kDefaultDiscs) +
                             " discs of final disc difference)",
                         0, search::kWinScore, &s->max_value)}};
}

// The defaults in these texts come from constants of MpcSettings, except the seed's, which is
// written out as 1. Whoever changes the initial seed has to change that text by hand. The limits
// of --depth and the lower limit of --solve-empties come from selectivity, so they move with the
// range that module defines.
io::Program mpc_program(MpcSettings* s) {
  return {
      "vesk-mpc",
      {{"OUTPUT", "the statistics file to write (src/player/vesk.mpc ships)"}},
      1,
      1,
      {number_option("--games", "N",
                     "seeded games whose positions are searched, 1 to " +
                         std::to_string(MpcSettings::kMaxGames) + " (default " +
                         std::to_string(MpcSettings::kDefaultGames) + ")",
                     1, MpcSettings::kMaxGames, &s->games),
       number_option(
           "--seed", "S",
           "the seed of the games, 0 to " + std::to_string(MpcSettings::kMaxSeed) + " (default 1)",
           0, MpcSettings::kMaxSeed, &s->seed),
       number_option("--depth", "D",
                     "the deepest midgame search fitted, " +
                         std::to_string(selectivity::kMinDepth) + " to " +
                         std::to_string(selectivity::kMaxDepth) + " (default " +
                         std::to_string(MpcSettings::kDefaultDepth) + ")",
                     selectivity::kMinDepth, selectivity::kMaxDepth, &s->depth),
       number_option("--solve-empties", "E",
                     "the most empty squares solved exactly, " +
                         std::to_string(selectivity::kMinEmpties) + " to " +
                         std::to_string(MpcSettings::kMostSolveEmpties) + " (default " +
                         std::to_string(MpcSettings::kDefaultSolveEmpties) + ")",
                     selectivity::kMinEmpties, MpcSettings::kMostSolveEmpties, &s->solve_empties),
       number_option("--threads", "T",
                     "positions searched at once, 1 to " + std::to_string(search::kMaxThreads) +
                         " (default " + std::to_string(MpcSettings::kDefaultThreads) + ")",
                     1, search::kMaxThreads, &s->threads),
       path_option("--weights", "FILE",
                   "search with the evaluation weights of FILE (from\nvesk-train), not the "
                   "built-in ones",
                   &s->weights)}};
}

io::Program train_program(TrainSettings* s) {
  // No operand is required and their number has no practical limit, which is why the upper count
  // is the largest size_t. The defaults of --exact, --depth, --held-out and --threads are quoted
  // from *s as it stands during this call.
  return {
      "vesk-train",
      {{"[RECORD...]",
        "the game records to fit (vesk-match --record); with none, --out\ngets weights of "
        "zero: an evaluation that sees nothing"}},
      0,
      std::numeric_limits<std::size_t>::max(),
      {path_option("--out", "FILE", "write the fitted weights to FILE (needed)", &s->out),
       {"--expert", "FILE",
        "also the games of FILE, one a line: YEAR MOVES B-W STATE\n(as wthor-games.txt); may be "
        "given more than once",
        [s](const std::string& text, std::string* error) {
          if (text.empty()) {
            *error = "--expert takes a file, not ''";
            return false;
          }
          // Appending is what lets --expert be given more than once, and it keeps the files in the
          // order of the command line. path_option() would not do here, as it overwrites its one
          // string.
          s->expert.push_back(text);
          return true;
        }},
       number_option("--exact", "N",
                     "label positions with N or fewer empty squares by exact solves\n(default " +
                         std::to_string(s->exact_empties) + ", at most " +
                         std::to_string(TrainSettings::kMaxExactEmpties) + ")",
                     0, TrainSettings::kMaxExactEmpties, &s->exact_empties),
       number_option("--depth", "D",
                     "label the others by searches D plies deep (default " +
                         std::to_string(s->depth) + ", " +
                         std::to_string(pattern_eval::kStageWidth) + " to " +
                         std::to_string(TrainSettings::kMaxDepth) + ")",
                     pattern_eval::kStageWidth, TrainSettings::kMaxDepth, &s->depth),
       {"--ridge", "L", "pull of each weight toward the stage below (default 5)",
        [s](const std::string& text, std::string* error) {
          // The reader writes straight into s->ridge, and the second test then turns down 0. The
          // order matters: after a failed read the && stops before looking at s->ridge, whose
          // earlier positive value would otherwise let bad text pass.
          if (io::read_decimal(text, 0, std::numeric_limits<double>::max(), &s->ridge) ==
                  io::NumberRead::kNumber &&
              s->ridge > 0) {
            return true;
          }
          *error = io::option_refusal("--ridge", "a number above 0", text);
          return false;
        }},
       number_option("--held-out", "K",
                     "hold out one game in K, chosen by its moves, to measure the fit\n(default " +
                         std::to_string(s->held_out_every) + ", 2 to " +
                         std::to_string(TrainSettings::kMostHeldOut) + ")",
                     2, TrainSettings::kMostHeldOut, &s->held_out_every),
       number_option("--threads", "N",
                     "label on N threads (default " + std::to_string(s->threads) + ", at most " +
                         std::to_string(search::kMaxThreads) + ")",
                     1, search::kMaxThreads, &s->threads),
       path_option("--compare", "FILE",
                   "also measure the weights of FILE on the held-out positions", &s->compare),
       path_option("--labels", "FILE", "write every position, its label and its set to FILE",
                   &s->labels),
       path_option("--checkpoint", "DIR",
                   "keep each stage's labels in DIR, and take them from there\nwhen run again on "
                   "the same positions and settings",
                   &s->checkpoint)}};
}

io::Program signature_program(SignatureSettings* s) {
  return {"vesk-bench signature", {}, 0, 0, {kernel_option(&s->kernel)}};
}

// There are no options and so nothing to write to, which is why no settings are passed in. The
// ranges and defaults of the operands are only described here; unlike an option, an operand has no
// callback in this table that checks it.
io::Program game_bench_program() {
  return {"vesk-game-bench",
          {{"[LEVEL]", "the level of both sides, 1 to " + std::to_string(kMaxLevel) + " (default " +
                           std::to_string(GameBenchSettings::kDefaultLevel) + ")"},
           {"[GAMES]", "games to play, 1 to " + std::to_string(GameBenchSettings::kMaxGames) +
                           " (default " + std::to_string(GameBenchSettings::kDefaultGames) + ")"}},
          0,
          2,
          {}};
}

// Exactly one operand is taken, so a session of several lines has to arrive as a single argument.
io::Program session_program() {
  return {"vesk-session", {{"COMMANDS", "the lines of the session, 1 or more"}}, 1, 1, {}};
}

io::Program sprt_simulation_program() {
  // An entry can stand for two operands, so the counts do not follow from the number of entries.
  // RUNS, ELO0 and ELO1 make the least, 3; ALPHA, BETA and the word `normalized` bring it to 6.
  // The range also admits 4 and 5, so the count alone does not say which optional operands were
  // given.
  return {"vesk-sprt-simulation",
          {{"RUNS", "sequential tests run at each truth, 1 or more"},
           {"ELO0 ELO1", "the bounds of the test, ELO0 below ELO1"},
           {"[ALPHA BETA]", "its error rates (default 0.05 each)"},
           {"[normalized]", "ELO0 and ELO1 as normalized Elo"}},
          3,
          6,
          {}};
}
