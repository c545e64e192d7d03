// The exact endgame solver, included by search_kernel.h once per rule kernel, inside a namespace
// that names the kernel K and with VESK_SEARCH_TARGET naming its instruction set. No include
// guard: it is meant to be compiled once per kernel.
//
// Scores are final disc differences for the side to move, and every search fails soft: a score
// outside (alpha, beta) is a bound on the true one. The root closes in on the score with null
// windows from an estimate. Below it the work is split by the number of empty squares, since what
// pays near the root costs more than it saves near the leaves:
// - kTableEmpties and more: the transposition table, fastest-first ordering, the stability
//   cut-off, and from kEtcEmpties the replies' entries looked up before any reply is searched;
//   from kEvalSortEmpties the evaluation, searched the shallower the fewer squares are left,
//   orders the moves too;
// - from kSortedEmpties: fastest-first ordering and the stability cut-off, without the table;
// - above kLastEmpties: moves into odd quadrants first, unsorted;
// - the last kLastEmpties squares: no move generation, each empty square tried in turn with its
//   flips, odd quadrants first, and the very last square counted rather than played.
// With several threads, a thread that meets a later move that another thread is searching puts
// it off until its other moves are done (the table may know it by then).
//
// Below the exact confidence level, nodes through the table from selectivity::kMinEmpties on are
// cut by Multi-ProbCut: a midgame search of a few plies predicts the exact score. Table entries
// carry the level they were found at and answer only for searches at that level or below, so the
// exact level's score never depends on a selective one's.

class Solver {
 public:
  explicit Solver(Context* context, int level = selectivity::kExact)
      : context_(*context), level_(level), estimator_(context) {}

  // The score of `player` to move, which has a legal square, with `empties` empty squares, within
  // (alpha, beta) or a bound beyond them; the null windows start from `guess`. *best holds the
  // move to try first on entry and the best move on return.
  VESK_SEARCH_TARGET int root(U64 player, U64 opponent, int empties, int alpha, int beta, int guess,
                              int* best) {
    // Null windows closing in on the score: each search cuts far more than one with the whole
    // window, and the table carries what one learnt to the next. A move is proven best by a
    // search that it lifted to the score; when none did, every move is as bad as the score.
    int low = alpha;
    int high = beta;
    int score = std::clamp(guess, alpha, beta);
    int proven = kPass;
    const U64 moves = K::legal(player, opponent);
    while (low < high) {
      const int test = score == low ? score + 1 : score;
      score = with_table(player, opponent, moves, empties, test - 1, test, best);
      if (context_.aborted()) return 0;
      if (score >= test) {
        low = score;
        proven = *best;
      } else {
        high = score;
      }
    }
    if (proven != kPass) *best = proven;
    return score;
  }

 private:
  // From this many empty squares on, positions go through the table.
  static constexpr int kTableEmpties = 8;
  // From this many on, the replies' entries are looked up before any is searched.
  static constexpr int kEtcEmpties = 10;
  // From this many on, the evaluation orders the moves.
  static constexpr int kEvalSortEmpties = 12;
  // From this many on, moves are sorted fastest first.
  static constexpr int kSortedEmpties = 6;
  // The last squares solved without move generation.
  static constexpr int kLastEmpties = 4;
  // From this many on, threads mark the positions they search.
  static constexpr int kBusyEmpties = 12;

  // Fastest-first keys, lowest first: the opponent's replies, a corner among them counting as
  // kCornerReplies, a move into an odd quadrant ahead of its equals, and the move the table
  // remembers ahead of all. Where the evaluation orders too, a reply weighs kReplyUnits of it.
  static constexpr int kReplyWeight = 4;
  static constexpr int kCornerReplies = 2;
  static constexpr int kOddQuadrantBonus = 2;
  static constexpr int kReplyUnits = 64;
  // Where the evaluation orders, each empty square next to the mover's discs (where the opponent
  // may later move) weighs kPotentialUnits of it too: fewer such squares, fewer nodes (about 7% on
  // the deep problems). Lower in the tree it costs more nodes than it saves.
  static constexpr int kPotentialUnits = 48;
  // When only a wipe-out lifts the score above alpha, each disc the opponent keeps weighs half a
  // reply too: the proof then runs along the moves that leave fewest (position 59 of the deep set,
  // a win by 64, in 19 M nodes instead of 373 M; a disc worth a whole reply or more took longer).
  static constexpr int kWipeOutAlpha = kSquareCount - 2;
  static constexpr int kHintKey = std::numeric_limits<int>::min();

  // The plies of the evaluation's search that orders the moves of a node with `empties` empty
  // squares: deeper the higher in the tree, where a node's subtree dwarfs it.
  static int sort_depth(int empties) {
    constexpr int kEmptiesPerPly = 3;
    constexpr int kMostPlies = 4;
    return std::min((empties - kEvalSortEmpties) / kEmptiesPerPly, kMostPlies);
  }

  struct Move {
    U64 flips;
    U64 replies;  // the opponent's legal squares after the move
    int square;
    int key;
  };

  // The searches below take the legal squares of the side to move from their caller, which has
  // generated them already to sort its own moves.
  VESK_SEARCH_TARGET int search(U64 player, U64 opponent, U64 moves, int empties, int alpha,
                                int beta) {
    if (empties >= kTableEmpties) return with_table(player, opponent, moves, empties, alpha, beta);
    if (empties >= kSortedEmpties) return sorted(player, opponent, moves, empties, alpha, beta);
    if (empties > kLastEmpties) return by_parity(player, opponent, moves, empties, alpha, beta);
    return last(player, opponent, empties, alpha, beta);
  }

  // The same for a position whose legal squares nobody has generated yet.
  VESK_SEARCH_TARGET int search_unsorted(U64 player, U64 opponent, int empties, int alpha,
                                         int beta) {
    if (empties <= kLastEmpties) return last(player, opponent, empties, alpha, beta);
    return search(player, opponent, K::legal(player, opponent), empties, alpha, beta);
  }

  // The moves of `moves` fastest first into `list`, `hint` ahead of all; returns their number.
  // With `empties` from kEvalSortEmpties on, the evaluation's view of each move counts too;
  // `alpha` says whether only a wipe-out matters.
  VESK_SEARCH_TARGET int fastest_first(U64 player, U64 opponent, U64 moves, int hint, int alpha,
                                       Move* list, int empties = 0) {
    const bool wipe_out = alpha >= kWipeOutAlpha;
    const U64 odd = odd_quadrants(~(player | opponent));
    const bool evaluated = empties >= kEvalSortEmpties;
    const int plies = evaluated ? sort_depth(empties) : 0;
    int size = 0;
    for (; moves != 0; moves &= moves - 1) {
      const int square = std::countr_zero(moves);
      const U64 flips = K::flips(player, opponent, square);
      const U64 next_player = opponent & ~flips;
      const U64 next_opponent = player | flips | square_bit(square);
      const U64 replies = K::legal(next_player, next_opponent);
      if (empties > kTableEmpties) context_.table.prefetch(next_player, next_opponent);
      int key = kReplyWeight * (count(replies) + (kCornerReplies - 1) * count(replies & kCorners));
      if (odd & square_bit(square)) key -= kOddQuadrantBonus;
      if (evaluated) {
        key = key * kReplyUnits / kReplyWeight +
              kPotentialUnits * potential_mobility(next_opponent, ~(next_player | next_opponent)) +
              shallow_value(context_, next_player, next_opponent, replies, plies, -kInfinity,
                            kInfinity);
      }
      if (wipe_out) {
        key += count(next_player) * (evaluated ? kReplyUnits : kReplyWeight) / 2;
      }
      if (square == hint) key = kHintKey;
      int k = size++;
      for (; k > 0 && list[k - 1].key > key; --k) list[k] = list[k - 1];
      list[k] = {flips, replies, square, key};
    }
    return size;
  }

  // Whether the opponent's stable discs cap the score of `player` to move at alpha or below, the
  // cap then in *bound: the node fails low without a move searched.
  VESK_SEARCH_TARGET static bool stability_cut(U64 player, U64 opponent, int alpha, int* bound) {
    // Only an opponent with enough discs can hold enough stable ones.
    if (alpha < kSquareCount - 2 * count(opponent)) return false;
    *bound = kSquareCount - 2 * count(stable_discs(opponent, player));
    return *bound <= alpha;
  }

  // Whether a reply the table knows to be bad enough for the opponent already makes the node fail
  // high: a cut-off without searching, the score then in *score.
  VESK_SEARCH_TARGET bool reply_cuts_off(const Move* list, int size, U64 player, U64 opponent,
                                         int beta, int* score) {
    for (int k = 0; k < size; ++k) {
      const U64 next_player = opponent & ~list[k].flips;
      const U64 next_opponent = player | list[k].flips | square_bit(list[k].square);
      Entry hit;
      if (context_.table.probe(next_player, next_opponent, &hit) && hit.exact &&
          hit.selectivity >= level_ && hit.bound != TranspositionTable::kLower &&
          -hit.score >= beta) {
        *score = -hit.score;
        return true;
      }
    }
    return false;
  }

  // Principal-variation search through the table. `root_move`, when given, holds the move to try
  // first, receives the best move and keeps the table from cutting this node short.
  VESK_SEARCH_TARGET int with_table(U64 player, U64 opponent, U64 moves, int empties, int alpha,
                                    int beta, int* root_move = nullptr) {
    if (context_.out_of_time()) return 0;
    ++context_.nodes;
    if (moves == 0) return pass(player, opponent, empties, alpha, beta);
    int hint = root_move != nullptr ? *root_move : kPass;
    if (root_move == nullptr) {
      if (int bound; stability_cut(player, opponent, alpha, &bound)) return bound;
      // Not the move of a midgame entry: the evaluation's order does better than a shallow
      // search's choice.
      if (Entry hit; context_.table.probe(player, opponent, &hit) && hit.exact) {
        hint = hit.move;
        if (cuts_off(hit, level_, alpha, beta)) return hit.score;
      }
      if (level_ < selectivity::kExact && empties >= selectivity::kMinEmpties) {
        if (int score; probcut(player, opponent, moves, empties, alpha, beta, &score)) return score;
      }
    }

    Move list[kMaxMoves];
    const int size = fastest_first(player, opponent, moves, hint, alpha, list, empties);
    if (empties >= kEtcEmpties && root_move == nullptr) {
      if (int score; reply_cuts_off(list, size, player, opponent, beta, &score)) return score;
    }
    const bool shared = context_.parallel() && empties >= kBusyEmpties;
    int best_square = kPass;
    const int best = search_moves(
        context_, list, size, player, opponent, shared, alpha, beta, &best_square,
        [this, empties](U64 next_player, U64 next_opponent, U64 replies, int low, int high) {
          return search(next_player, next_opponent, replies, empties - 1, low, high);
        });
    if (context_.aborted()) return 0;
    store(context_.table, player, opponent, empties, true, level_, alpha, beta, best, best_square);
    if (root_move != nullptr) *root_move = best_square;
    return best;
  }

  // Whether a midgame search of a few plies predicts, at this solve's confidence, that the node
  // with `empties` empty squares fails high or low; the bound it fails on then in *score.
  VESK_SEARCH_TARGET bool probcut(U64 player, U64 opponent, U64 moves, int empties, int alpha,
                                  int beta, int* score) {
    const selectivity::Fit& fit = context_.statistics.endgame[static_cast<std::size_t>(empties)];
    const double margin = selectivity::kDeviations[static_cast<std::size_t>(level_)] * fit.sigma;
    // A probe that fails low on the high side bounds the shallow value from above, which may
    // answer the low side's question without a second probe.
    int ceiling = kInfinity;
    if (beta < kSquareCount) {
      const int bound = static_cast<int>(std::ceil((beta + margin - fit.intercept) / fit.slope));
      ceiling = estimator_.probe(player, opponent, moves, fit.shallow, bound - 1, bound);
      if (ceiling >= bound) {
        *score = beta;
        return true;
      }
    }
    if (alpha > -kSquareCount) {
      const int bound = static_cast<int>(std::floor((alpha - margin - fit.intercept) / fit.slope));
      if (ceiling <= bound ||
          estimator_.probe(player, opponent, moves, fit.shallow, bound, bound + 1) <= bound) {
        *score = alpha;
        return true;
      }
    }
    return false;
  }

  // Alpha-beta with fastest-first ordering, without the table.
  VESK_SEARCH_TARGET int sorted(U64 player, U64 opponent, U64 moves, int empties, int alpha,
                                int beta) {
    ++context_.nodes;
    if (moves == 0) return pass(player, opponent, empties, alpha, beta);
    if (int bound; stability_cut(player, opponent, alpha, &bound)) return bound;
    Move list[kMaxMoves];
    const int size = fastest_first(player, opponent, moves, kPass, alpha, list);
    int best = -kInfinity;
    for (int k = 0; k < size; ++k) {
      const int score =
          -search(opponent & ~list[k].flips, player | list[k].flips | square_bit(list[k].square),
                  list[k].replies, empties - 1, -beta, -alpha);
      if (score > best) {
        best = score;
        alpha = std::max(alpha, score);
        if (alpha >= beta) break;
      }
    }
    return best;
  }

  // Alpha-beta with the moves into odd quadrants first.
  VESK_SEARCH_TARGET int by_parity(U64 player, U64 opponent, U64 moves, int empties, int alpha,
                                   int beta) {
    ++context_.nodes;
    if (moves == 0) return pass(player, opponent, empties, alpha, beta);
    const U64 odd = odd_quadrants(~(player | opponent));
    int best = -kInfinity;
    for (U64 group : {moves & odd, moves & ~odd}) {
      for (; group != 0; group &= group - 1) {
        const int square = std::countr_zero(group);
        const U64 flips = K::flips(player, opponent, square);
        const int score = -search_unsorted(opponent & ~flips, player | flips | square_bit(square),
                                           empties - 1, -beta, -alpha);
        if (score > best) {
          best = score;
          alpha = std::max(alpha, score);
          if (alpha >= beta) return best;
        }
      }
    }
    return best;
  }

  // The side to move has no square: the game is over, or the opponent moves on the same squares.
  VESK_SEARCH_TARGET int pass(U64 player, U64 opponent, int empties, int alpha, int beta) {
    const U64 replies = K::legal(opponent, player);
    if (replies == 0) return final_score(player, opponent);
    return -search(opponent, player, replies, empties, -beta, -alpha);
  }

  // The last few squares: each empty square is tried with its flips, odd quadrants first.
  VESK_SEARCH_TARGET int last(U64 player, U64 opponent, int empties, int alpha, int beta) {
    const U64 empty = ~(player | opponent);
    const U64 odd = odd_quadrants(empty);
    int squares[kLastEmpties];
    int size = 0;
    for (U64 group : {empty & odd, empty & ~odd}) {
      for (; group != 0; group &= group - 1) squares[size++] = std::countr_zero(group);
    }
    switch (empties) {
      case 4:
        return last4(player, opponent, alpha, beta, squares);
      case 3:
        return last3(player, opponent, alpha, beta, squares[0], squares[1], squares[2]);
      case 2:
        return last2(player, opponent, alpha, beta, squares[0], squares[1]);
      case 1:
        return last1(player, opponent, squares[0]);
      default:  // the root's move filled the board
        return final_score(player, opponent);
    }
  }

  VESK_SEARCH_TARGET int last4(U64 player, U64 opponent, int alpha, int beta, const int* squares) {
    ++context_.nodes;
    int best = -kInfinity;
    for (int k = 0; k < 4; ++k) {
      const int square = squares[k];
      const U64 flips = K::flips(player, opponent, square);
      if (flips == 0) continue;
      int rest[3];
      for (int j = 0, r = 0; j < 4; ++j) {
        if (j != k) rest[r++] = squares[j];
      }
      const int score = -last3(opponent & ~flips, player | flips | square_bit(square), -beta,
                               -alpha, rest[0], rest[1], rest[2]);
      if (score > best) {
        best = score;
        alpha = std::max(alpha, score);
        if (alpha >= beta) return best;
      }
    }
    if (best != -kInfinity) return best;
    if (K::legal(opponent, player) == 0) return final_score(player, opponent);
    return -last4(opponent, player, -beta, -alpha, squares);
  }

  VESK_SEARCH_TARGET int last3(U64 player, U64 opponent, int alpha, int beta, int a, int b, int c) {
    ++context_.nodes;
    int best = -kInfinity;
    const int order[3][3] = {{a, b, c}, {b, a, c}, {c, a, b}};
    for (const auto& squares : order) {
      const U64 flips = K::flips(player, opponent, squares[0]);
      if (flips == 0) continue;
      const int score = -last2(opponent & ~flips, player | flips | square_bit(squares[0]), -beta,
                               -alpha, squares[1], squares[2]);
      if (score > best) {
        best = score;
        alpha = std::max(alpha, score);
        if (alpha >= beta) return best;
      }
    }
    if (best != -kInfinity) return best;
    if (K::legal(opponent, player) == 0) return final_score(player, opponent);
    return -last3(opponent, player, -beta, -alpha, a, b, c);
  }

  VESK_SEARCH_TARGET int last2(U64 player, U64 opponent, int alpha, int beta, int a, int b) {
    ++context_.nodes;
    int best = -kInfinity;
    if (const U64 flips = K::flips(player, opponent, a); flips != 0) {
      best = -last1(opponent & ~flips, player | flips | square_bit(a), b);
      if (best >= beta) return best;
    }
    if (const U64 flips = K::flips(player, opponent, b); flips != 0) {
      best = std::max(best, -last1(opponent & ~flips, player | flips | square_bit(b), a));
    }
    if (best != -kInfinity) return best;
    if (K::flips(opponent, player, a) == 0 && K::flips(opponent, player, b) == 0) {
      return final_score(player, opponent);
    }
    return -last2(opponent, player, -beta, -alpha, a, b);
  }

  // The exact score with one empty square left: whoever can play it does, the mover first. Only
  // the number of flipped discs matters.
  VESK_SEARCH_TARGET int last1(U64 player, U64 opponent, int square) {
    ++context_.nodes;
    const int player_discs = count(player);
    if (const U64 flips = K::flips(player, opponent, square); flips != 0) {
      return 2 * (player_discs + count(flips) + 1) - kSquareCount;
    }
    if (const U64 flips = K::flips(opponent, player, square); flips != 0) {
      return kSquareCount - 2 * (kSquareCount - 1 - player_discs + count(flips) + 1);
    }
    // Nobody can play it: the empty square goes to the side ahead, and 63 discs never tie.
    const int difference = 2 * player_discs - (kSquareCount - 1);
    return difference > 0 ? difference + 1 : difference - 1;
  }

  Context& context_;
  const int level_;
  Searcher estimator_;  // the shallow searches of probcut()
};
