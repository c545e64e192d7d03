#include "ugi.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine_name.h"
#include "lines.h"
#include "move_choice.h"
#include "notation.h"
#include "numbers.h"
#include "player.h"
#include "rules.h"
#include "search.h"
#include "selectivity.h"

namespace {

// A pass, asked or given: UCI's null move.
constexpr const char* kPassText = "0000";

// A `position` line carries the whole game: sixty squares and the passes between them are far
// below this; longer lines are refused rather than held.
constexpr std::size_t kMaxLineLength = 1 << 16;

constexpr char kControlStandIn = '?';

// The value of the Selectivity option that leaves the cuts to the clock (kSelectivityByClock).
constexpr const char* kByClock = "auto";

using Words = std::vector<std::string_view>;

std::string quoted(std::string_view text) {
  std::string result = "'";
  result.append(text);
  result += '\'';
  return result;
}

// Writes whole lines, each flushed, from the command loop and the search's thread alike. A
// control character quoted from the input goes out as kControlStandIn, so that a line stays one.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  void line(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const char c : text) {
      std::fputc(std::iscntrl(static_cast<unsigned char>(c)) ? kControlStandIn : c, out_);
    }
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  // What the engine says of a command it refuses: runners skip `info` lines.
  void refuse(const std::string& text) { line("info string " + text); }

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

Words split(std::string_view line) {
  Words words;
  for (;;) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == line.npos) return words;
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
}

// A whole word that is a decimal integer from `least` to `most`, and no more.
bool read_number(std::string_view word, std::int64_t least, std::int64_t most,
                 std::int64_t* value) {
  long long number = 0;
  if (io::read_integer(word, least, most, &number) != io::NumberRead::kNumber) return false;
  *value = number;
  return true;
}

int empty_squares(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// ---------------------------------------------------------------------------------------------
// The search on its own thread
// ---------------------------------------------------------------------------------------------

// What one `go` searches: the player's limits, a node count to stop at, and whether it waits for
// `stop` however soon it is done.
struct Plan {
  search::Limits limits;
  std::uint64_t node_limit = 0;  // 0: none
  bool infinite = false;
};

// One search at a time, on a thread of its own, so that `stop`, `isready` and the queries are
// read while it runs. The search reports each iteration it finishes, which the thread writes as
// an `info` line, and ends at once when told to stop.
class Thinker {
 public:
  explicit Thinker(Output* out) : out_(out) {}
  Thinker(const Thinker&) = delete;
  Thinker& operator=(const Thinker&) = delete;
  ~Thinker() {
    finish();
    wait_idle();
  }

  // Whether a `go` waits for its answer.
  bool live() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }
  // Whether the `go` under way waits for `stop`.
  bool infinite() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return live_ && infinite_;
  }
  // Waits for the thread to end. Not while a `go` waits for its answer.
  void wait_idle() {
    if (thread_.joinable()) thread_.join();
  }

  // Searches `position`, which has a legal square, by `plan` in `table`.
  void start(const Othello& position, const Plan& plan, search::TranspositionTable* table) {
    wait_idle();
    live_ = true;
    waiting_ = plan.infinite;
    infinite_ = plan.infinite;
    stop_.store(false);
    thread_ = std::thread([this, position, plan, table] { run(position, plan, table); });
  }

  // Ends the `go` under way and waits for its answer: the deepest iteration finished.
  void stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_.store(true);
    waiting_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !live_; });
  }

  // Waits until the `go` under way is answered, stopping an infinite one.
  void finish() {
    if (infinite()) stop();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !live_; });
  }

 private:
  void run(Othello position, Plan plan, search::TranspositionTable* table);
  void report(const Othello& position, const search::TranspositionTable& table,
              const search::Result& result, std::uint64_t nodes);
  std::int64_t elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  Output* out_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  bool live_ = false;
  bool waiting_ = false;  // an infinite search done before `stop`
  bool infinite_ = false;
  // The search's own: the thread's alone while it runs.
  std::chrono::steady_clock::time_point start_;
  search::Result shown_;
};

void Thinker::run(Othello position, Plan plan, search::TranspositionTable* table) {
  start_ = std::chrono::steady_clock::now();
  shown_ = {};
  bool shown = false;
  search::Limits limits = plan.limits;
  limits.stop = &stop_;
  limits.on_iteration = [&](const search::Result& result) {
    report(position, *table, result, result.nodes);
    shown_ = result;
    shown = true;
    if (plan.node_limit > 0 && result.nodes >= plan.node_limit) stop_.store(true);
  };
  search::Result result = search::best_move(position, limits, table);
  // A helper thread's deeper iteration may answer: it is shown too, so that the move is the one
  // of the last line.
  if (!shown || result.move != shown_.move || result.depth != shown_.depth ||
      result.exact != shown_.exact) {
    report(position, *table, result, result.nodes);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !waiting_; });
  out_->line("bestmove " + move_text(result.move, kPassText));
  live_ = false;
  changed_.notify_all();
}

void Thinker::report(const Othello& position, const search::TranspositionTable& table,
                     const search::Result& result, std::uint64_t nodes) {
  const std::int64_t time = elapsed_ms();
  std::vector<int> line = search::principal_variation(position, result.move, table);
  if (line.empty()) line = {result.move};
  const long score = std::lround(score_in_discs(result));
  const std::uint64_t nps =
      nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(time, 1));
  const int depth = result.exact ? empty_squares(position) : result.depth;
  out_->line("info depth " + std::to_string(depth) + " score " + std::to_string(score) + " nodes " +
             std::to_string(nodes) + " nps " + std::to_string(nps) + " time " +
             std::to_string(time) + " pv " + move_list_text(line, kPassText));
}

// ---------------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------------

struct Session {
  explicit Session(Output* output, const UgiSettings& start)
      : out(output),
        settings(start),
        table(static_cast<std::size_t>(start.hash_megabytes)),
        thinker(output) {}
  Output* out;
  UgiSettings settings;
  Othello position = kStartPosition;
  search::TranspositionTable table;
  Thinker thinker;
  bool table_ready = false;
  bool quit = false;
};

// A handler gets the words of its line, its name first.
using Handler = void (*)(Session* session, const Words& words);

struct Command {
  const char* name;
  Handler handler;
  // Answered at once while a search runs. Every other command waits for the search's answer, so
  // that a runner's or a script's lines keep their order; during an infinite search it is
  // refused.
  bool during_search = false;
};

// --- options ---------------------------------------------------------------------------------

std::string selectivity_text(int selectivity) {
  return selectivity == kSelectivityByClock
             ? kByClock
             : std::to_string(
                   selectivity::kConfidencePercent[static_cast<std::size_t>(selectivity)]);
}

struct SpinOption {
  const char* name;
  int least;
  int most;
  int UgiSettings::*field;
};

const SpinOption kSpinOptions[] = {
    {"Level", kRandomLevel, kMaxLevel, &UgiSettings::level},
    {"Threads", 1, kMaxThreads, &UgiSettings::threads},
    {"Hash", 1, kMaxHashMegabytes, &UgiSettings::hash_megabytes},
};
constexpr const char* kSelectivityOption = "Selectivity";

// The player's own table: this front end searches in a table of its own, whose lines `pv`
// reads back, so the player's stays at its smallest.
constexpr std::size_t kPlayerTableMegabytes = 1;

// Hands the settings to the player; the table is made again only when its size changes, since
// that costs its memory's first touch on the next search. False, the table without memory, when
// the system gives no table of that size.
bool apply(Session* session, const UgiSettings& before) {
  const UgiSettings& now = session->settings;
  set_search_resources(now.threads, kPlayerTableMegabytes);
  set_selectivity(now.selectivity);
  if (now.hash_megabytes == before.hash_megabytes) return true;
  session->table.resize(static_cast<std::size_t>(now.hash_megabytes));
  session->table_ready = false;
  return session->table.reserve();
}

void ugi(Session* session, const Words&) {
  Output& out = *session->out;
  out.line(std::string("id name ") + kEngineName);
  out.line(std::string("id author ") + kEngineAuthor);
  for (const SpinOption& option : kSpinOptions) {
    out.line(std::string("option name ") + option.name + " type spin default " +
             std::to_string(session->settings.*option.field) + " min " +
             std::to_string(option.least) + " max " + std::to_string(option.most));
  }
  std::string choices = std::string("var ") + kByClock;
  for (const int percent : selectivity::kConfidencePercent) {
    choices += " var " + std::to_string(percent);
  }
  out.line(std::string("option name ") + kSelectivityOption + " type combo default " +
           selectivity_text(session->settings.selectivity) + " " + choices);
  out.line("ugiok");
}

// Ready means the table's memory is taken and touched, so that the first search does not pay
// for it; while a search runs, the table is in use and readiness is answered at once.
void is_ready(Session* session, const Words&) {
  if (!session->table_ready && !session->thinker.live()) {
    session->table.clear();
    session->table_ready = true;
  }
  session->out->line("readyok");
}

// setoption name NAME value VALUE: names in any case, as UCI has them.
void set_option(Session* session, const Words& words) {
  if (words.size() != 5 || words[1] != "name" || words[3] != "value") {
    session->out->refuse("setoption takes 'name NAME value VALUE'");
    return;
  }
  session->thinker.wait_idle();
  const std::string name(words[2]);
  const std::string_view value = words[4];
  for (const SpinOption& option : kSpinOptions) {
    if (!same_word_any_case(name.c_str(), option.name)) continue;
    std::int64_t number = 0;
    if (!read_number(value, option.least, option.most, &number)) {
      session->out->refuse(std::string("option ") + option.name + " takes " +
                           std::to_string(option.least) + " to " + std::to_string(option.most) +
                           ", not " + quoted(value));
      return;
    }
    const UgiSettings before = session->settings;
    session->settings.*option.field = static_cast<int>(number);
    if (!apply(session, before)) {
      const UgiSettings refused = session->settings;
      session->settings = before;
      apply(session, refused);
      session->out->refuse(std::string("option ") + option.name + " " + std::to_string(number) +
                           ": the system gives no table of that many megabytes");
    }
    return;
  }
  if (same_word_any_case(name.c_str(), kSelectivityOption)) {
    for (int level = kSelectivityByClock; level <= selectivity::kExact; ++level) {
      if (value == selectivity_text(level)) {
        const UgiSettings before = session->settings;
        session->settings.selectivity = level;
        apply(session, before);
        return;
      }
    }
    session->out->refuse(std::string("option ") + kSelectivityOption + " takes " + kByClock +
                         " or a percent of 73, 87, 95, 98, 99, 100, not " + quoted(value));
    return;
  }
  session->out->refuse("unknown option " + quoted(name));
}

// The engine keeps nothing from game to game but its generator, which is reseeded.
void new_game(Session*, const Words&) { std::srand(clock_seed()); }

// --- positions -------------------------------------------------------------------------------

// Plays `word`, a square or the pass, as the `number`th move on `position`. False with the
// reason in *error, the position as it was.
bool play_word(std::string_view word, int number, Othello* position, std::string* error) {
  int move = kPass;
  const std::string text(word);
  const std::string which = "move " + std::to_string(number) + " " + quoted(word);
  if (!parse_move(text.c_str(), kPassText, &move)) {
    *error = which + " is no square and no pass (" + kPassText + ")";
    return false;
  }
  if (position->game_over) {
    *error = which + ": the game is over";
    return false;
  }
  if (play(position, move) != MoveResult::kRefused) return true;
  *error = which + (move == kPass          ? ": a square is legal, so no pass"
                    : must_pass(*position) ? ": a pass (" + std::string(kPassText) + ") is due"
                                           : " is not legal");
  return false;
}

// position startpos [moves M...] | position fen BOARD SIDE [moves M...]. Anything wrong leaves
// the position as it was.
void set_position(Session* session, const Words& words) {
  Othello position = kStartPosition;
  std::size_t next = 2;
  std::string error;
  if (words.size() >= 2 && words[1] == "startpos") {
  } else if (words.size() >= 4 && words[1] == "fen") {
    if (!read_ugi_fen(std::string(words[2]), std::string(words[3]), &position, &error)) {
      session->out->refuse("bad position: the FEN " +
                           quoted(std::string(words[2]) + " " + std::string(words[3])) + ": " +
                           error);
      return;
    }
    next = 4;
  } else {
    session->out->refuse("position takes 'startpos' or 'fen BOARD SIDE', then 'moves ...'");
    return;
  }
  if (next < words.size()) {
    if (words[next] != "moves") {
      session->out->refuse("bad position: " + quoted(words[next]) + " where 'moves' may come");
      return;
    }
    for (std::size_t k = next + 1; k < words.size(); ++k) {
      if (!play_word(words[k], static_cast<int>(k - next), &position, &error)) {
        session->out->refuse("bad position: " + error);
        return;
      }
    }
  }
  session->position = position;
}

// query p1turn | gameover | result: player 1 is Black.
void query(Session* session, const Words& words) {
  const Othello& position = session->position;
  const auto respond = [session](const char* text) {
    session->out->line(std::string("response ") + text);
  };
  const auto yes_no = [&respond](bool yes) { respond(yes ? "true" : "false"); };
  if (words.size() != 2) {
    session->out->refuse("query takes one of p1turn, gameover, result");
  } else if (words[1] == "p1turn") {
    yes_no((position.ply_count & 1) == 0);
  } else if (words[1] == "gameover") {
    yes_no(position.game_over);
  } else if (words[1] == "result") {
    const int black_ahead = final_disc_difference(position);
    respond(!position.game_over ? "none"
            : black_ahead > 0   ? "p1win"
            : black_ahead < 0   ? "p2win"
                                : "draw");
  } else {
    session->out->refuse("unknown query " + quoted(words[1]));
  }
}

// --- searching -------------------------------------------------------------------------------

// What `go` was given.
struct GoWords {
  std::int64_t time_ms[2] = {0, 0};
  std::int64_t increment_ms[2] = {0, 0};
  bool has_time[2] = {false, false};
  std::int64_t moves_to_go = 0;
  std::int64_t movetime_ms = -1;
  std::int64_t depth = 0;
  std::int64_t nodes = 0;
  bool infinite = false;
};

// A clock of a month holds any game's time.
constexpr std::int64_t kMostMs = std::int64_t{31} * 24 * 60 * 60 * 1000;
constexpr std::int64_t kMostNodes = std::int64_t{1} << 50;

// Reads the words of `go`: false with the reason in *error.
bool read_go(const Words& words, GoWords* go, std::string* error) {
  struct Field {
    const char* name;
    std::int64_t least;
    std::int64_t most;
    std::int64_t* value;
    bool* given;
  };
  const Field fields[] = {
      {"p1time", -kMostMs, kMostMs, &go->time_ms[kBlackSide], &go->has_time[kBlackSide]},
      {"p2time", -kMostMs, kMostMs, &go->time_ms[kWhiteSide], &go->has_time[kWhiteSide]},
      {"p1inc", 0, kMostMs, &go->increment_ms[kBlackSide], nullptr},
      {"p2inc", 0, kMostMs, &go->increment_ms[kWhiteSide], nullptr},
      {"movestogo", 1, kSquareCount, &go->moves_to_go, nullptr},
      {"movetime", 0, kMostMs, &go->movetime_ms, nullptr},
      {"depth", 1, kSquareCount, &go->depth, nullptr},
      {"nodes", 1, kMostNodes, &go->nodes, nullptr},
  };
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] == "infinite") {
      go->infinite = true;
      continue;
    }
    const auto* field = std::find_if(std::begin(fields), std::end(fields),
                                     [&](const Field& f) { return words[k] == f.name; });
    if (field == std::end(fields)) {
      *error = "go does not take " + quoted(words[k]);
      return false;
    }
    if (k + 1 == words.size() ||
        !read_number(words[k + 1], field->least, field->most, field->value)) {
      *error = std::string("go ") + field->name + " takes a whole number from " +
               std::to_string(field->least) + " to " + std::to_string(field->most) +
               (k + 1 == words.size() ? "" : ", not " + quoted(words[k + 1]));
      return false;
    }
    if (field->given != nullptr) *field->given = true;
    ++k;
  }
  return true;
}

// The plan of `go` in `position`, a legal square to play, at `level`. A depth, a node count or
// infinite asks for a search whatever the level; otherwise the level plays as it does on every
// protocol, by the mover's clock or the movetime when there is one.
Plan make_plan(const Othello& position, int level, const GoWords& go) {
  Plan plan;
  const int empties = empty_squares(position);
  if (go.depth > 0) {
    plan.limits = level_limits(std::min(static_cast<int>(go.depth), kMaxLevel), position);
    plan.limits.depth = static_cast<int>(go.depth);
  } else if (go.nodes > 0 || go.infinite) {
    plan.limits = level_limits(std::max(level, 1), position);
    plan.limits.depth = empties;
    plan.node_limit = static_cast<std::uint64_t>(go.nodes);
    plan.infinite = go.infinite;
  } else {
    const int side = position.ply_count & 1;
    Clock clock;
    if (go.movetime_ms >= 0) {
      clock = {true, go.movetime_ms, 1, 0};
    } else if (go.has_time[side]) {
      // The time is shared out from the clock alone, as for the numbered protocol and GTP, which
      // tell no increment: counted ahead, the increments went into the midgame and cost the
      // endgame's solves (measured in the performance docs).
      clock = {true, go.time_ms[side], static_cast<int>(go.moves_to_go), 0};
    }
    plan.limits = level_limits(level, position, clock);
  }
  return plan;
}

void go(Session* session, const Words& words) {
  GoWords given;
  std::string error;
  if (!read_go(words, &given, &error)) {
    session->out->refuse(error);
    return;
  }
  const Othello& position = session->position;
  const bool searches = given.depth > 0 || given.nodes > 0 || given.infinite;
  if (position.game_over || must_pass(position) ||
      (session->settings.level == kRandomLevel && !searches)) {
    if (position.game_over) session->out->refuse("the game is over");
    const int square = choose_move(position, kRandomLevel, Clock{});
    session->out->line("bestmove " + move_text(square < 0 ? kPass : square, kPassText));
    return;
  }
  session->thinker.start(position, make_plan(position, session->settings.level, given),
                         &session->table);
}

void stop(Session* session, const Words&) { session->thinker.stop(); }

// A search under way is stopped and answers first.
void quit(Session* session, const Words&) {
  session->thinker.stop();
  session->quit = true;
}

const Command kCommands[] = {
    {"ugi", ugi},
    {"isready", is_ready, true},
    {"setoption", set_option},
    {"uginewgame", new_game},
    {"position", set_position},
    {"query", query},
    {"go", go},
    {"stop", stop, true},
    {"quit", quit, true},
};

}  // namespace

int run_ugi_loop(std::FILE* in, std::FILE* out, const UgiSettings& settings) {
  Output output(out);
  Session session(&output, settings);
  // The table of the size main found the system gives, in place of the player's.
  UgiSettings unset = settings;
  unset.hash_megabytes = 0;
  apply(&session, unset);
  std::srand(clock_seed());
  std::string line;
  while (!session.quit) {
    std::size_t at = 0;
    const io::LineRead status = io::read_line(in, kMaxLineLength, &line, &at);
    if (status == io::LineRead::kEnd) {
      session.thinker.finish();
      break;
    }
    // A line refused keeps its place after the answer of a search under way, as a command
    // would; an infinite search is not waited for.
    const auto refuse = [&](const std::string& why) {
      if (!session.thinker.infinite()) session.thinker.finish();
      output.refuse(why);
    };
    if (status == io::LineRead::kTooLong) {
      refuse("line too long");
      continue;
    }
    if (status == io::LineRead::kMalformed) {
      refuse(io::malformed_line_text(line, at));
      continue;
    }
    const Words words = split(line);
    if (words.empty()) continue;
    const auto* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [&](const Command& c) { return words[0] == c.name; });
    if (command == std::end(kCommands)) {
      refuse("unknown command " + quoted(words[0]));
      continue;
    }
    if (!command->during_search) {
      if (session.thinker.infinite()) {
        output.refuse("an infinite search is running: " + quoted(words[0]) + " waits for stop");
        continue;
      }
      session.thinker.finish();
    }
    command->handler(&session, words);
  }
  return 0;
}
