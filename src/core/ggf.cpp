/*
 * Reads and writes GGF game records and the smaller texts inside them: moves, clocks, results and
 * boards. Reading first cuts the record into id and value pairs, then walks them in order: a board
 * sets the position, a move is parsed and played on it through record_move, and the rest is kept
 * as properties. The game is built in a local object and handed over at the end, so a failure
 * halfway leaves the caller's game as it was. Writing goes the other way, with put adding the
 * escapes that split_properties takes out.
 */
#include "ggf.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kRecordStart = "(;";
constexpr std::string_view kRecordEnd = ";)";
constexpr char kValueStart = '[';
constexpr char kValueEnd = ']';
constexpr char kEscape = '\\';
// The only blank a record may have between its properties and between the squares of its board.
constexpr char kBlank = ' ';
constexpr const char* kGameName = "Othello";
constexpr std::string_view kBoardSize = "8";
constexpr char kBlackDisc = '*';
constexpr char kWhiteDisc = 'O';
constexpr char kEmptySquare = '-';

// A move, its eval and its time.
constexpr char kNoteSeparator = '/';
constexpr std::size_t kMoveParts = 3;
constexpr int kEvalDecimals = 2;

// A time is "[[hours:]minutes:]seconds", a time control up to three times (main, increment,
// extension); flags after a comma belong to the time they follow.
constexpr char kClockPartSeparator = '/';
constexpr char kClockFieldSeparator = ':';
constexpr char kClockFlagsStart = ',';
constexpr std::size_t kClockParts = 3;
constexpr std::size_t kClockFields = 3;
constexpr int kClockFieldScale = 60;
constexpr double kMaxSeconds = std::chrono::duration<double>(kMaxControlTime).count();

// How a game that did not end on the board ended, after its disc difference.
constexpr char kEndingStart = ':';
constexpr const char* kResignedSuffix = ":r";
constexpr const char* kOnTimeSuffix = ":t";
constexpr const char* kScoredSuffix = ":s";
constexpr const char* kDrawText = "0.000";

// Unlike std::isdigit, this takes a negative char value without undefined behaviour.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The parts of `text` between the `separator`s: one more than there are separators.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  // "f5//1.25" gives "f5", "" and "1.25", and an empty text gives one empty part, so parts[0] can
  // be read without a check. The parts point into the caller's text, which must outlive them.
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

// A plain decimal number, "[sign]digits[.digits]" or "[sign].digits", and nothing else: no
// exponent, no "inf" or "nan", which would say nothing a record means.
bool read_decimal(std::string_view text, double* value) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  int digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (is_digit(text[at])) {
      ++digits;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Refuses "", "-" and ".", while "5." and ".5" pass. The copy made for strtod supplies the
  // terminating null that a view does not promise.
  if (digits == 0) return false;
  *value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

// What the fields of a move text say, as far as they can be read.
enum class MoveReading { kRead, kUnreadable, kBadTime };

MoveReading read_move(std::string_view text, GgfMove* move) {
  const std::vector<std::string_view> parts = split_at(text, kNoteSeparator);
  if (parts.size() > kMoveParts) return MoveReading::kUnreadable;
  // The copy carries the caller's side through and keeps a half-read move out of *move. The notes
  // are cleared so that a reused move does not keep an old eval or time.
  GgfMove read = *move;
  read.eval.reset();
  read.seconds.reset();
  double value = 0;
  if (!parse_move(std::string(parts[0]).c_str(), kGgfPassWord, &read.move)) {
    return MoveReading::kUnreadable;
  }
  // An empty part means no note rather than zero: "f5//1.25" leaves the eval unset and still reads
  // the time.
  if (parts.size() > 1 && !parts[1].empty()) {
    if (!read_decimal(parts[1], &value)) return MoveReading::kUnreadable;
    read.eval = value;
  }
  if (parts.size() > 2 && !parts[2].empty()) {
    // A bad time has its own result so that read_ggf_game can say so in its message.
    if (!parse_seconds(std::string(parts[2]), &value)) return MoveReading::kBadTime;
    read.seconds = value;
  }
  *move = read;
  return MoveReading::kRead;
}

// A time "[[hours:]minutes:]seconds" in seconds, only the seconds with a fraction; flags after a
// comma are dropped, and no time at all is zero.
bool read_duration(std::string_view text, double* seconds) {
  // Without a comma, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find(kClockFlagsStart));
  *seconds = 0;
  if (text.empty()) return true;
  const std::vector<std::string_view> fields = split_at(text, kClockFieldSeparator);
  if (fields.size() > kClockFields) return false;
  // Each further field scales what came before by 60: "1:02:30" goes 1, 62, 3750. Fields have no
  // upper limit of their own, so "90:00" is 5400 seconds.
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string_view field = fields[k];
    const bool whole = field.find_first_not_of("0123456789") == std::string_view::npos;
    double value;
    // The first character must be a digit because read_decimal alone would accept a sign or a
    // leading point. Only the last field may have a fraction, so "1.5:00" is refused.
    if (field.empty() || !is_digit(field[0]) || !read_decimal(field, &value) ||
        (k + 1 < fields.size() && !whole)) {
      return false;
    }
    *seconds = *seconds * kClockFieldScale + value;
  }
  return true;
}

// The board of BO: its size, 64 squares and the side to move, spaces allowed between them.
bool read_board(std::string_view text, Othello* position) {
  // The length test comes before the index, so a bare "8" does not read past the end. The blank
  // after the size keeps "80" from passing as size 8.
  if (text.substr(0, kBoardSize.size()) != kBoardSize || text.size() == kBoardSize.size() ||
      text[kBoardSize.size()] != kBlank) {
    return false;
  }
  U64 black = 0;
  U64 white = 0;
  int square = 0;
  int side = -1;
  // Blanks aside, the first 64 characters fill bits 0 to 63 and the 65th names the side to move.
  // Anything after that, or a '-' in place of the side, is refused.
  for (const char c : text.substr(kBoardSize.size())) {
    if (c == kBlank) continue;
    if (square < kSquareCount) {
      if (c == kBlackDisc) {
        black |= square_bit(square);
      } else if (c == kWhiteDisc) {
        white |= square_bit(square);
      } else if (c != kEmptySquare) {
        return false;
      }
      ++square;
    } else if (side < 0 && (c == kBlackDisc || c == kWhiteDisc)) {
      side = c == kBlackDisc ? kBlackSide : kWhiteSide;
    } else {
      return false;
    }
  }
  // Still -1 when the text ended early, after 64 squares or fewer, with no side to move.
  if (side < 0) return false;
  *position = position_from_discs(black, white, side);
  return true;
}

// The properties ID[value] of "(;...;)"; a message when the text is not so made.
bool split_properties(std::string_view text, std::vector<GgfProperty>* properties,
                      std::string* error) {
  if (text.substr(0, kRecordStart.size()) != kRecordStart) {
    *error = "not a game record: it does not start with '" + std::string(kRecordStart) + "'";
    return false;
  }
  // The length test stops start and end from sharing a character: "(;)" begins with "(;" and ends
  // with ";)", and the subtraction below would wrap around on its three characters.
  if (text.size() < kRecordStart.size() + kRecordEnd.size() ||
      text.substr(text.size() - kRecordEnd.size()) != kRecordEnd) {
    *error = "not a game record: it does not end with '" + std::string(kRecordEnd) + "'";
    return false;
  }
  text = text.substr(kRecordStart.size(), text.size() - kRecordStart.size() - kRecordEnd.size());
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && text[at] == kBlank) ++at;
    if (at == text.size()) return true;
    const std::size_t id_start = at;
    while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z') ++at;
    // An id needs at least one capital and the bracket directly after it, so "B [f5]" is
    // malformed.
    if (at == id_start || at == text.size() || text[at] != kValueStart) {
      *error = "malformed property";
      return false;
    }
    std::string id(text.substr(id_start, at - id_start));
    std::string value;
    // An escaped character is taken as it is, so an escaped ']' joins the value instead of closing
    // it. A backslash that ends the text has nothing to escape and is kept, but the value is then
    // unclosed and refused below.
    for (++at; at < text.size() && text[at] != kValueEnd; ++at) {
      if (text[at] == kEscape && at + 1 < text.size()) ++at;
      value += text[at];
    }
    if (at == text.size()) {
      *error = "malformed property";
      return false;
    }
    ++at;
    properties->emplace_back(std::move(id), std::move(value));
  }
}

// A value as one line can hold it: escapes before '\\' and ']', and a control character (an
// engine name or a reason spread over lines) as a space.
void put(std::string* line, const std::string& id, const std::string& value) {
  *line += id;
  *line += kValueStart;
  // Bytes above 127 can be negative as char, and std::iscntrl is undefined for those, hence the
  // cast.
  for (const char c : value) {
    if (c == kEscape || c == kValueEnd) *line += kEscape;
    *line += std::iscntrl(static_cast<unsigned char>(c)) ? kBlank : c;
  }
  *line += kValueEnd;
}

}  // namespace

bool parse_ggf_move(const char* text, GgfMove* move) {
  return read_move(text, move) == MoveReading::kRead;
}

std::string ggf_move_text(const GgfMove& move) {
  std::string text = move_text(move.move, kGgfPassWord);
  if (!move.eval && !move.seconds) return text;
  // This separator is written even when there is only a time, which leaves the eval part empty, as
  // in "f5//1.234", so that the time stays in third place.
  text += kNoteSeparator;
  if (move.eval) {
    char eval[32];
    // snprintf cuts off a number too long for the buffer instead of writing past it.
    std::snprintf(eval, sizeof eval, "%.*f", kEvalDecimals, *move.eval);
    text += eval;
  }
  if (move.seconds) {
    text += kNoteSeparator;
    text += move_time_text(move_time_ms(move_time_of_seconds(*move.seconds)));
  }
  return text;
}

bool parse_ggf_clock(const char* text, GgfClock* clock) {
  const std::vector<std::string_view> parts = split_at(text, kClockPartSeparator);
  if (parts.size() > kClockParts) return false;
  // Starting from zero covers the parts that are not given: "15:00//2:00" yields 900, 0 and 120,
  // and "15:00" yields 900, 0 and 0.
  double seconds[kClockParts] = {};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!read_duration(parts[k], &seconds[k])) return false;
  }
  *clock = {seconds[0], seconds[1], seconds[2]};
  return true;
}

bool parse_ggf_time_control(const std::string& text, TimeControl* control) {
  // The runner's own notation goes first, so a text that both notations could read gets the
  // runner's meaning.
  if (parse_time_control(text, control)) return true;
  GgfClock clock;
  // The limits are checked while the values are still doubles, before rounding to Micros, where a
  // huge number would not fit. The extension is not checked because it is not used.
  if (!parse_ggf_clock(text.c_str(), &clock) || clock.main_seconds > kMaxSeconds ||
      clock.increment_seconds > kMaxSeconds) {
    return false;
  }
  TimeControl read;
  // When both are zero there is no bank to set up, and the result is a default TimeControl.
  if (clock.main_seconds > 0 || clock.increment_seconds > 0) {
    read.kind = TimeControl::Kind::kBank;
    read.base = std::chrono::round<Micros>(std::chrono::duration<double>(clock.main_seconds));
    read.increment =
        std::chrono::round<Micros>(std::chrono::duration<double>(clock.increment_seconds));
  }
  *control = read;
  return true;
}

std::vector<GgfProperty> ggf_clock_properties(const TimeControl (&controls)[2]) {
  const TimeControl& black = controls[kBlackSide];
  const TimeControl& white = controls[kWhiteSide];
  if (!(black == white)) {
    return {{"TB", time_control_text(black)}, {"TW", time_control_text(white)}};
  }
  // Both controls are equal here, so looking at Black's is enough. If just one side has a clock,
  // the branch above has already written both.
  if (black.kind == TimeControl::Kind::kNone) return {};
  return {{"TI", time_control_text(black)}};
}

std::string ggf_result_text(const GgfResult& result) {
  const bool scored = result.ending == GgfResult::Ending::kScored;
  // Zero is handled apart because "%+d" would print it as "+0". Of the endings, only kScored adds
  // its suffix to a draw.
  if (result.difference == 0) return std::string(kDrawText) + (scored ? kScoredSuffix : "");
  char text[32];
  // A difference of -4 with kResigned becomes "-4.000:r".
  std::snprintf(text, sizeof text, "%+d.000%s", result.difference,
                result.ending == GgfResult::Ending::kResigned ? kResignedSuffix
                : result.ending == GgfResult::Ending::kOnTime ? kOnTimeSuffix
                : scored                                      ? kScoredSuffix
                                                              : "");
  return text;
}

bool parse_ggf_result(const std::string& text, GgfResult* result) {
  const std::size_t ending_start = text.find(kEndingStart);
  // "+12.000:r" splits into "+12.000" and ":r". The colon stays with the ending, so it compares
  // directly with the suffix constants.
  const std::string ending = ending_start == std::string::npos ? "" : text.substr(ending_start);
  GgfResult read;
  double difference = 0;
  // The range test comes before the cast to int below, so a number too large for int, or one
  // strtod turned into infinity, never reaches it. The floor test refuses fractions such as
  // "+12.5".
  if (!read_decimal(std::string_view(text).substr(0, ending_start), &difference) ||
      !(std::abs(difference) <= kSquareCount) || difference != std::floor(difference)) {
    return false;
  }
  read.difference = static_cast<int>(difference);
  if (ending == kResignedSuffix) {
    read.ending = GgfResult::Ending::kResigned;
  } else if (ending == kOnTimeSuffix) {
    read.ending = GgfResult::Ending::kOnTime;
  } else if (ending == kScoredSuffix) {
    read.ending = GgfResult::Ending::kScored;
  } else if (!ending.empty()) {
    return false;
  }
  const bool lost =
      read.ending == GgfResult::Ending::kResigned || read.ending == GgfResult::Ending::kOnTime;
  // A resignation or a loss on time needs a winner, and the sign of the difference names it, so
  // "0.000:r" is refused while "0.000:s" is accepted.
  if (lost && read.difference == 0) return false;
  *result = read;
  return true;
}

// The pointer refers into game.properties and is no longer valid once that vector grows or the
// game is gone. In a game from read_ggf_game, the board and the moves are not found here, since
// they are stored apart.
const std::string* ggf_property(const GgfGame& game, const char* id) {
  for (const auto& [name, value] : game.properties) {
    if (name == id) return &value;
  }
  return nullptr;
}

std::string ggf_board(const Othello& position) {
  std::string board = std::string(kBoardSize) + kBlank;
  for (int square = 0; square < kSquareCount; ++square) {
    const U64 bit = square_bit(square);
    board += (position.black & bit)   ? kBlackDisc
             : (position.white & bit) ? kWhiteDisc
                                      : kEmptySquare;
  }
  // The side to move follows from the parity of ply_count: even is Black, odd is White.
  return board + kBlank + ((position.ply_count & 1) ? kWhiteDisc : kBlackDisc);
}

bool record_move(GgfGame* game, const GgfMove& move) {
  // Moves are tried on a copy, and the game changes only after the last check, so a refused move
  // leaves no stray pass behind.
  Othello position = game->end;
  // For example, with Black to move but without a legal square, a White move first plays Black's
  // pass. If Black could still move, the White move is refused.
  const bool implied_pass = move.side != (position.ply_count & 1);
  if (implied_pass) {
    if (!must_pass(position)) return false;
    play(&position, kPass);
  }
  if (play(&position, move.move) == MoveResult::kRefused) return false;
  // Sides are 0 and 1, so 1 - move.side is the other one. The added pass has neither eval nor
  // time.
  if (implied_pass) game->moves.push_back({kPass, 1 - move.side, {}, {}});
  game->moves.push_back(move);
  game->end = position;
  return true;
}

bool read_ggf_game(const std::string& text, GgfGame* game, std::string* error, GgfPasses passes) {
  std::vector<GgfProperty> properties;
  if (!split_properties(text, &properties, error)) return false;
  GgfGame read;
  int move_number = 0;
  // Not const, because the ids and values that are kept are moved out of this list at the end of
  // the loop.
  for (auto& [id, value] : properties) {
    if (id == "B" || id == "W") {
      GgfMove move;
      move.side = id == "B" ? kBlackSide : kWhiteSide;
      // The number counts the B and W properties as they stand in the record, so a pass that was
      // left out does not shift it.
      const std::string which = "move " + std::to_string(++move_number) + " (" + id + kValueStart +
                                value + kValueEnd + ")";
      const MoveReading reading = read_move(value, &move);
      if (reading != MoveReading::kRead) {
        *error = which + (reading == MoveReading::kBadTime ? " has a bad time" : " is unreadable");
        return false;
      }
      // With kWritten the side must already be the one to move. This test has to come before
      // record_move, which would otherwise fill in the missing pass.
      if ((passes == GgfPasses::kWritten && move.side != (read.end.ply_count & 1)) ||
          !record_move(&read, move)) {
        *error = which + " is not legal";
        return false;
      }
      continue;
    }
    if (id == "BO") {
      if (move_number > 0) {
        *error = "the board comes after a move";
        return false;
      }
      if (!read_board(value, &read.start)) {
        *error = "bad board '" + value + "'";
        return false;
      }
      // Moves are played from end, so it must restart at the new board.
      read.end = read.start;
      continue;
    }
    if (id == "TI" || id == "TB" || id == "TW") {
      TimeControl control;
      if (!parse_ggf_time_control(value, &control)) {
        *error = "bad time control '" + value + "'";
        return false;
      }
      // TI reaches both assignments, TB only Black's and TW only White's. A later property
      // overrides an earlier one for the same colour.
      if (id != "TW") read.time_controls[kBlackSide] = control;
      if (id != "TB") read.time_controls[kWhiteSide] = control;
    } else if (id == "GM" && !same_word_any_case(value.c_str(), kGameName)) {
      *error = "not an Othello game: GM[" + value + "]";
      return false;
    }
    // Time controls stay here as text too, which is how write_ggf_game gives them back. GM is
    // checked only when present, so a record without it is accepted.
    read.properties.emplace_back(std::move(id), std::move(value));
  }
  *game = std::move(read);
  return true;
}

std::string write_ggf_game(const GgfGame& game) {
  std::string line(kRecordStart);
  for (const auto& [id, value] : game.properties) put(&line, id, value);
  // The board has to precede the moves, as read_ggf_game refuses one that follows a move.
  put(&line, "BO", ggf_board(game.start));
  for (const GgfMove& move : game.moves) {
    put(&line, move.side == kBlackSide ? "B" : "W", ggf_move_text(move));
  }
  line += kRecordEnd;
  return line;
}
