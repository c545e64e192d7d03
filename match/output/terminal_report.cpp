/*
 * Shows a run on a stream as its events arrive: the engines, a single game's moves, each game's
 * result or a progress line, and the closing summary. The progress line has no line feed and is
 * redrawn in place, and progress_shown_ remembers whether one is standing. Whole lines go through
 * say, which erases it first; error and summary do the same. engines must come before the first
 * game, because the progress line looks up labels in the entrants kept there, and resumed starts
 * the clock behind the time left.
 */
#include "terminal_report.h"

#include <unistd.h>

#include <bit>
#include <cmath>

#include "figures.h"
#include "notation.h"
#include "summary.h"
#include "tournament_summary.h"

namespace {

const char* const kColourName[kEngines] = {"Black", "White"};
// A carriage return to the first column, then the terminal sequence that erases from the cursor to
// the end of the line.
constexpr const char* kClearLine = "\r\033[K";
// The progress line of a tournament names this many engines, the best rated first.
constexpr std::size_t kProgressEngines = 3;

}  // namespace

void TerminalReport::engines(const std::vector<Entrant>& entrants) {
  entrants_ = entrants;
  for (const Entrant& entrant : entrants) {
    std::fprintf(out_, "%s: %s\n", entrant.label.c_str(), entrant.text.c_str());
  }
}

void TerminalReport::resumed(long games) {
  // Called for zero games as well, since this is what starts the clock. Resumed games are set
  // apart from those played now, so that they do not inflate the rate.
  clock_.begin(games);
  if (games > 0) std::fprintf(out_, "resumed: %ld games already played\n", games);
}

void TerminalReport::opening(const Opening& opening) {
  if (single_game() && !opening_text(opening).empty()) {
    std::fprintf(out_, "opening: %s\n", opening_text(opening).c_str());
  }
}

void TerminalReport::move(int ply, int side, int move) {
  std::fprintf(out_, "%3d. %s %s\n", ply, kColourWords[side],
               move_text(move, kNumberedPassWord).c_str());
}

void TerminalReport::game(long game, const Seat* seats, const GameOutcome& outcome,
                          const TournamentStandings& standings, long total) {
  const GameRecord& record = outcome.record;
  std::string text;
  // A negative side means that nobody forfeited. A forfeit is told by its side and reason alone,
  // without a disc count or a board.
  if (record.forfeit_side >= 0) {
    text = std::string("forfeit by ") + kColourWords[record.forfeit_side] + " " + record.reason;
  } else {
    if (single_game()) print_board(outcome.position, seats);
    // Each colour's discs are the set bits of one word, so counting bits counts discs.
    const int black = std::popcount(outcome.position.black);
    const int white = std::popcount(outcome.position.white);
    // An adjudicated game is won by perfect play's result, not by the discs on the board.
    const int ahead = record.adjudicated ? record.difference : black - white;
    // A lead of 0 also selects White here, but the text below tests for a draw before it uses the
    // winner. With 40 discs to 24 the lead is 16 and the text is "Black 40 White 24: Black wins
    // (...)", with the label of seat 0.
    const int winner = ahead > 0 ? 0 : 1;
    text = (record.adjudicated
                ? record.reason
                : "Black " + std::to_string(black) + " White " + std::to_string(white)) +
           ": " +
           (ahead == 0 ? std::string("draw")
                       : std::string(kColourName[winner]) + " wins (" + seats[winner].label + ")");
  }
  // Redirected output gets a line per game and no progress line, which keeps the erase sequence
  // out of files.
  const bool terminal = !single_game() && isatty(fileno(out_));
  const std::string line = "game " + std::to_string(game) + ": black " + seats[0].label +
                           ", white " + seats[1].label + ": " + text;
  // On a terminal the progress line stands for the games that went well; problems always show.
  if (!terminal || record.forfeit_side >= 0) say(line);
  if (!outcome.after_end.empty())
    say("game " + std::to_string(game) + ": after the end, " + outcome.after_end);
  // Drawn last, because say has erased the line if anything was printed for this game.
  if (terminal) show_progress(standings, total);
}

void TerminalReport::error(const std::string& message) {
  clear_progress();
  // The erase sequence may still be in the stream's buffer; without the flush the message on
  // standard error could appear first, run into the progress line. The line comes back with the
  // next game.
  std::fflush(out_);
  std::fprintf(stderr, "vesk-match: %s\n", message.c_str());
}

void TerminalReport::warning(const std::string& message) { error(message); }

void TerminalReport::say(const std::string& line) {
  clear_progress();
  std::fprintf(out_, "%s\n", line.c_str());
}

void TerminalReport::clear_progress() {
  // Written only when a progress line stands, so output that never shows one never receives the
  // sequence.
  if (progress_shown_) std::fputs(kClearLine, out_);
  progress_shown_ = false;
}

void TerminalReport::show_progress(const TournamentStandings& standings, long total) {
  // Erasing first keeps the tail of a longer earlier line from showing behind a shorter new one.
  std::fprintf(out_, "%sgame %ld/%ld", kClearLine, standings.games(), total);
  const double left = clock_.now(standings.games(), total).seconds_left();
  // The estimate is negative when not known, and zero leaves nothing to tell, so both are left
  // out. Rounding up makes 0.3 seconds show as 1, not 0.
  if (left > 0) std::fprintf(out_, ", %s left", duration_text(std::ceil(left)).c_str());
  std::fputs(": ", out_);
  // A run of two engines has a single pairing, whose score and Elo are those of entrant 0; with
  // more engines the ratings stand in for them.
  if (entrants_.size() == kEngines) {
    const EloEstimate estimate = estimate_elo(standings.pairing(0).pairs());
    std::fprintf(out_, "%s scores %.1f%%", entrants_[0].label.c_str(),
                 kPercent * standings.pairing(0).score());
    // The Elo comes from whole pairs: before the first one ends there is none to show.
    if (estimate.pairs > 0) {
      std::fprintf(out_, ", Elo %s", signed_text(estimate.elo, "%+.0f").c_str());
    }
  } else {
    const std::vector<Rating> ratings = standings.ratings().ratings;
    const std::vector<int> order = standings_order(standings, ratings);
    // order holds engine numbers, which index both the labels and the ratings. With 5 engines the
    // best three are named and ", ..." follows; with 3 or fewer nothing is cut.
    for (std::size_t k = 0; k < std::min(order.size(), kProgressEngines); ++k) {
      const auto engine = static_cast<std::size_t>(order[k]);
      std::fprintf(
          out_, "%s%s %s", k > 0 ? ", " : "", entrants_[engine].label.c_str(),
          ratings[engine].known ? signed_text(ratings[engine].elo, "%+.0f").c_str() : "unrated");
    }
    if (order.size() > kProgressEngines) std::fputs(", ...", out_);
  }
  // Without a line feed the text could stay in the buffer, so it is flushed to appear now.
  std::fflush(out_);
  progress_shown_ = true;
}

void TerminalReport::print_board(const Othello& position, const Seat* seats) {
  std::fputs(board_grid(position, "  ").c_str(), out_);
  std::fprintf(out_, "X: Black (%s), O: White (%s), .: empty\n", seats[0].label.c_str(),
               seats[1].label.c_str());
}

void TerminalReport::summary(const TournamentStandings& standings, const OpeningSource& openings,
                             const RunFigures& figures) {
  clear_progress();
  // A null pointer tells the printing code that no sequential test was asked for.
  print_run_results(out_, standings, entrants_, options_.sprt ? &options_.sprt_settings : nullptr,
                    options_.adjudicate_empties);
  if (!single_game() || options_.openings_given) {
    std::fprintf(out_, "openings: %s\n", openings.description().c_str());
  }
  const Shard& shard = options_.shard;
  if (shard.count > 1) {
    std::fprintf(out_, "shard %ld/%ld: pairs whose index is %ld modulo %ld\n", shard.index,
                 shard.count, shard.index, shard.count);
  }
  if (figures.signal != 0) std::fprintf(out_, "stopped by signal %d\n", figures.signal);
  std::fprintf(out_, "%s in %.2f s", count_text(figures.played, "game", "games").c_str(),
               figures.seconds);
  // Rates need more than one game and a measured time above zero, which also guards the divisions:
  // 120 games in 60 seconds print 2.0 games/s.
  if (figures.played > 1 && figures.seconds > 0) {
    std::fprintf(out_, ": %.1f games/s, %.0f commands/s", figures.played / figures.seconds,
                 figures.commands / figures.seconds);
  }
  if (figures.slots > 1) std::fprintf(out_, ", %zu games at a time", figures.slots);
  // Ends the line that the count, the rates and the slots have built up piece by piece.
  std::fputc('\n', out_);
}
