// The midgame search and the entry points of one rule kernel, included by search.cpp once per
// kernel, inside a namespace that names the kernel K and with VESK_SEARCH_TARGET naming its
// instruction set. No include guard: it is meant to be compiled once per kernel.

// The midgame value of `player` to move, whose legal squares are `moves`, `depth` plies deep by
// plain alpha-beta over the evaluation: cheap knowledge for ordering moves, in both searches.
VESK_SEARCH_TARGET inline int shallow_value(Context& context, U64 player, U64 opponent, U64 moves,
                                            int depth, int alpha, int beta) {
  ++context.nodes;
  if (moves == 0) {
    const U64 replies = K::legal(opponent, player);
    if (replies == 0) return midgame_final_score(player, opponent);
    return -shallow_value(context, opponent, player, replies, depth, -beta, -alpha);
  }
  if (depth == 0) return evaluate(player, opponent);
  int best = -kInfinity;
  for (; moves != 0; moves &= moves - 1) {
    const int square = std::countr_zero(moves);
    const U64 flips = K::flips(player, opponent, square);
    const U64 next_player = opponent & ~flips;
    const U64 next_opponent = player | flips | square_bit(square);
    const int score =
        -shallow_value(context, next_player, next_opponent, K::legal(next_player, next_opponent),
                       depth - 1, -beta, -std::max(alpha, best));
    if (score > best) {
      best = score;
      if (best >= beta) break;
    }
  }
  return best;
}

// Principal-variation search over the `size` moves of `list`, in order: the first with the whole
// window, the others with a null window and again with the whole one when they land inside it.
// With `shared`, a later move that another thread is searching is put off to the end, by which
// time the table may know it. `child(player, opponent, replies, alpha, beta)` searches the position
// after a move. Fails soft; the best move in *best_square. After an abort the result means nothing.
template <class Move, class Child>
VESK_SEARCH_TARGET inline int search_moves(Context& context, const Move* list, int size, U64 player,
                                           U64 opponent, bool shared, int alpha, int beta,
                                           int* best_square, Child&& child) {
  int queue[2 * kMaxMoves];
  int queued = size;
  for (int k = 0; k < size; ++k) queue[k] = k;
  int best = -kInfinity;
  *best_square = list[0].square;
  int low = alpha;
  for (int q = 0; q < queued; ++q) {
    const Move& move = list[queue[q]];
    const U64 next_player = opponent & ~move.flips;
    const U64 next_opponent = player | move.flips | square_bit(move.square);
    if (shared && q > 0 && q < size && context.busy().busy(next_player, next_opponent)) {
      queue[queued++] = queue[q];
      continue;
    }
    if (shared) context.busy().mark(next_player, next_opponent);
    int score;
    if (q == 0) {
      score = -child(next_player, next_opponent, move.replies, -beta, -low);
    } else {
      score = -child(next_player, next_opponent, move.replies, -low - 1, -low);
      if (score > low && score < beta) {
        score = -child(next_player, next_opponent, move.replies, -beta, -low);
      }
    }
    if (shared) context.busy().clear(next_player, next_opponent);
    if (context.aborted()) return 0;
    if (score > best) {
      best = score;
      *best_square = move.square;
      low = std::max(low, score);
      if (low >= beta) break;
    }
  }
  return best;
}

// Negamax with alpha-beta in principal-variation form over the table, scores in midgame units.
// Below a selective confidence level, nodes from selectivity::kMinDepth plies are cut by
// Multi-ProbCut; the searches that test a cut are not selective themselves.
class Searcher {
 public:
  explicit Searcher(Context* context, int level = selectivity::kExact)
      : context_(*context), level_(level) {}

  // Searches `player` to move, which has a legal square, `depth` plies deep and returns the score;
  // the best move is stored in *best, which holds the move to try first on entry.
  VESK_SEARCH_TARGET int root(U64 player, U64 opponent, int depth, int* best) {
    // No score lies beyond taking every square, so a move that does so ends the search at once.
    constexpr int kBound = kWinScore + kSquareCount;
    return node(player, opponent, K::legal(player, opponent), depth, -kBound, kBound, best);
  }

  // The score of `player` to move, whose legal squares are `moves`, `depth` plies deep within
  // (alpha, beta), failing soft: the shallow search that predicts a deeper one.
  VESK_SEARCH_TARGET int probe(U64 player, U64 opponent, U64 moves, int depth, int alpha,
                               int beta) {
    return node(player, opponent, moves, depth, alpha, beta);
  }

 private:
  // Ahead of every corner, whose key is at least -kSquareCount.
  static constexpr int kHintKey = std::numeric_limits<int>::min();
  // Ahead of every other move, whose key is the number of replies.
  static constexpr int kCornerBonus = kSquareCount;
  // From kEvalSortDepth plies on, the evaluation of a shallower search orders the moves, a reply
  // weighing kReplyUnits of it: lower in the tree the table's move and the replies order nearly
  // as well for far less (measured: from 3 plies on, level 10 played 1.5 times slower). With
  // several threads, the positions searched from kBusyDepth plies on are marked.
  static constexpr int kEvalSortDepth = 7;
  static constexpr int kReplyUnits = 16;
  static constexpr int kBusyDepth = 3;

  struct Move {
    U64 flips;
    U64 replies;  // the opponent's legal squares after the move
    int square;
    int key;  // search order: lowest first
  };

  // The plies of the search that orders the moves of a node `depth` plies deep: none at
  // kEvalSortDepth, one more every two plies.
  static int sort_depth(int depth) { return std::max(depth - kEvalSortDepth, 0) / 2; }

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
      if (!hit.exact && hit.depth >= depth && cuts_off(hit, level_, alpha, beta)) return hit.score;
    }
    if (level_ < selectivity::kExact && !probing_ && depth >= selectivity::kMinDepth &&
        root_move == nullptr) {
      if (int score; probcut(player, opponent, moves, depth, alpha, beta, &score)) return score;
    }

    Move list[kMaxMoves];
    const int size = ordered_moves(player, opponent, moves, depth, hint, list);
    const bool shared = context_.parallel() && depth >= kBusyDepth;
    int best_square = kPass;
    const int best = search_moves(
        context_, list, size, player, opponent, shared, alpha, beta, &best_square,
        [this, depth](U64 next_player, U64 next_opponent, U64 replies, int low, int high) {
          return node(next_player, next_opponent, replies, depth - 1, low, high);
        });
    if (context_.aborted()) return 0;
    store(context_.table, player, opponent, depth, false, level_, alpha, beta, best, best_square);
    if (root_move != nullptr) *root_move = best_square;
    return best;
  }

  // Whether a shallow search predicts, at this search's confidence, that the node `depth` plies
  // deep fails high or low; the bound it fails on then in *score.
  VESK_SEARCH_TARGET bool probcut(U64 player, U64 opponent, U64 moves, int depth, int alpha,
                                  int beta, int* score) {
    const selectivity::Fit& fit =
        context_.statistics.midgame_fit(count(~(player | opponent)), depth);
    const double margin = selectivity::kDeviations[static_cast<std::size_t>(level_)] * fit.sigma;
    probing_ = true;
    bool cut = false;
    // A probe that fails low on the high side bounds the shallow value from above, which may
    // answer the low side's question without a second probe.
    int ceiling = kInfinity;
    if (beta < kWinScore) {
      const int bound = static_cast<int>(std::ceil((beta + margin - fit.intercept) / fit.slope));
      ceiling = node(player, opponent, moves, fit.shallow, bound - 1, bound);
      if (ceiling >= bound) {
        *score = beta;
        cut = true;
      }
    }
    if (!cut && alpha > -kWinScore) {
      const int bound = static_cast<int>(std::floor((alpha - margin - fit.intercept) / fit.slope));
      if (ceiling <= bound ||
          node(player, opponent, moves, fit.shallow, bound, bound + 1) <= bound) {
        *score = alpha;
        cut = true;
      }
    }
    probing_ = false;
    return cut;
  }

  Context& context_;
  const int level_;
  bool probing_ = false;  // a shallow search of probcut() is running
};

#include "solver_kernel.h"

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

// The confidence levels a solve runs: from `first` on, each in turn or only the exact one after it.
struct Levels {
  int first = selectivity::kExact;
  bool every = true;
};

// The levels of a solve of `empties` empty squares.
inline Levels solve_levels(int empties, const SolveLimits& limits) {
  if (empties >= limits.presearch_empties) return {0, true};
  if (empties >= limits.estimate_empties) return {0, false};
  return {};
}

// The score of `player` to move, which has a legal square, with `empties` empty squares, within
// (-bound, bound), by the selective `levels` and then the exact one: each level starts from the
// score of the one before, and its table entries order the next one's moves. *move holds the move
// to try first and receives the best move.
VESK_SEARCH_TARGET inline int solve_in_levels(
    Context* context, U64 player, U64 opponent, int empties, int bound, int guess, Levels levels,
    int* move, const std::function<void(const LevelReport&)>* report = nullptr) {
  int score = guess;
  for (int level = levels.first;; level = levels.every ? level + 1 : selectivity::kExact) {
    Solver solver(context, level);
    score = solver.root(player, opponent, empties, -bound, bound, score, move);
    if (context->aborted()) return 0;
    if (report != nullptr && *report) {
      (*report)({selectivity::kConfidencePercent[static_cast<std::size_t>(level)], *move, score,
                 context->nodes});
    }
    if (level == selectivity::kExact) return score;
  }
}

// Iterative deepening from depth 1 to `max_depth` at confidence level `level`, then the exact
// solve when `solve` says so: the work of each thread of best_move. No iteration up to
// `min_depth` stops for time. Returns what the last finished step found. `ahead` skips the odd
// depths between kAheadFrom and `max_depth`, so that a helper thread runs about a ply ahead of
// the first one and leaves it deeper entries: the cut search, whose narrower tree leaves the
// threads less to share out beside each other, gains from it (uncut it is the same).
constexpr int kAheadFrom = 3;
VESK_SEARCH_TARGET inline Result deepen_and_solve(Context* context, U64 player, U64 opponent,
                                                  int max_depth, int min_depth, int level,
                                                  bool solve, bool ahead = false) {
  Result result;
  Searcher searcher(context, level);
  for (int depth = 1; depth <= max_depth; ++depth) {
    if (ahead && depth >= kAheadFrom && depth < max_depth && depth % 2 == 1) continue;
    context->allow_abort(depth > min_depth);
    int move = result.move;
    const int score = searcher.root(player, opponent, depth, &move);
    if (context->aborted()) return result;
    result = {move, score, depth, false, 0};
    context->finished(result);
    if (depth >= min_depth && context->past_half_budget()) return result;
  }
  if (solve) {
    context->allow_abort(result.move != kPass);
    int move = result.move;
    const int empties = count(~(player | opponent));
    const int score = solve_in_levels(context, player, opponent, empties, kSquareCount,
                                      estimated_discs(result.score), Levels{}, &move);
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
  const bool solve = empties <= limits.exact_empties &&
                     solve_fits_budget(empties, limits.budget_ms, limits.threads);
  // Time left over from a search that does not solve goes into depth. Deeper than the empty
  // squares adds nothing: the game ends on every line before.
  const int deepest = !solve && limits.budget_ms != kNoBudget
                          ? std::max(limits.depth, limits.spare_depth)
                          : limits.depth;
  const int max_depth = std::min(deepest, empties);
  const int level = std::clamp(limits.selectivity, 0, selectivity::kExact);

  table->start_generation();
  SharedSearch shared(table, limits.threads);
  std::vector<std::uint64_t> nodes(static_cast<std::size_t>(shared.threads));
  Result result;
  run_threads(
      &shared,
      [&] {
        Context context(&shared, limits.budget_ms);
        result =
            deepen_and_solve(&context, player, opponent, max_depth, limits.min_depth, level, solve);
        nodes[0] = context.nodes;
      },
      [&](int index) {
        Context context(&shared, kNoBudget, false);
        deepen_and_solve(&context, player, opponent, max_depth, limits.min_depth, level, solve,
                         index % 2 == 1);
        nodes[static_cast<std::size_t>(index)] = context.nodes;
      });
  // A helper that finished a deeper iteration than the first thread answers for the midgame.
  if (const Result ahead = shared.deepest_finished(); !result.exact && ahead.depth > result.depth) {
    result = ahead;
  }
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
  const Levels levels = solve_levels(empties, limits);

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
        if (!context.aborted()) {
          score = solve_in_levels(&context, player, opponent, empties, bound, guess, levels, &move,
                                  &limits.on_level);
        }
        nodes[0] = context.nodes;
      },
      [&](int index) {
        Context helper(&shared, kNoBudget, false);
        int helper_move = hint;
        solve_in_levels(&helper, player, opponent, empties, bound, guess, levels, &helper_move);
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
