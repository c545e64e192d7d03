/*
 * Runs an engine as a child process over two pipes and plays it through whole games, with the
 * rules core as judge. Output is collected in a buffer and handed out line by line, and the wait
 * for a reply is built on that. A game keeps its own position, move list and clocks; before each
 * engine move it sends the full move list and compares the engine's view of the turn and of the
 * game's end with its own. The first mismatch ends the game with a problem text that quotes the
 * position command.
 */
#include "ugi_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "move_choice.h"
#include "notation.h"

namespace {

constexpr const char* kPassText = "0000";
// An answer that is not about time may take this long on a loaded machine.
constexpr double kAnswerSeconds = 20;
// The pipe both ways and a loaded machine, beyond the mover's clock, before it loses on time.
constexpr std::int64_t kClockMarginMs = 1000;

std::string result_of(const Othello& position) {
  if (!position.game_over) return "none";
  const int black_ahead = final_disc_difference(position);
  return black_ahead > 0 ? "p1win" : black_ahead < 0 ? "p2win" : "draw";
}

}  // namespace

UgiPeer::UgiPeer(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(in[1]);
    close(out[0]);
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 is then the status quit() returns.
    _exit(127);
  }
  // The parent drops the child's pipe ends. If it kept out[1] open, read() would never report end
  // of file after the engine exits.
  close(in[0]);
  close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
  // With the signal ignored, for the whole process, writing to an engine that has gone makes
  // write() fail instead of killing the test; the next wait for an answer then comes back empty.
  signal(SIGPIPE, SIG_IGN);
}

UgiPeer::~UgiPeer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
}

void UgiPeer::send(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(to_engine_, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> UgiPeer::line(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // The buffer is searched before the deadline is checked, so a line already received is
    // returned even when no time is left. One read may bring several lines or part of one; what
    // follows the line feed stays for the next call.
    if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return text;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready = {from_engine_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above decides
    // whether to give up.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(from_engine_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> UgiPeer::answer(const std::string& prefix, double seconds,
                                           std::vector<std::string>* info) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // One deadline covers the whole exchange: each line gets only the time that remains, so a
    // stream of info lines cannot prolong the wait.
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    std::optional<std::string> next = line(left);
    if (!next) return std::nullopt;
    if (next->starts_with(prefix)) return next;
    if (!next->starts_with("info ")) return std::nullopt;
    if (info != nullptr) info->push_back(*next);
  }
}

int UgiPeer::quit() {
  send("quit");
  int status = 0;
  const pid_t pid = pid_;
  // Cleared before waiting, so the destructor neither signals nor waits for a process already
  // reaped here, whose id may since belong to another.
  pid_ = -1;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

PeerGame play_peer_game(UgiPeer* peer, const Othello& start, int engine_side, std::uint32_t seed,
                        std::int64_t clock_ms, std::int64_t increment_ms) {
  PeerGame game;
  std::mt19937 generator(seed);
  const std::string head = start.black == kStartPosition.black &&
                                   start.white == kStartPosition.white && start.ply_count == 0
                               ? "position startpos"
                               : "position fen " + ugi_fen(start);
  std::int64_t clocks[2] = {clock_ms, clock_ms};
  Othello position = start;
  const auto position_line = [&] {
    std::string text = head;
    if (!game.moves.empty()) text += " moves";
    for (const std::string& move : game.moves) text += " " + move;
    return text;
  };
  const auto fail = [&](const std::string& problem) {
    game.problem = "after '" + position_line() + "': " + problem;
    return game;
  };
  // Returns an empty string when the engine's reply matches exactly, otherwise the problem text; a
  // missing reply is reported as 'nothing'.
  const auto ask = [&](const std::string& query, const std::string& expected) {
    peer->send("query " + query);
    const std::optional<std::string> answer = peer->answer("response ", kAnswerSeconds);
    if (answer == "response " + expected) return std::string();
    return "query " + query + " answered '" + answer.value_or("nothing") + "', not 'response " +
           expected + "'";
  };
  peer->send("uginewgame");
  while (!position.game_over) {
    // An even ply count means side 0, which the protocol calls p1, is to move.
    const int side = position.ply_count & 1;
    int move = kPass;
    if (side == engine_side) {
      peer->send(position_line());
      if (std::string problem = ask("p1turn", side == 0 ? "true" : "false"); !problem.empty()) {
        return fail(problem);
      }
      if (std::string problem = ask("gameover", "false"); !problem.empty()) return fail(problem);
      const std::string go = clock_ms > 0 ? "go p1time " + std::to_string(clocks[0]) + " p2time " +
                                                std::to_string(clocks[1]) + " p1inc " +
                                                std::to_string(increment_ms) + " p2inc " +
                                                std::to_string(increment_ms)
                                          : "go depth 2";
      const auto asked = std::chrono::steady_clock::now();
      peer->send(go);
      // The wait is the mover's remaining time plus the margin: with 3000 ms left, it lasts 4
      // seconds.
      const std::optional<std::string> answer = peer->answer(
          "bestmove ", clock_ms > 0 ? (clocks[side] + kClockMarginMs) / 1000.0 : kAnswerSeconds);
      const std::int64_t used = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked)
                                    .count();
      if (!answer) return fail("no bestmove to '" + go + "'");
      const std::string text = answer->substr(std::string("bestmove ").size());
      if (text.find(' ') != std::string::npos) return fail("'" + *answer + "' is not two words");
      if (!parse_move(text.c_str(), kPassText, &move, Letters::kLowerCase)) {
        return fail("'" + *answer + "' is no move");
      }
      if (clock_ms > 0) {
        clocks[side] -= used;
        // The margin is tested before the increment is added, so an increment cannot rescue a late
        // move. From 5000 ms, a move taking 5400 leaves -400 and the game goes on; one taking 6000
        // leaves -1000 and loses. Any overdraft stays on the clock.
        if (clocks[side] + kClockMarginMs <= 0) return fail("lost on time after " + go);
        clocks[side] += increment_ms;
      }
      // The move is tried on a copy, since the real position advances in one place below for both
      // sides.
      Othello after = position;
      if (play(&after, move) == MoveResult::kRefused) return fail("'" + *answer + "' is illegal");
      if (move == kPass) ++game.engine_passes;
    } else {
      move = must_pass(position) ? kPass : random_square(legal_squares(position), generator);
      if (move == kPass) ++game.peer_passes;
    }
    play(&position, move);
    game.moves.push_back(move_text(move, kPassText));
  }
  // As the runners end a game: both ends of it asked of the engine.
  peer->send(position_line());
  if (std::string problem = ask("gameover", "true"); !problem.empty()) return fail(problem);
  game.result = result_of(position);
  if (std::string problem = ask("result", game.result); !problem.empty()) return fail(problem);
  return game;
}
