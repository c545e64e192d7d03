#include "search.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <iterator>
#include <limits>
#include <utility>

#include "bitboard.h"
#include "kernels.h"
#include "pattern_eval.h"

namespace search {

namespace {

// The rule code the search runs on. Any kernel type with K::legal(player, opponent) and
// K::flips(player, opponent, square) plugs in here.
using SearchKernel = kernels::Portable;

// Beyond every score either search can return.
constexpr int kInfinity = 2 * kWinScore;

// No position has more legal squares than empty squares.
constexpr int kMaxMoves = kSquareCount;

// The evaluation, from the side to move: the pattern evaluation, given both sides' legal squares
// from this search's kernel.
template <class K>
int evaluate_with(U64 player, U64 opponent) {
  return pattern_eval::evaluate(player, opponent, K::legal(player, opponent),
                                K::legal(opponent, player));
}

int count(U64 board) { return std::popcount(board); }

// The final disc difference for `player`, empty squares to the winner.
int final_score(U64 player, U64 opponent) {
  return final_disc_difference({0, 0, true, player, opponent, 0});
}

// A finished game in midgame units.
int midgame_final_score(U64 player, U64 opponent) {
  return finished_game_score(final_score(player, opponent));
}

// ---------------------------------------------------------------------------------------------
// Transposition table
// ---------------------------------------------------------------------------------------------

using Entry = TranspositionTable::Entry;

enum Bound : std::uint8_t { kUpper, kLower, kExactBound };

// The top bits of a multiplicative hash of the position.
std::size_t slot_index(U64 player, U64 opponent) {
  constexpr U64 kMixPlayer = 0x9E3779B97F4A7C15;
  constexpr U64 kMixOpponent = 0xC2B2AE3D27D4EB4F;
  constexpr int kKeyBits = std::numeric_limits<U64>::digits;
  const U64 key = (player ^ (opponent * kMixOpponent)) * kMixPlayer;
  return static_cast<std::size_t>(key >> (kKeyBits - TranspositionTable::kIndexBits));
}

// Starts a new generation, so that entries of earlier searches no longer count. When the counter
// wraps, every entry is cleared, so an old entry can never pass for a new one.
void start_generation(TranspositionTable* table) {
  if (++table->generation == 0) {
    std::fill(std::begin(table->entries), std::end(table->entries), Entry{});
    table->generation = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Move ordering
// ---------------------------------------------------------------------------------------------

struct Move {
  U64 flips;
  int square;
  int key;  // search order: lowest first
};

// Ahead of every corner, whose key is at least -kSquareCount.
constexpr int kHintKey = -2 * kSquareCount;
// Ahead of every other move, whose key is the number of replies.
constexpr int kCornerBonus = kSquareCount;

// The moves of `moves` in the order to search them: `hint` first (the best move found earlier),
// then corners, then the moves that leave the opponent fewest replies; ties by square.
template <class K>
int ordered_moves(U64 player, U64 opponent, U64 moves, int hint, Move* list) {
  int size = 0;
  for (; moves != 0; moves &= moves - 1) {
    const int square = std::countr_zero(moves);
    const U64 flips = K::flips(player, opponent, square);
    int key = count(K::legal(opponent & ~flips, player | flips | square_bit(square)));
    if (square_bit(square) & kCorners) key -= kCornerBonus;
    if (square == hint) key = kHintKey;
    int k = size++;
    for (; k > 0 && list[k - 1].key > key; --k) list[k] = list[k - 1];
    list[k] = {flips, square, key};
  }
  return size;
}

// The four quadrants of the board.
constexpr U64 kQuadrants[] = {0x000000000F0F0F0F, 0x00000000F0F0F0F0, 0x0F0F0F0F00000000,
                              0xF0F0F0F000000000};

// The squares of the quadrants that hold an odd number of `empty` squares.
U64 odd_quadrants(U64 empty) {
  U64 odd = 0;
  for (U64 quadrant : kQuadrants) {
    if (count(empty & quadrant) & 1) odd |= quadrant;
  }
  return odd;
}

// ---------------------------------------------------------------------------------------------
// The search
// ---------------------------------------------------------------------------------------------

std::int64_t now_ms() {
  constexpr std::int64_t kMsPerSecond = 1000;
  constexpr std::int64_t kNsPerMs = 1000000;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

// The clock is read once per this many nodes.
constexpr std::uint64_t kClockCheckMask = 1023;

// Below this many empty squares the solver neither sorts moves nor uses the table: both cost more
// than they save this close to the end.
constexpr int kPlainSolveEmpties = 6;

// One search over one table. In the exact mode `depth` is the number of empty squares and the
// scores are disc differences; in the midgame mode scores are in evaluation units.
template <class K>
class Searcher {
 public:
  Searcher(TranspositionTable* table, std::int64_t budget_ms)
      : table_(table), start_ms_(now_ms()), budget_ms_(budget_ms) {}

  // Searches `player` to move, which has a legal square, and returns the score; the best move is
  // stored in *best. *best holds the move to try first on entry.
  template <bool kExact>
  int root(U64 player, U64 opponent, int depth, int* best) {
    // No score lies beyond taking every square, so a move that does so ends the search at once.
    constexpr int kBound = kExact ? kSquareCount : kWinScore + kSquareCount;
    return node<kExact>(player, opponent, depth, -kBound, kBound, best);
  }

  // Whether an iteration was abandoned for lack of time; its result must be dropped.
  bool aborted() const { return aborted_; }
  // Until a move is known, the search never stops for time.
  void allow_abort(bool allowed) { abortable_ = allowed && budget_ms_ != kNoBudget; }
  bool past_half_budget() const {
    return budget_ms_ != kNoBudget && 2 * (now_ms() - start_ms_) >= budget_ms_;
  }
  std::uint64_t nodes() const { return nodes_; }

 private:
  bool out_of_time() {
    if (abortable_ && (nodes_ & kClockCheckMask) == 0 && now_ms() - start_ms_ >= budget_ms_) {
      aborted_ = true;
    }
    return aborted_;
  }

  // Negamax with alpha-beta in principal-variation form: the first move gets the full window,
  // the others a null window and a re-search when they beat it. Fails soft. `root_move`, when
  // given, receives the best move and disables the table cut-off for this node.
  template <bool kExact>
  int node(U64 player, U64 opponent, int depth, int alpha, int beta, int* root_move = nullptr) {
    if (out_of_time()) return 0;
    ++nodes_;
    if constexpr (!kExact) {
      if (depth == 0) return evaluate_with<K>(player, opponent);
    }
    const U64 moves = K::legal(player, opponent);
    if (moves == 0) {
      if (K::legal(opponent, player) == 0) {
        return kExact ? final_score(player, opponent) : midgame_final_score(player, opponent);
      }
      // A pass fills no square, so it leaves the depth as it is.
      return -node<kExact>(opponent, player, depth, -beta, -alpha);
    }
    // The root always takes the full path, which reports its best move.
    if (kExact && depth <= kPlainSolveEmpties && root_move == nullptr) {
      return plain_solve(player, opponent, moves, alpha, beta);
    }

    Entry& entry = table_->entries[slot_index(player, opponent)];
    const bool hit = entry.generation == table_->generation && entry.player == player &&
                     entry.opponent == opponent;
    int hint = root_move != nullptr ? *root_move : kPass;
    if (hit) {
      if (root_move == nullptr) hint = entry.move;
      if (root_move == nullptr && entry.exact == kExact && entry.depth >= depth) {
        const int score = entry.score;
        if (entry.bound == kExactBound || (entry.bound == kLower && score >= beta) ||
            (entry.bound == kUpper && score <= alpha)) {
          return score;
        }
      }
    }

    Move list[kMaxMoves];
    const int size = ordered_moves<K>(player, opponent, moves, hint, list);
    const int original_alpha = alpha;
    int best = -kInfinity;
    int best_square = list[0].square;
    for (int k = 0; k < size; ++k) {
      const U64 next_player = opponent & ~list[k].flips;
      const U64 next_opponent = player | list[k].flips | square_bit(list[k].square);
      int score;
      if (k == 0) {
        score = -node<kExact>(next_player, next_opponent, depth - 1, -beta, -alpha);
      } else {
        score = -node<kExact>(next_player, next_opponent, depth - 1, -alpha - 1, -alpha);
        if (score > alpha && score < beta) {
          score = -node<kExact>(next_player, next_opponent, depth - 1, -beta, -alpha);
        }
      }
      if (aborted_) return 0;
      if (score > best) {
        best = score;
        best_square = list[k].square;
        alpha = std::max(alpha, score);
        if (alpha >= beta) break;
      }
    }

    const Bound bound = best <= original_alpha ? kUpper : best >= beta ? kLower : kExactBound;
    if (entry.generation != table_->generation || entry.depth <= depth) {
      entry = {player,
               opponent,
               static_cast<std::int16_t>(best),
               static_cast<std::int8_t>(best_square),
               static_cast<std::int8_t>(depth),
               bound,
               kExact,
               table_->generation};
    }
    if (root_move != nullptr) *root_move = best_square;
    return best;
  }

  // The exact search close to the end, without the table: moves into regions with an odd number
  // of empty squares first, which tends to leave the last move of each region to the mover.
  int plain_solve(U64 player, U64 opponent, U64 moves, int alpha, int beta) {
    const U64 empty = ~(player | opponent);
    const int depth = count(empty);
    const U64 odd = odd_quadrants(empty);
    int best = -kInfinity;
    for (U64 group : {moves & odd, moves & ~odd}) {
      for (; group != 0; group &= group - 1) {
        const int square = std::countr_zero(group);
        const U64 flips = K::flips(player, opponent, square);
        const U64 next_player = opponent & ~flips;
        const U64 next_opponent = player | flips | square_bit(square);
        const int score = depth == 2
                              ? -last_square(next_player, next_opponent)
                              : -node<true>(next_player, next_opponent, depth - 1, -beta, -alpha);
        if (score > best) {
          best = score;
          alpha = std::max(alpha, score);
          if (alpha >= beta) return best;
        }
      }
    }
    return best;
  }

  // The exact score with one empty square left: whoever can play it does, the mover first.
  int last_square(U64 player, U64 opponent) {
    ++nodes_;
    const int square = std::countr_zero(~(player | opponent));
    if (const U64 flips = K::flips(player, opponent, square); flips != 0) {
      return final_score(player | flips | square_bit(square), opponent & ~flips);
    }
    if (const U64 flips = K::flips(opponent, player, square); flips != 0) {
      return -final_score(opponent | flips | square_bit(square), player & ~flips);
    }
    return final_score(player, opponent);
  }

  TranspositionTable* table_;
  std::int64_t start_ms_;
  std::int64_t budget_ms_;
  std::uint64_t nodes_ = 0;
  bool abortable_ = false;
  bool aborted_ = false;
};

template <class K>
Result best_move_with(const Othello& position, const Limits& limits, TranspositionTable* table) {
  Result result;
  if (legal_squares(position) == 0) return result;
  const U64 player = player_discs(position);
  const U64 opponent = opponent_discs(position);
  const int empties = count(~(player | opponent));

  start_generation(table);
  Searcher<K> searcher(table, limits.budget_ms);
  // Deeper than the empty squares adds nothing: the game ends on every line before.
  const int max_depth = std::min(limits.depth, empties);
  for (int depth = 1; depth <= max_depth; ++depth) {
    searcher.allow_abort(result.move != kPass);
    int move = result.move;
    const int score = searcher.template root<false>(player, opponent, depth, &move);
    if (searcher.aborted()) break;
    result = {move, score, depth, false, 0};
    if (searcher.past_half_budget()) break;
  }
  if (empties <= limits.exact_empties && !searcher.aborted()) {
    searcher.allow_abort(result.move != kPass);
    int move = result.move;
    const int score = searcher.template root<true>(player, opponent, empties, &move);
    if (!searcher.aborted()) result = {move, score, result.depth, true, 0};
  }
  result.nodes = searcher.nodes();
  return result;
}

}  // namespace

Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table) {
  return best_move_with<SearchKernel>(position, limits, table);
}

Result solve(const Othello& position, TranspositionTable* table) {
  Result result;
  if (position.game_over) {
    const int black_ahead = final_disc_difference(position);
    result.score = (position.ply_count & 1) ? -black_ahead : black_ahead;
    result.exact = true;
    return result;
  }
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    result = solve(after, table);
    result.move = kPass;
    result.score = -result.score;
    return result;
  }
  Limits limits;
  limits.depth = 0;
  limits.exact_empties = kSquareCount;
  return best_move(position, limits, table);
}

int evaluate(U64 player, U64 opponent) { return evaluate_with<SearchKernel>(player, opponent); }

int finished_game_score(int discs) {
  if (discs > 0) return kWinScore + discs;
  if (discs < 0) return -kWinScore + discs;
  return 0;
}

}  // namespace search
