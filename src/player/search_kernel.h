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
  static constexpr int kHintKey = std::numeric_limits<int>::min();
  // Ahead of every other move, whose key is the number of replies.
  static constexpr int kCornerBonus = kSquareCount;
  // From this many plies on, the evaluation of a shallower search orders the moves, a reply
  // weighing kReplyUnits of it; and with several threads, the positions searched are marked.
  static constexpr int kEvalSortDepth = 3;
  static constexpr int kReplyUnits = 16;
  static constexpr int kBusyDepth = 3;

  struct Move {
    U64 flips;
    U64 replies;  // the opponent's legal squares after the move
    int square;
    int key;  // search order: lowest first
  };

  // The plies of the search that orders the moves of a node `depth` plies deep.
  static int sort_depth(int depth) {
    constexpr int kPliesBelow = 3;
    return std::max(depth - kPliesBelow, 0) / 2;
  }

  // The moves of `moves` in the order to search them: `hint` first (the best move found
  // earlier), then corners, then the moves that leave the opponent fewest replies; ties by square.
  // From kEvalSortDepth plies on, the evaluation of each move counts too.
  VESK_SEARCH_TARGET int ordered_moves(U64 player, U64 opponent, U64 moves, int depth, int hint,
                                       Move* list) {
    const bool evaluated = depth >= kEvalSortDepth;
    const int plies = sort_depth(depth);
    int size = 0;
    for (; moves != 0; moves &= moves - 1) {
      const int square = std::countr_zero(moves);
      const U64 flips = K::flips(player, opponent, square);
      const U64 next_player = opponent & ~flips;
      const U64 next_opponent = player | flips | square_bit(square);
      const U64 replies = K::legal(next_player, next_opponent);
      int key = count(replies);
      if (square_bit(square) & kCorners) key -= kCornerBonus;
      if (evaluated) {
        key = key * kReplyUnits + shallow_value(context_, next_player, next_opponent, replies,
                                                plies, -kInfinity, kInfinity);
      }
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

    int hint = root_move != nullptr ? *root_move : kPass;
    if (Entry hit; root_move == nullptr && context_.table.probe(player, opponent, &hit)) {
      hint = hit.move;
      // Only an entry searched at least as deep settles this node.
      if (!hit.exact && hit.depth >= depth && cuts_off(hit, alpha, beta)) return hit.score;
    }

    Move list[kMaxMoves];
    const int size = ordered_moves(player, opponent, moves, depth, hint, list);
    const bool shared = context_.parallel() && depth >= kBusyDepth;
    // The moves in search order; a move put off because another thread searches it comes again
    // at the end.
    int queue[2 * kMaxMoves];
    int queued = size;
    for (int k = 0; k < size; ++k) queue[k] = k;
    int best = -kInfinity;
    int best_square = list[0].square;
    int low = alpha;
    for (int q = 0; q < queued; ++q) {
      const Move& move = list[queue[q]];
      const U64 next_player = opponent & ~move.flips;
      const U64 next_opponent = player | move.flips | square_bit(move.square);
      if (shared && q > 0 && q < size && context_.busy().busy(next_player, next_opponent)) {
        queue[queued++] = queue[q];
        continue;
      }
      if (shared) context_.busy().mark(next_player, next_opponent);
      int score;
      if (q == 0) {
        score = -node(next_player, next_opponent, move.replies, depth - 1, -beta, -low);
      } else {
        score = -node(next_player, next_opponent, move.replies, depth - 1, -low - 1, -low);
        if (score > low && score < beta) {
          score = -node(next_player, next_opponent, move.replies, depth - 1, -beta, -low);
        }
      }
      if (shared) context_.busy().clear(next_player, next_opponent);
      if (context_.aborted()) return 0;
      if (score > best) {
        best = score;
        best_square = move.square;
        low = std::max(low, score);
        if (low >= beta) break;
      }
    }
    store(context_.table, player, opponent, depth, false, alpha, beta, best, best_square);
    if (root_move != nullptr) *root_move = best_square;
    return best;
  }

  Context& context_;
};

// A midgame score as the disc difference it points to, made even as every final difference is.
inline int estimated_discs(int score) {
  int discs = score > kWinScore    ? score - kWinScore
              : score < -kWinScore ? score + kWinScore
                                   : score / kUnitsPerDisc;
  discs += discs & 1;
  return std::clamp(discs, -kSquareCount, kSquareCount);
}

// The plies of the midgame search whose score the exact solve of `empties` empty squares starts
// from: none for the smallest, whose solve costs less than any estimate saves.
inline int estimate_depth(int empties) {
  constexpr int kFewestEmpties = 20;
  constexpr int kEmptiesPerPly = 2;
  constexpr int kMostPlies = 8;
  return std::clamp((empties - kFewestEmpties) / kEmptiesPerPly, 0, kMostPlies);
}

// Iterative deepening from depth 1 to `max_depth`, then the exact solve when `solve` says so:
// the work of each thread of best_move. No iteration up to `min_depth` stops for time. Returns
// what the last finished step found.
VESK_SEARCH_TARGET inline Result deepen_and_solve(Context* context, U64 player, U64 opponent,
                                                  int max_depth, int min_depth, bool solve) {
  Result result;
  Searcher searcher(context);
  for (int depth = 1; depth <= max_depth; ++depth) {
    context->allow_abort(depth > min_depth);
    int move = result.move;
    const int score = searcher.root(player, opponent, depth, &move);
    if (context->aborted()) return result;
    result = {move, score, depth, false, 0};
    if (depth >= min_depth && context->past_half_budget()) return result;
  }
  if (solve) {
    context->allow_abort(result.move != kPass);
    Solver solver(context);
    int move = result.move;
    const int empties = count(~(player | opponent));
    const int score = solver.root(player, opponent, empties, -kSquareCount, kSquareCount,
                                  estimated_discs(result.score), &move);
    if (!context->aborted()) result = {move, score, result.depth, true, 0};
  }
  return result;
}

VESK_SEARCH_TARGET inline Result best_move_here(const Othello& position, const Limits& limits,
                                                TranspositionTable* table) {
  if (legal_squares(position) == 0) return {};
  const U64 player = player_discs(position);
  const U64 opponent = opponent_discs(position);
  const int empties = count(~(player | opponent));
  // Deeper than the empty squares adds nothing: the game ends on every line before.
  const int max_depth = std::min(limits.depth, empties);
  const bool solve =
      empties <= limits.exact_empties && solve_fits_budget(empties, limits.budget_ms);

  table->start_generation();
  SharedSearch shared(table, limits.threads);
  std::vector<std::uint64_t> nodes(static_cast<std::size_t>(shared.threads));
  Result result;
  run_threads(
      &shared,
      [&] {
        Context context(&shared, limits.budget_ms);
        result = deepen_and_solve(&context, player, opponent, max_depth, limits.min_depth, solve);
        nodes[0] = context.nodes;
      },
      [&](int index) {
        Context context(&shared, kNoBudget, false);
        deepen_and_solve(&context, player, opponent, max_depth, limits.min_depth, solve);
        nodes[static_cast<std::size_t>(index)] = context.nodes;
      });
  for (std::uint64_t count : nodes) result.nodes += count;
  return result;
}

// solve() for a position whose side to move has a legal square.
VESK_SEARCH_TARGET inline Result solve_here(const Othello& position, const SolveLimits& limits,
                                            TranspositionTable* table) {
  const U64 player = player_discs(position);
  const U64 opponent = opponent_discs(position);
  const int empties = count(~(player | opponent));
  table->start_generation();
  SharedSearch shared(table, limits.threads);
  std::vector<std::uint64_t> nodes(static_cast<std::size_t>(shared.threads));
  // A win, a draw and a loss are told apart by a window around the draw.
  const int bound = limits.goal == Goal::kWinLossDraw ? 1 : kSquareCount;

  // The first thread estimates the score alone; then every thread solves from the estimate.
  Context context(&shared, limits.budget_ms);
  context.allow_abort(true);
  int guess = 0;
  int hint = kPass;
  if (const int plies = estimate_depth(empties); plies > 0) {
    Searcher searcher(&context);
    int score = 0;
    for (int depth = 1; depth <= plies && !context.aborted(); ++depth) {
      score = searcher.root(player, opponent, depth, &hint);
    }
    guess = estimated_discs(score);
  }
  int move = hint;
  int score = 0;
  run_threads(
      &shared,
      [&] {
        Solver solver(&context);
        if (!context.aborted()) {
          score = solver.root(player, opponent, empties, -bound, bound, guess, &move);
        }
        nodes[0] = context.nodes;
      },
      [&](int index) {
        Context helper(&shared, kNoBudget, false);
        Solver solver(&helper);
        int helper_move = hint;
        solver.root(player, opponent, empties, -bound, bound, guess, &helper_move);
        nodes[static_cast<std::size_t>(index)] = helper.nodes;
      });
  Result result;
  for (std::uint64_t count : nodes) result.nodes += count;
  if (context.aborted()) return result;
  result.move = move;
  result.score = limits.goal == Goal::kWinLossDraw ? (score > 0) - (score < 0) : score;
  result.exact = true;
  return result;
}
