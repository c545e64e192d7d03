// The midgame search and the entry points of one rule kernel, included by search.cpp once per
// kernel, inside a namespace that names the kernel K and with VESK_SEARCH_TARGET naming its
// instruction set. No include guard: it is meant to be compiled once per kernel.

#include "solver_kernel.h"

// Negamax with alpha-beta in principal-variation form over the table, scores in midgame units.
class Searcher {
 public:
  explicit Searcher(Context* context) : context_(*context) {}

  // Searches `player` to move, which has a legal square, `depth` plies deep and returns the score;
  // the best move is stored in *best, which holds the move to try first on entry.
  VESK_SEARCH_TARGET int root(U64 player, U64 opponent, int depth, int* best) {
    // No score lies beyond taking every square, so a move that does so ends the search at once.
    constexpr int kBound = kWinScore + kSquareCount;
    return node(player, opponent, K::legal(player, opponent), depth, -kBound, kBound, best);
  }

 private:
  // Ahead of every corner, whose key is at least -kSquareCount.
  static constexpr int kHintKey = -2 * kSquareCount;
  // Ahead of every other move, whose key is the number of replies.
  static constexpr int kCornerBonus = kSquareCount;

  struct Move {
    U64 flips;
    U64 replies;  // the opponent's legal squares after the move
    int square;
    int key;  // search order: lowest first
  };

  // The moves of `moves` in the order to search them: `hint` first (the best move found
  // earlier), then corners, then the moves that leave the opponent fewest replies; ties by square.
  VESK_SEARCH_TARGET static int ordered_moves(U64 player, U64 opponent, U64 moves, int hint,
                                              Move* list) {
    int size = 0;
    for (; moves != 0; moves &= moves - 1) {
      const int square = std::countr_zero(moves);
      const U64 flips = K::flips(player, opponent, square);
      const U64 replies = K::legal(opponent & ~flips, player | flips | square_bit(square));
      int key = count(replies);
      if (square_bit(square) & kCorners) key -= kCornerBonus;
      if (square == hint) key = kHintKey;
      int k = size++;
      for (; k > 0 && list[k - 1].key > key; --k) list[k] = list[k - 1];
      list[k] = {flips, replies, square, key};
    }
    return size;
  }

  // Fails soft. `moves` are the legal squares of `player`, which the caller knows already.
  // `root_move`, when given, receives the best move and keeps the table from cutting this node
  // short. A finished game scores as finished at every depth, the horizon included.
  VESK_SEARCH_TARGET int node(U64 player, U64 opponent, U64 moves, int depth, int alpha, int beta,
                              int* root_move = nullptr) {
    if (context_.out_of_time()) return 0;
    ++context_.nodes;
    if (moves == 0) {
      const U64 replies = K::legal(opponent, player);
      if (replies == 0) return midgame_final_score(player, opponent);
      if (depth == 0) return evaluate(player, opponent);
      // A pass fills no square, so it leaves the depth as it is.
      return -node(opponent, player, replies, depth, -beta, -alpha);
    }
    if (depth == 0) return evaluate(player, opponent);

    Entry& entry = context_.table.slot(player, opponent);
    int hint = root_move != nullptr ? *root_move : kPass;
    if (const Entry* hit = probe(context_.table, entry, player, opponent);
        hit != nullptr && root_move == nullptr) {
      hint = hit->move;
      // Only an entry searched at least as deep settles this node.
      if (!hit->exact && hit->depth >= depth && cuts_off(*hit, alpha, beta)) return hit->score;
    }

    Move list[kMaxMoves];
    const int size = ordered_moves(player, opponent, moves, hint, list);
    int best = -kInfinity;
    int best_square = list[0].square;
    int low = alpha;
    for (int k = 0; k < size; ++k) {
      const U64 next_player = opponent & ~list[k].flips;
      const U64 next_opponent = player | list[k].flips | square_bit(list[k].square);
      int score;
      if (k == 0) {
        score = -node(next_player, next_opponent, list[k].replies, depth - 1, -beta, -low);
      } else {
        score = -node(next_player, next_opponent, list[k].replies, depth - 1, -low - 1, -low);
        if (score > low && score < beta) {
          score = -node(next_player, next_opponent, list[k].replies, depth - 1, -beta, -low);
        }
      }
      if (context_.aborted()) return 0;
      if (score > best) {
        best = score;
        best_square = list[k].square;
        low = std::max(low, score);
        if (low >= beta) break;
      }
    }
    store(context_.table, &entry, player, opponent, depth, false, alpha, beta, best, best_square);
    if (root_move != nullptr) *root_move = best_square;
    return best;
  }

  Context& context_;
};

VESK_SEARCH_TARGET inline Result best_move_here(const Othello& position, const Limits& limits,
                                                TranspositionTable* table) {
  Result result;
  if (legal_squares(position) == 0) return result;
  const U64 player = player_discs(position);
  const U64 opponent = opponent_discs(position);
  const int empties = count(~(player | opponent));

  table->start_generation();
  Context context(table, limits.budget_ms);
  Searcher searcher(&context);
  // Deeper than the empty squares adds nothing: the game ends on every line before.
  const int max_depth = std::min(limits.depth, empties);
  for (int depth = 1; depth <= max_depth; ++depth) {
    context.allow_abort(depth > limits.min_depth);
    int move = result.move;
    const int score = searcher.root(player, opponent, depth, &move);
    if (context.aborted()) break;
    result = {move, score, depth, false, 0};
    if (depth >= limits.min_depth && context.past_half_budget()) break;
  }
  if (empties <= limits.exact_empties && !context.aborted() &&
      solve_fits_budget(empties, limits.budget_ms)) {
    context.allow_abort(result.move != kPass);
    Solver solver(&context);
    int move = result.move;
    const int score = solver.root(player, opponent, empties, -kSquareCount, kSquareCount, &move);
    if (!context.aborted()) result = {move, score, result.depth, true, 0};
  }
  result.nodes = context.nodes;
  return result;
}

// solve() for a position whose side to move has a legal square.
VESK_SEARCH_TARGET inline Result solve_here(const Othello& position, const SolveLimits& limits,
                                            TranspositionTable* table) {
  const U64 player = player_discs(position);
  const U64 opponent = opponent_discs(position);
  const int empties = count(~(player | opponent));
  table->start_generation();
  Context context(table, limits.budget_ms);
  context.allow_abort(true);
  Solver solver(&context);
  // A win, a draw and a loss are told apart by a window around the draw.
  const int bound = limits.goal == Goal::kWinLossDraw ? 1 : kSquareCount;
  int move = kPass;
  const int score = solver.root(player, opponent, empties, -bound, bound, &move);
  Result result;
  result.nodes = context.nodes;
  if (context.aborted()) return result;
  result.move = move;
  result.score = limits.goal == Goal::kWinLossDraw ? (score > 0) - (score < 0) : score;
  result.exact = true;
  return result;
}
