// vesk-match: referees games between two engine processes, from openings played in colour-swapped
// pairs, several games at once when asked, keeps a durable game record and sums the match up with
// its statistics; it also sums up a match from the records of its shards.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "game.h"
#include "merge.h"
#include "notation.h"
#include "openings.h"
#include "record.h"
#include "standings.h"
#include "statistics.h"
#include "summary.h"

namespace {

constexpr double kDefaultTimeout = 10;
constexpr int kDefaultOpeningPlies = 8;
constexpr std::uint64_t kDefaultSeed = 1;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kSignalExitBase = 128;
constexpr mode_t kLogDirMode = 0755;
// More game slots than this would only queue engine processes for the same cores.
constexpr long kMaxConcurrency = 256;
const char* const kColourName[kEngines] = {"Black", "White"};
constexpr const char* kClearLine = "\r\033[K";

// Set when every game must stop: a signal came, the sequential test decided, or an engine could
// not start. Games in progress end as interrupted and are not counted.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
// Set by a signal alone: engines are then not waited for, even mid-answer. A game cut short so
// is interrupted like any other and not counted.
std::atomic<bool> g_signalled{false};

void on_signal(int signal) {
  g_signal = signal;
  g_signalled = true;
  g_stop = true;
}

struct Options {
  std::string command[kEngines];  // engine A (Black in odd games) and engine B
  long games = 1;
  double timeout = kDefaultTimeout;
  std::string openings_file;  // empty: random openings, "none": the start position
  bool openings_given = false;
  int start = 1;
  int random_plies = kDefaultOpeningPlies;
  std::uint64_t seed = kDefaultSeed;
  bool sprt = false;
  SprtSettings sprt_settings;
  std::string record;
  bool resume = false;
  std::string engine_log;
  long concurrency = 1;
  Shard shard;
  std::vector<std::string> merge;  // record files to sum up instead of playing
};

// The engine next to this executable, so that the runner works from any directory.
std::string default_engine() {
  char path[4096];
  const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "build/vesk";
  path[length] = '\0';
  const std::string self = path;
  return self.substr(0, self.rfind('/') + 1) + "vesk";
}

void print_usage(std::FILE* out) {
  std::fprintf(
      out,
      "usage: vesk-match [options]\n"
      "  --black CMD              engine A, Black in odd games (default: vesk beside this tool)\n"
      "  --white CMD              engine B, Black in even games (default: the same)\n"
      "  --games N                games to play (default 1; one game shows every move)\n"
      "  --openings FILE|none     openings, one move list per line, used in file order\n"
      "  --start K                begin at opening K of the file (default 1)\n"
      "  --random-openings PLIES  random openings of PLIES moves (default %d for more than 1 "
      "game)\n"
      "  --seed S                 seed of the random openings (default %llu)\n"
      "  --sprt ELO0 ELO1 [ALPHA BETA]  stop when the test decides (default 0.05 0.05)\n"
      "  --record FILE            append each finished game to FILE as a GGF line\n"
      "  --resume                 play only the games FILE does not hold yet\n"
      "  --engine-log DIR         keep each engine's standard error and commands in DIR\n"
      "  --concurrency N          play N games at once, each with its own engines (default 1)\n"
      "  --shard I/N              play only the pairs whose index is I modulo N (0 <= I < N)\n"
      "  --merge FILE...          sum up the records of one match, with --sprt its verdict\n"
      "  --timeout S              seconds an engine may take per answer (default %g)\n"
      "  --help                   show this and exit\n",
      kDefaultOpeningPlies, static_cast<unsigned long long>(kDefaultSeed), kDefaultTimeout);
}

// Whole-text numbers; the target changes only when the text is one.
bool read_long(const char* text, long* value) {
  char* end = nullptr;
  const long read = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0') return false;
  *value = read;
  return true;
}

bool read_double(const char* text, double* value) {
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !std::isfinite(read)) return false;
  *value = read;
  return true;
}

// "I/N" with 0 <= I < N.
bool read_shard(const char* text, Shard* shard) {
  const std::string whole = text;
  const std::size_t slash = whole.find('/');
  long index = 0, count = 0;
  if (slash == std::string::npos || !read_long(whole.substr(0, slash).c_str(), &index) ||
      !read_long(whole.substr(slash + 1).c_str(), &count) || index < 0 || index >= count) {
    return false;
  }
  *shard = {index, count};
  return true;
}

// Reads the command line; false with a message naming the option at fault.
bool parse_options(int argc, char** argv, Options* options, std::string* error) {
  const auto value = [&](int* k, const std::string& option, const char** text) {
    if (*k + 1 >= argc) {
      *error = option + " needs a value";
      return false;
    }
    *text = argv[++*k];
    return true;
  };
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    const char* text = nullptr;
    long number = 0;
    const auto bad = [&](const std::string& what) {
      *error = option + " takes " + what + ", not '" + text + "'";
      return false;
    };
    if (option == "--black" || option == "--white") {
      if (!value(&k, option, &text)) return false;
      options->command[option == "--black" ? 0 : 1] = text;
    } else if (option == "--games") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &options->games) || options->games < 1) return bad("a number from 1");
    } else if (option == "--timeout") {
      if (!value(&k, option, &text)) return false;
      if (!read_double(text, &options->timeout) || options->timeout <= 0) {
        return bad("a positive number of seconds");
      }
    } else if (option == "--openings") {
      if (!value(&k, option, &text)) return false;
      options->openings_file = text;
      options->openings_given = true;
    } else if (option == "--start") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &number) || number < 1 || number > std::numeric_limits<int>::max()) {
        return bad("a number from 1");
      }
      options->start = static_cast<int>(number);
    } else if (option == "--random-openings") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &number) || number < 0 || number > kSquareCount) {
        return bad("a number of moves from 0 to " + std::to_string(kSquareCount));
      }
      options->random_plies = static_cast<int>(number);
      options->openings_file.clear();
      options->openings_given = true;
    } else if (option == "--seed") {
      if (!value(&k, option, &text)) return false;
      char* end = nullptr;
      options->seed = std::strtoull(text, &end, 10);
      if (*text == '\0' || *text == '-' || *end != '\0') return bad("a whole number");
    } else if (option == "--sprt") {
      SprtSettings& sprt = options->sprt_settings;
      double* values[] = {&sprt.elo0, &sprt.elo1, &sprt.alpha, &sprt.beta};
      constexpr int kRequired = 2;
      int read = 0;
      for (double* target : values) {
        const bool given = k + 1 < argc && read_double(argv[k + 1], target);
        if (!given && read < kRequired) {
          *error = "--sprt takes ELO0 ELO1 and optionally ALPHA BETA";
          return false;
        }
        if (!given) break;
        ++k;
        ++read;
      }
      if (read == kRequired + 1 || !(sprt.elo0 < sprt.elo1) ||
          !(sprt.alpha > 0 && sprt.alpha < 1) || !(sprt.beta > 0 && sprt.beta < 1)) {
        *error = "--sprt takes ELO0 < ELO1, then ALPHA and BETA between 0 and 1";
        return false;
      }
      options->sprt = true;
    } else if (option == "--record") {
      if (!value(&k, option, &text)) return false;
      options->record = text;
    } else if (option == "--engine-log") {
      if (!value(&k, option, &text)) return false;
      options->engine_log = text;
    } else if (option == "--resume") {
      options->resume = true;
    } else if (option == "--concurrency") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &options->concurrency) || options->concurrency < 1 ||
          options->concurrency > kMaxConcurrency) {
        return bad(("a number from 1 to " + std::to_string(kMaxConcurrency)).c_str());
      }
    } else if (option == "--shard") {
      if (!value(&k, option, &text)) return false;
      if (!read_shard(text, &options->shard)) return bad("I/N with 0 <= I < N");
    } else if (option == "--merge") {
      while (k + 1 < argc && std::string(argv[k + 1]).rfind("--", 0) != 0) {
        options->merge.push_back(argv[++k]);
      }
      if (options->merge.empty()) {
        *error = "--merge needs record files";
        return false;
      }
    } else {
      *error = "unknown option '" + option + "'";
      return false;
    }
  }
  if (options->resume && options->record.empty()) {
    *error = "--resume needs --record FILE";
    return false;
  }
  if (options->sprt && options->shard.count > 1) {
    *error = "--sprt decides on the whole match: give it to --merge, not to a --shard";
    return false;
  }
  return true;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d_%H:%M:%S", &parts);
  return text;
}

// The engines of one game slot. A slot plays whole games one after another on its own pair, so
// games in different slots share nothing but the results and the record.
struct Slot {
  std::unique_ptr<Engine> engines[kEngines];
};

class Match {
 public:
  Match(const Options& options, OpeningSource openings, std::FILE* report)
      : options_(options), openings_(std::move(openings)), report_(report) {
    key_ = "A " + options.command[0] + " | B " + options.command[1] + " | openings " +
           openings_.description();
  }

  int run() {
    for (int engine = 0; engine < kEngines; ++engine) {
      std::fprintf(report_, "%c: %s\n", 'A' + engine, options_.command[engine].c_str());
    }
    std::string error;
    if (!open_record(&error) || !make_log_dir(&error)) return fail(error);
    long to_play = 0;
    for (long game = 1; game <= options_.games; ++game) {
      if (options_.shard.holds(game) && !standings_.has(game)) ++to_play;
    }
    total_ = standings_.games() + to_play;
    make_slots(std::max(1L, std::min(options_.concurrency, to_play)));
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (std::size_t slot = 1; slot < slots_.size(); ++slot) {
      threads.emplace_back([this, slot] { work(&slots_[slot]); });
    }
    work(&slots_[0]);
    for (std::thread& thread : threads) thread.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!error_.empty()) return fail(error_);
    if (progress_shown_) std::fputs(kClearLine, report_);
    summarise(seconds);
    return g_signal != 0 ? kSignalExitBase + g_signal : 0;
  }

 private:
  bool single_game() const { return options_.games == 1; }

  void make_slots(long count) {
    slots_.resize(static_cast<std::size_t>(count));
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
      for (int engine = 0; engine < kEngines; ++engine) {
        slots_[slot].engines[engine] =
            make_engine(options_.command[engine], engine_settings(engine, slot));
      }
    }
  }

  EngineSettings engine_settings(int engine, std::size_t slot) const {
    EngineSettings settings;
    settings.timeout = options_.timeout;
    settings.interrupt = &g_signalled;
    if (!options_.engine_log.empty()) {
      const std::string label(1, static_cast<char>('A' + engine));
      std::string base = options_.engine_log + "/engine-" + label;
      // Engines playing at the same time never share a log file.
      if (slots_.size() > 1) base.append("-").append(std::to_string(slot + 1));
      settings.error_log = base + ".stderr";
      settings.command_log = base + ".commands";
    }
    return settings;
  }

  int fail(const std::string& error) {
    if (progress_shown_) std::fputs(kClearLine, report_);
    std::fflush(report_);
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }

  bool make_log_dir(std::string* error) const {
    if (options_.engine_log.empty() || mkdir(options_.engine_log.c_str(), kLogDirMode) == 0 ||
        errno == EEXIST) {
      return true;
    }
    *error = "cannot create '" + options_.engine_log + "'";
    return false;
  }

  // Reads the games an earlier run recorded (with --resume) and opens the record for appending.
  bool open_record(std::string* error) {
    if (options_.record.empty()) return true;
    std::vector<GameRecord> records;
    long keep = 0;
    std::string warning;
    if (!read_records(options_.record, &records, &keep, &warning, error)) return false;
    if (!options_.resume && (keep > 0 || !warning.empty())) {
      *error = options_.record + " already holds games: add --resume to continue that match";
      return false;
    }
    if (!warning.empty()) std::fprintf(stderr, "vesk-match: %s\n", warning.c_str());
    for (const GameRecord& record : records) {
      const std::string game = options_.record + ": game " + std::to_string(record.number);
      if (record.match_key != key_) {
        *error = game + " belongs to another match (" + record.match_key + ")";
        return false;
      }
      if (!options_.shard.holds(record.number)) {
        *error = game + " is not in shard " + std::to_string(options_.shard.index) + "/" +
                 std::to_string(options_.shard.count);
        return false;
      }
      if (!standings_.add(record)) {
        *error = game + " appears twice";
        return false;
      }
    }
    resumed_ = standings_.games();
    if (resumed_ > 0) std::fprintf(report_, "resumed: %ld games already played\n", resumed_);
    return writer_.open(options_.record, keep, error);
  }

  bool decided() const {
    return options_.sprt &&
           sprt(standings_.pairs(), options_.sprt_settings).verdict != SprtVerdict::kContinue;
  }

  // One slot's loop: it plays the next game no slot has taken until none is left or all stop.
  void work(Slot* slot) {
    for (long game = 0; take_game(&game);) {
      std::string error;
      if (!start_engines(slot, &error)) {
        halt(error);
        break;
      }
      if (!play(slot, game)) break;
    }
    for (auto& engine : slot->engines) g_signal != 0 ? engine->stop() : engine->quit();
  }

  // The games are handed out in number order; each keeps its own opening and colours.
  bool take_game(long* game) {
    const std::lock_guard<std::mutex> lock(mutex_);
    while (!g_stop && !decided() && next_game_ < options_.games) {
      const long number = ++next_game_;
      if (options_.shard.holds(number) && !standings_.has(number)) {
        *game = number;
        return true;
      }
    }
    return false;
  }

  // Stops every slot because of `error`, which the run ends with.
  void halt(const std::string& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = error;
    g_stop = true;
  }

  static bool start_engines(Slot* slot, std::string* error) {
    for (auto& engine : slot->engines) {
      if (!engine->running() && !engine->start(error)) return false;
    }
    return true;
  }

  static void stop_engines(Slot* slot) {
    for (auto& engine : slot->engines) engine->stop();
  }

  // Plays game `game` on the slot's engines; false when the run was stopped during it.
  bool play(Slot* slot, long game) {
    const int a_side = a_plays_black(game) ? 0 : 1;
    Seat seats[kEngines];
    for (int side = 0; side < kEngines; ++side) {
      const int engine = side == a_side ? 0 : 1;
      seats[side] = {slot->engines[engine].get(), static_cast<char>('A' + engine),
                     options_.command[engine]};
    }
    GameSetup setup{game, openings_.opening(pair_index(game)), key_, utc_now()};
    if (single_game() && !setup.opening.empty()) {
      std::fprintf(report_, "opening: %s\n", move_list_text(setup.opening).c_str());
    }
    const MoveObserver show_move = [this](int ply, int side, int move) {
      std::fprintf(report_, "%3d. %s %s\n", ply, kColourWords[side],
                   move_list_text({move}).c_str());
    };
    const GameOutcome outcome =
        play_game(setup, seats, g_stop, single_game() ? show_move : MoveObserver());
    // Ctrl-C reaches the engines too: a game that ended with the signal is not a result.
    if (outcome.interrupted || g_signal != 0 || !count(game, seats, outcome)) {
      stop_engines(slot);
      return false;
    }
    // A faulty engine may be stuck or gone: both start afresh for the next game.
    if (outcome.record.forfeit_side >= 0 || !outcome.after_end.empty()) stop_engines(slot);
    return true;
  }

  // Records, counts and reports a finished game, and stops every slot when the sequential test
  // decides. False when it had decided already (the verdict stands on the games it saw) or when
  // the record cannot be written.
  bool count(long game, const Seat* seats, const GameOutcome& outcome) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (decided()) return false;
    if (!options_.record.empty() && !writer_.append(outcome.record)) {
      // A game the record lacks would be played again by --resume: the run stops instead of
      // counting it.
      if (error_.empty()) {
        error_ = "cannot write game " + std::to_string(game) + " to " + options_.record;
      }
      g_stop = true;
      return false;
    }
    standings_.add(outcome.record);
    report(game, seats, outcome);
    if (decided()) g_stop = true;
    return true;
  }

  void report(long game, const Seat* seats, const GameOutcome& outcome) {
    const GameRecord& record = outcome.record;
    std::string text;
    if (record.forfeit_side >= 0) {
      text = std::string("forfeit by ") + kColourWords[record.forfeit_side] + " " + record.reason;
    } else {
      if (single_game()) print_board(outcome.position, seats);
      const int black = std::popcount(outcome.position.black);
      const int white = std::popcount(outcome.position.white);
      const int winner = black > white ? 0 : 1;
      text = "Black " + std::to_string(black) + " White " + std::to_string(white) + ": " +
             (black == white
                  ? std::string("draw")
                  : std::string(kColourName[winner]) + " wins (" + seats[winner].label + ")");
    }
    const bool terminal = !single_game() && isatty(fileno(report_));
    const std::string line = "game " + std::to_string(game) + ": black " + seats[0].label +
                             ", white " + seats[1].label + ": " + text;
    // On a terminal the progress line stands for the games that went well; problems always show.
    if (!terminal || record.forfeit_side >= 0) say(line);
    if (!outcome.after_end.empty())
      say("game " + std::to_string(game) + ": after the end, " + outcome.after_end);
    if (terminal) show_progress();
  }

  // A line of its own, never run into the progress line.
  void say(const std::string& line) {
    if (progress_shown_) std::fputs(kClearLine, report_);
    progress_shown_ = false;
    std::fprintf(report_, "%s\n", line.c_str());
  }

  void show_progress() {
    const EloEstimate estimate = estimate_elo(standings_.pairs());
    std::fprintf(report_, "%sgame %ld/%ld: A scores %.1f%%, Elo %s", kClearLine, standings_.games(),
                 total_, kPercent * standings_.score(), signed_text(estimate.elo, "%+.0f").c_str());
    std::fflush(report_);
    progress_shown_ = true;
  }

  void print_board(const Othello& position, const Seat* seats) {
    std::fputs(board_grid(position, "  ").c_str(), report_);
    std::fprintf(report_, "X: Black (%c), O: White (%c), .: empty\n", seats[0].label,
                 seats[1].label);
  }

  void summarise(double seconds) {
    print_results(report_, standings_, options_.sprt ? &options_.sprt_settings : nullptr);
    if (!single_game() || options_.openings_given) {
      std::fprintf(report_, "openings: %s\n", openings_.description().c_str());
    }
    if (options_.shard.count > 1) {
      std::fprintf(report_, "shard %ld/%ld: pairs whose index is %ld modulo %ld\n",
                   options_.shard.index, options_.shard.count, options_.shard.index,
                   options_.shard.count);
    }
    if (g_signal != 0) std::fprintf(report_, "stopped by signal %d\n", g_signal.load());
    const long played = standings_.games() - resumed_;
    std::fprintf(report_, "%s in %.2f s", count_text(played, "game", "games").c_str(), seconds);
    if (played > 1 && seconds > 0) {
      long commands = 0;
      for (const Slot& slot : slots_) {
        for (const auto& engine : slot.engines) commands += engine->commands();
      }
      std::fprintf(report_, ": %.1f games/s, %.0f commands/s", played / seconds,
                   commands / seconds);
    }
    if (slots_.size() > 1) std::fprintf(report_, ", %zu games at a time", slots_.size());
    std::fputc('\n', report_);
  }

  const Options& options_;
  OpeningSource openings_;
  std::FILE* report_;
  std::string key_;
  std::vector<Slot> slots_;
  // Guards everything below that games share: the results, the reports and the next game.
  std::mutex mutex_;
  Standings standings_;
  RecordWriter writer_;
  long next_game_ = 0;
  long total_ = 0;
  long resumed_ = 0;
  bool progress_shown_ = false;
  std::string error_;
};

// Sums up the match that the record files hold.
int merge(const Options& options) {
  Standings standings;
  std::string key;
  std::vector<std::string> warnings;
  std::string error;
  const bool merged = merge_records(options.merge, &standings, &key, &warnings, &error);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "vesk-match: %s\n", warning.c_str());
  if (!merged) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  std::printf("match: %s\n", key.c_str());
  print_results(stdout, standings, options.sprt ? &options.sprt_settings : nullptr);
  std::printf("merged: %s from %s\n", count_text(standings.games(), "game", "games").c_str(),
              count_text(static_cast<long>(options.merge.size()), "file", "files").c_str());
  return 0;
}

bool make_openings(const Options& options, OpeningSource* openings, std::string* error) {
  if (options.openings_file == "none" || (options.games == 1 && !options.openings_given)) {
    *openings = OpeningSource::none();
    return true;
  }
  if (options.openings_file.empty()) {
    *openings = OpeningSource::random(options.random_plies, options.seed);
    return true;
  }
  return OpeningSource::from_file(options.openings_file, options.start - 1, openings, error);
}

}  // namespace

int main(int argc, char** argv) {
  // An engine that dies mid-write must not take the runner with it.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--help") {
      print_usage(stdout);
      return 0;
    }
  }
  Options options;
  options.command[0] = options.command[1] = default_engine();
  std::string error;
  if (!parse_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    print_usage(stderr);
    return kExitUsage;
  }
  if (!options.merge.empty()) return merge(options);
  OpeningSource openings;
  if (!make_openings(options, &openings, &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  Match match(options, std::move(openings), stdout);
  return match.run();
}
