#include "openings.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "file_reader.h"
#include "lines.h"
#include "move_choice.h"
#include "notation.h"
#include "printable.h"

namespace {

constexpr char kComment = '#';
constexpr const char* kBlanks = " \t\r";
// An opening is a line of some tens of bytes: this holds millions of them.
constexpr std::size_t kMostSuiteBytes = 256 * 1024 * 1024;

// Spreads a seed and an index over all 64 bits (the splitmix64 finaliser), so that nearby
// indices give unrelated generators.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// A 64-bit FNV-1a digest of the file's openings, so that records name the exact list.
std::uint64_t digest(const std::string& text, std::uint64_t hash) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  for (const unsigned char c : text) hash = (hash ^ c) * kPrime;
  return hash;
}
constexpr std::uint64_t kDigestBasis = 0xcbf29ce484222325ULL;

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Where the line, read by the rule of every line (lines.h), holds a byte that is not UTF-8 or a
// control character past what that rule finds, or npos. Tabs are blanks.
std::size_t first_non_text(const std::string& line) {
  std::size_t at = first_unprintable(line);
  while (at != std::string::npos && line[at] == '\t') at = first_unprintable(line, at + 1);
  return at;
}

// Plays the moves of `text` from `end`'s position into `moves`, passes included, to `end`.
// Returns null, or the start of the first move that is no square or is not legal.
const char* parse_moves(const char* text, MoveList* moves, Othello* end) {
  Othello& position = *end;
  const char* cursor = text;
  for (;;) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (*cursor == '\0') return nullptr;
    const std::string move(cursor, std::min<std::size_t>(kSquareTextLength, std::strlen(cursor)));
    const Othello before = position;
    if (play_move_list(&position, move.c_str()) != nullptr) return cursor;
    if (must_pass(before)) moves->push_back(kPass);
    // The one square that was empty and holds a disc now.
    moves->push_back(
        std::countr_zero((position.black | position.white) & ~(before.black | before.white)));
    cursor += kSquareTextLength;
  }
}

// A line's FEN, when its first word holds the row separator: the board, then the side to move.
bool starts_with_fen(const std::string& line) {
  const std::size_t first = line.find_first_not_of(kBlanks);
  const std::size_t end = line.find_first_of(kBlanks, first);
  return line.substr(first, end - first).find(kFenRowSeparator) != std::string::npos;
}

// Reads `line` into `opening`, playing its moves to `end`. False with the reason, after `where`.
bool parse_line(const std::string& line, const std::string& where, Opening* opening, Othello* end,
                std::string* error) {
  std::string moves = line;
  if (starts_with_fen(line)) {
    std::istringstream words(line);
    std::string board, side;
    words >> board >> side;
    std::string problem;
    if (!read_ugi_fen(board, side, &opening->start, &problem)) {
      *error = where + "the FEN '" + board + (side.empty() ? "" : " " + side) + "': " + problem +
               "; a position is written as 8/8/8/3ox3/3xo3/8/8/8 x";
      return false;
    }
    moves.clear();
    std::getline(words, moves);
  }
  *end = opening->start;
  if (const char* bad = parse_moves(moves.c_str(), &opening->moves, end)) {
    // Shown as outside text is: two bytes of a longer character (a mark of UTF-8 text at the
    // start) written out, not cut in half.
    *error =
        where + "'" +
        printable(std::string(bad, std::min<std::size_t>(kSquareTextLength, std::strlen(bad)))) +
        "' is not a legal move here";
    return false;
  }
  return true;
}

}  // namespace

bool Opening::from_start() const {
  return start.black == kStartBlack && start.white == kStartWhite && start.ply_count == kBlackSide;
}

std::string opening_text(const Opening& opening) {
  const std::string moves = move_list_text(opening.moves);
  if (opening.from_start()) return moves;
  return ugi_fen(opening.start) + (moves.empty() ? "" : " " + moves);
}

OpeningSource OpeningSource::none() {
  OpeningSource source;
  source.description_ = "none";
  return source;
}

OpeningSource OpeningSource::random(int plies, std::uint64_t seed) {
  OpeningSource source;
  source.random_plies_ = plies;
  source.seed_ = seed;
  source.description_ = "random " + std::to_string(plies) + " plies, seed " + std::to_string(seed);
  return source;
}

bool OpeningSource::from_description(const std::string& description, OpeningSource* source) {
  if (description == none().description()) {
    *source = none();
    return true;
  }
  int plies = 0;
  unsigned long long seed = 0;
  int length = 0;
  if (std::sscanf(description.c_str(), "random %d plies, seed %llu%n", &plies, &seed, &length) !=
          2 ||
      static_cast<std::size_t>(length) != description.size()) {
    return false;
  }
  const OpeningSource made = random(plies, seed);
  if (made.description() != description) return false;
  *source = made;
  return true;
}

bool OpeningSource::from_file(const std::string& path, int start, OpeningSource* source,
                              std::string* error) {
  std::string text;
  if (!io::read_file(path, kMostSuiteBytes, "an opening suite", &text, error)) return false;
  OpeningSource read;
  std::uint64_t hash = kDigestBasis;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end_of_line = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end_of_line - at);
    at = end_of_line + 1;
    ++number;
    const std::string where = printable(path) + ":" + std::to_string(number) + ": ";
    // A line is text, comments too: a NUL would end the moves read unseen.
    std::size_t no_text = io::tidy_line(&line);
    if (no_text == std::string::npos) no_text = first_non_text(line);
    if (no_text != std::string::npos) {
      *error = where + io::control_byte_text(line, no_text) + ": a line holds moves such as f5d6c3";
      return false;
    }
    line.erase(std::min(line.find(kComment), line.size()));
    line.erase(line.find_last_not_of(kBlanks) + 1);
    if (line.find_first_not_of(kBlanks) == std::string::npos) continue;
    Opening opening;
    Othello end;
    if (!parse_line(line, where, &opening, &end, error)) return false;
    if (end.game_over) {
      *error = where +
               (opening.moves.empty() ? "the game is over in this position"
                                      : "the game is over after these moves") +
               ": an opening must leave a game to play";
      return false;
    }
    hash = digest(opening_text(opening) + "\n", hash);
    read.lines_.push_back(std::move(opening));
  }
  if (read.lines_.empty()) {
    *error = io::shown_path(path) + ": no opening";
    return false;
  }
  if (start >= static_cast<int>(read.lines_.size())) {
    *error = "--start " + std::to_string(start + 1) + " is past the last opening of " +
             io::shown_path(path);
    return false;
  }
  read.start_ = start;
  const std::string base = path.substr(path.rfind('/') + 1);
  const std::size_t count = read.lines_.size();
  read.description_ = "file " + printable(base) + " (" + std::to_string(count) +
                      (count == 1 ? " opening" : " openings") + ", digest " + hex(hash) +
                      ") from opening " + std::to_string(start + 1);
  *source = std::move(read);
  return true;
}

bool OpeningSource::has_positions() const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [](const Opening& opening) { return !opening.from_start(); });
}

Opening OpeningSource::opening(long index) const {
  if (!lines_.empty()) {
    return lines_[static_cast<std::size_t>((start_ + index) % static_cast<long>(lines_.size()))];
  }
  Opening opening;
  MoveList& moves = opening.moves;
  std::mt19937_64 generator(mix(seed_ ^ mix(static_cast<std::uint64_t>(index))));
  Othello position = kStartPosition;
  while (static_cast<int>(moves.size()) < random_plies_) {
    const int move =
        must_pass(position) ? kPass : random_square(legal_squares(position), generator);
    // An opening leaves the engines a game to play: it stops short of the move that ends it.
    Othello next = position;
    play(&next, move);
    if (next.game_over) break;
    position = next;
    moves.push_back(move);
  }
  return opening;
}
