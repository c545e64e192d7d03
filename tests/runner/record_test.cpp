// GGF game records: what the writer produces reads back the same, and damaged files are told apart.
#include "record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "rules.h"

namespace {

// Checks the one-line text form of a game by sending records through format_ggf and parse_ggf and
// comparing what comes back, and by feeding the parser handmade lines whose exact error text is
// expected. Two builders supply the data: this one gives a three-move game lost by forfeit, the
// other plays a full game on the rules core. Tests copy such a record, change the fields they care
// about and format it. Shortened copies need their per-move lists cut along with the moves.
// read_records is tested on a temporary file holding several lines.
GameRecord forfeited_game() {
  return GameRecord{
      .number = 12,
      .match_key = "A eng [x] | B \\other",
      .date = "2026.12.15_10:00:00",
      .black_name = "Black]Box",
      .white_name = "W",
      .moves = {19, 18, 17},  // d3 c3 b3
      .difference = 0,
      .forfeit_side = 1,
      .reason = "engine B (w): sent '12 genmove white', received nothing: no answer",
      .move_ms = {},
      .move_evals = {},
      .time_controls = {},
      .time_loss = false,
  };
}

// The expected text is spelled out by hand as well as read back, because a round trip alone would
// pass if writer and reader shared the same mistake.
TEST(RecordTest, WrittenLinesReadBackWithEscapesAndForfeits) {
  const GameRecord record = forfeited_game();
  const std::string line = format_ggf(record);
  // rfind with position 0 can match only at the start, so this is a prefix test. Inside a value a
  // backslash goes before ']' and before another backslash, while '[' is written as it is. White
  // forfeits (side 1), so Black gets the full +64 with the mark ":r".
  EXPECT_EQ(line.rfind("(;GM[Othello]PC[vesk-match]DT[2026.12.15_10:00:00]PB[Black\\]Box]PW[W]"
                       "RE[+64.000:r]TY[8]GN[12]MK[A eng [x\\] | B \\\\other]C[",
                       0),
            0u)
      << line;
  // The board is 64 characters, row by row, then the side to move. Moves are numbered row * 8 +
  // column from 0, so d3 is 2 * 8 + 3 = 19, and colours alternate from Black.
  EXPECT_NE(line.find("BO[8 ---------------------------O*------*O--------------------------- *]"
                      "B[d3]W[c3]B[b3];)"),
            std::string::npos)
      << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  EXPECT_EQ(read.number, record.number);
  EXPECT_EQ(read.match_key, record.match_key);
  EXPECT_EQ(read.black_name, record.black_name);
  EXPECT_EQ(read.moves, record.moves);
  EXPECT_EQ(read.forfeit_side, 1);
  EXPECT_EQ(read.reason, record.reason);
}

// An engine may give a name over several lines; the record must stay one line per game.
TEST(RecordTest, ControlCharactersInValuesKeepTheRecordOnOneLine) {
  GameRecord record = forfeited_game();
  record.black_name = "Deep\nThinker\r";
  const std::string line = format_ggf(record);
  EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  // Each control character becomes one space, so the trailing "\r" leaves a trailing space and the
  // name does not read back as it was given.
  EXPECT_EQ(read.black_name, "Deep Thinker ");
}

// Each line is meant to fail for one stated reason, and the exact message is compared so that a
// line refused for another reason does not pass.
TEST(RecordTest, BadLinesAreRefusedWithTheReason) {
  // This prefix has no RE on purpose. The illegal-move cases built on it still expect the move's
  // error, so a bad move must be reported ahead of the missing result.
  const std::string start =
      "(;GM[Othello]GN[3]BO[8 ---------------------------O*------*O-----"
      "---------------------- *]";
  struct Case {
    std::string line;
    std::string error;
  };
  // The three move cases differ: d4 is already occupied, W[d3] has the wrong side to move, and
  // W[PA] passes while White has legal moves. The last one also shows that D3 in capitals is
  // accepted, since the error names move 2.
  const Case cases[] = {
      {"GM[Othello]", "not a game record: it does not start with '(;'"},
      {start + "B[d4];)", "move 1 (B[d4]) is not legal"},
      {start + "W[d3];)", "move 1 (W[d3]) is not legal"},
      {start + "B[D3]W[PA];)", "move 2 (W[PA]) is not legal"},
      {start + "RE[soon];)", "bad result 'soon'"},
      {start + "RE[+1e300];)", "bad result '+1e300'"},
      {start + "RE[nan];)", "bad result 'nan'"},
      {start + "B[d3];)", "no result (RE)"},
      // A game played to the end says what its moves gave; this one has barely begun.
      {start + "RE[+40.000]B[d3];)", "the result does not match the moves"},
      {"(;GM[Othello]B[d3];)", "no game number (GN)"},
      {"(;GM[Othello]GN[1]B[d3;)", "malformed property"},
      // Two results would leave the record half forfeited, half adjudicated.
      {start + "RE[-64.000:r]RE[-64.000:s]B[d3];)", "RE given twice"},
      {start + "RE[+2.000:s]GN[4]B[d3];)", "GN given twice"},
  };
  for (const Case& c : cases) {
    GameRecord record;
    std::string error;
    EXPECT_FALSE(parse_ggf(c.line, &record, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
  GameRecord record;
  std::string error;
  // A forfeited game ends wherever it stopped.
  EXPECT_TRUE(parse_ggf(start + "RE[-64.000:r]B[D3//1.5]W[c3];)", &record, &error)) << error;
  // Seconds become whole milliseconds, so 1.5 reads as 1500. A move without a time still gets an
  // entry, kNoMoveTime, which keeps move_ms in step with moves.
  EXPECT_EQ(record.moves, (MoveList{19, 18}));
  EXPECT_EQ(record.move_ms, (std::vector<int>{1500, kNoMoveTime}));
}

TEST(RecordTest, ClocksMoveTimesAndLossesOnTimeReadBack) {
  GameRecord record = forfeited_game();
  // No time and a time of zero must stay distinct: the first is written as a bare B[d3], the last
  // as //0.000.
  record.move_ms = {kNoMoveTime, 1234, 0};
  record.time_loss = true;
  TimeControl fixed;
  ASSERT_TRUE(parse_move_time("2", &fixed));
  TimeControl bank;
  ASSERT_TRUE(parse_bank_control("40/60+0.5", &bank));
  struct Case {
    TimeControl black, white;
    const char* properties;
  };
  // Equal clocks share one TI, and differing ones are written as TB and TW. A side without a clock
  // gets an empty TB[] when the other has one. Each fragment runs from RE to TY, so an extra
  // property between them would fail the search.
  const Case cases[] = {
      {bank, bank, "RE[+64.000:t]TI[40/60+0.5]TY[8]"},
      {bank, fixed, "RE[+64.000:t]TB[40/60+0.5]TW[2/move]TY[8]"},
      {TimeControl{}, fixed, "RE[+64.000:t]TB[]TW[2/move]TY[8]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    record.time_controls[0] = c.black;
    record.time_controls[1] = c.white;
    const std::string line = format_ggf(record);
    EXPECT_NE(line.find(c.properties), std::string::npos) << line;
    EXPECT_NE(line.find("B[d3]W[c3//1.234]B[b3//0.000];)"), std::string::npos) << line;
    GameRecord read;
    std::string error;
    ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
    EXPECT_EQ(read.move_ms, record.move_ms);
    EXPECT_EQ(read.time_controls[0], c.black);
    EXPECT_EQ(read.time_controls[1], c.white);
    EXPECT_TRUE(read.time_loss);
    EXPECT_EQ(read.forfeit_side, 1);
  }
  // Without a clock there is no time control, and a forfeit is no loss on time.
  record = forfeited_game();
  const std::string line = format_ggf(record);
  EXPECT_EQ(line.find("TI["), std::string::npos);
  EXPECT_NE(line.find("RE[+64.000:r]"), std::string::npos);

  // There is no BO here, so the moves are played from the standard start position.
  const std::string start = "(;GM[Othello]GN[3]RE[-64.000:t]";
  struct Bad {
    std::string line;
    std::string error;
  };
  // A negative increment and a negative move time are refused like plain words. An error in a
  // move's time names the move by its number and its text.
  const Bad bad[] = {
      {start + "TI[10+-1];)", "bad time control '10+-1'"},
      {start + "TW[fast];)", "bad time control 'fast'"},
      {start + "B[d3//soon];)", "move 1 (B[d3//soon]) has a bad time"},
      {start + "B[d3//-1];)", "move 1 (B[d3//-1]) has a bad time"},
  };
  for (const Bad& b : bad) {
    GameRecord read;
    std::string error;
    EXPECT_FALSE(parse_ggf(b.line, &read, &error)) << b.line;
    EXPECT_EQ(error, b.error);
  }
}

// An adjudicated game keeps the moves played up to the solve and perfect play's result from
// there, marked ":s" with a comment; a draw has no sign.
TEST(RecordTest, AdjudicatedGamesReadBackAndBadOnesAreRefused) {
  // The sign is from Black's side: 12 is written +12.000 and -6 is written -6.000.
  for (const auto& [difference, result] :
       {std::pair{12, "RE[+12.000:s]"}, std::pair{-6, "RE[-6.000:s]"},
        std::pair{0, "RE[0.000:s]"}}) {
    GameRecord record = forfeited_game();
    record.forfeit_side = -1;
    record.adjudicated = true;
    record.difference = difference;
    record.reason = "adjudicated at 61 empty squares";
    const std::string line = format_ggf(record);
    // With no time controls set, TY must follow the result directly.
    EXPECT_NE(line.find(std::string(result) + "TY[8]"), std::string::npos) << line;
    EXPECT_NE(line.find("C[adjudicated at 61 empty squares]"), std::string::npos) << line;
    GameRecord read;
    std::string error;
    ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
    EXPECT_TRUE(read.adjudicated);
    EXPECT_EQ(read.forfeit_side, -1);
    EXPECT_EQ(read.difference, difference);
    EXPECT_EQ(read.moves, record.moves);
    EXPECT_EQ(read.reason, record.reason);
  }
  // The shortest game: Black takes every disc in nine moves, so nothing is left to adjudicate.
  const std::string over = "B[f5]W[d6]B[c5]W[f4]B[e3]W[f6]B[g5]W[e6]B[e7]";
  const std::string start = "(;GM[Othello]GN[3]";
  // The winner is credited with the empty squares, so a winner's margin is 64 minus twice the
  // loser's discs and is even in every finished game. That is why +7 is refused whatever the moves
  // are.
  const std::pair<std::string, std::string> bad[] = {
      {start + "RE[+64.000:s]" + over + ";)", "an adjudicated game whose moves end the game"},
      {start + "RE[+7.000:s]B[d3];)", "an adjudicated result that no end of the game gives"},
      {start + "RE[+12.000:x]B[d3];)", "bad result '+12.000:x'"},
  };
  for (const auto& [line, message] : bad) {
    GameRecord read;
    std::string error;
    EXPECT_FALSE(parse_ggf(line, &read, &error)) << line;
    EXPECT_EQ(error, message);
  }
  GameRecord read;
  std::string error;
  // The same moves are valid with a plain result. Four starting discs and nine moves make 13, all
  // Black's, and the 51 empty squares bring the difference to +64.
  EXPECT_TRUE(parse_ggf(start + "RE[+64.000]" + over + ";)", &read, &error)) << error;
}

// What an engine said of its moves (NBoard's `=== F5/EVAL/TIME`) reads back with the move, with or
// without its time; a move without one stays without.
TEST(RecordTest, EvaluationsReadBackWithTheirMoves) {
  GameRecord record = forfeited_game();
  record.move_ms = {kNoMoveTime, 1234, kNoMoveTime};
  // Evaluations are written with two decimals, so 13.126 becomes 13.13. An evaluation without a
  // time takes one slash, and a time without an evaluation takes two.
  record.move_evals = {std::nullopt, -2.5, 13.126};
  const std::string line = format_ggf(record);
  EXPECT_NE(line.find("B[d3]W[c3/-2.50/1.234]B[b3/13.13];)"), std::string::npos) << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  EXPECT_EQ(read.move_ms, record.move_ms);
  EXPECT_EQ(read.move_evals, (std::vector<std::optional<double>>{std::nullopt, -2.5, 13.13}));
  // Rounding happens only on the first writing: 13.13 formats to itself, so a second pass must
  // give the same line.
  EXPECT_EQ(format_ggf(read), line);

  const std::string start = "(;GM[Othello]GN[3]RE[-64.000:r]";
  // Exponents and a lone sign are refused as well as words.
  for (const char* bad : {"B[d3/high/1.0];)", "B[d3/1e3];)", "B[d3/-/0.5];)"}) {
    EXPECT_FALSE(parse_ggf(start + bad, &read, &error)) << bad;
    // Dropping the last two characters removes the closing ";)" and leaves the move as the message
    // quotes it.
    EXPECT_EQ(error, "move 1 (" + std::string(bad).substr(0, std::string(bad).size() - 2) +
                         ") is unreadable");
  }
}

// What tells the two cases apart is where the short line stands: unfinished at the end of the file
// it is dropped with a warning, but with a newline and another record after it, it is an error.
TEST(RecordTest, ACutShortLastLineIsDroppedAndADamagedOneIsAnError) {
  char name[] = "/tmp/vesk-record-XXXXXX";
  // mkstemp fills in the X's in name and creates the file. Its descriptor is closed at once
  // because the streams below open the file by name.
  close(mkstemp(name));
  const std::string line = format_ggf(forfeited_game()) + "\n";
  std::vector<GameRecord> records;
  long complete = 0;
  std::string warning, error;

  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before read_records opens it.
  std::ofstream(name) << line << line.substr(0, 20);
  ASSERT_TRUE(read_records(name, &records, &complete, &warning, &error)) << error;
  EXPECT_EQ(records.size(), 1u);
  // The count is in bytes and covers whole lines with their newline, so the 20 dropped characters
  // are not in it.
  EXPECT_EQ(complete, static_cast<long>(line.size()));
  EXPECT_EQ(warning, std::string(name) +
                         ":2: the last line is cut short (the run stopped while writing it); "
                         "dropped");

  std::ofstream(name) << line.substr(0, 20) << "\n" << line;
  EXPECT_FALSE(read_records(name, &records, &complete, &warning, &error));
  EXPECT_EQ(error, std::string(name) + ":1: not a game record: it does not end with ';)'");
  unlink(name);
}

// A game played to its end from the start, the lowest legal square each turn and every pass
// written, as the referee records one.
GameRecord finished_game() {
  GameRecord record;
  record.number = 7;
  record.match_key = "vesk level 1 | vesk level 2 | openings 4 | tc 10+0.1";
  record.date = "2026.12.15_10:00:00";
  record.black_name = "vesk 1";
  record.white_name = "vesk 2";
  Othello position = kStartPosition;
  while (!position.game_over) {
    // The pass must be tested first: with no legal square the mask is zero and countr_zero would
    // give 64, which is no square.
    const int move = must_pass(position) ? kPass : std::countr_zero(legal_squares(position));
    play(&position, move);
    record.moves.push_back(move);
    // The opening's moves were not asked for, nor were the passes.
    record.move_ms.push_back(record.moves.size() <= 4 || move == kPass
                                 ? kNoMoveTime
                                 : static_cast<int>(record.moves.size()) * 37);
  }
  // The parser checks a finished game's result against its moves, so the difference has to come
  // from the position those moves reached.
  record.difference = final_disc_difference(position);
  return record;
}

// These are EXPECT checks, so one run reports every field that differs. The starting position is
// not compared here.
void expect_same_record(const GameRecord& read, const GameRecord& written) {
  EXPECT_EQ(read.number, written.number);
  EXPECT_EQ(read.match_key, written.match_key);
  EXPECT_EQ(read.date, written.date);
  EXPECT_EQ(read.black_name, written.black_name);
  EXPECT_EQ(read.white_name, written.white_name);
  EXPECT_EQ(read.moves, written.moves);
  EXPECT_EQ(read.difference, written.difference);
  EXPECT_EQ(read.forfeit_side, written.forfeit_side);
  EXPECT_EQ(read.reason, written.reason);
  EXPECT_EQ(read.move_ms, written.move_ms);
  EXPECT_EQ(read.time_controls[0], written.time_controls[0]);
  EXPECT_EQ(read.time_controls[1], written.time_controls[1]);
  EXPECT_EQ(read.time_loss, written.time_loss);
  EXPECT_EQ(read.adjudicated, written.adjudicated);
  // The reader notes an evaluation, or none, for every move.
  if (!written.move_evals.empty()) {
    // Skipped when the written list is empty, because the reader's list then holds an empty entry
    // per move and the two would differ.
    EXPECT_EQ(read.move_evals, written.move_evals);
  }
}

// Every kind of record the runner writes reads back equal, field by field, and is written again
// byte for byte the same.
TEST(RecordTest, EveryKindOfRecordTheRunnerWritesReadsBackEqual) {
  const GameRecord finished = finished_game();
  // Guards the test data: if the playout had no pass, the cases below would no longer cover
  // writing and reading one.
  ASSERT_TRUE(std::count(finished.moves.begin(), finished.moves.end(), kPass) > 0);
  TimeControl bank;
  ASSERT_TRUE(parse_bank_control("40/60+0.5", &bank));
  TimeControl fixed;
  ASSERT_TRUE(parse_move_time("0.25", &fixed));

  // The referee notes a time, or none, for every move.
  GameRecord forfeited = forfeited_game();
  forfeited.move_ms = {kNoMoveTime, 1200, 5};

  std::vector<std::pair<const char*, GameRecord>> records;
  records.emplace_back("a game played to the end", finished);
  GameRecord clocked = finished;
  clocked.time_controls[0] = clocked.time_controls[1] = bank;
  // 24 * 60 * 60 * 1000 ms.
  clocked.move_ms.back() = 86400000;  // a whole day, the most a move's time may say
  clocked.move_ms[5] = 0;
  records.emplace_back("on a clock", clocked);
  GameRecord clocks_apart = clocked;
  clocks_apart.time_controls[1] = fixed;
  records.emplace_back("a clock for each colour", clocks_apart);
  clocks_apart.time_controls[0] = TimeControl{};
  records.emplace_back("a clock for White alone", clocks_apart);
  records.emplace_back("a forfeit before the first move", [&] {
    GameRecord record = forfeited;
    record.moves.clear();
    record.move_ms.clear();
    record.reason = "engine A (./a): sent 'nboard 2', received nothing: it exited with status 1";
    return record;
  }());
  records.emplace_back("a forfeit in the middle", forfeited);
  GameRecord time_loss = clocked;
  // Moves and times are cut to the same length, since both lists are compared entry by entry after
  // reading.
  time_loss.moves.resize(9);
  time_loss.move_ms.resize(9);
  // A forfeit keeps difference 0 although its RE says 64. The winner comes from forfeit_side, and
  // the copied final difference would not read back.
  time_loss.difference = 0;
  time_loss.forfeit_side = 0;
  time_loss.time_loss = true;
  time_loss.reason = "engine A (./a): sent 'genmove b', received nothing: lost on time";
  records.emplace_back("a loss on time", time_loss);
  GameRecord cut_short = finished;
  cut_short.moves.resize(20);
  cut_short.move_ms.resize(20);
  cut_short.difference = 0;
  cut_short.forfeit_side = 1;
  cut_short.reason = "the game ran past 200 plies";
  records.emplace_back("a game cut short", cut_short);
  GameRecord tournament = finished;
  tournament.number = 1234567;
  tournament.match_key = "tournament | engines 'vesk level 1' 'vesk level 5' 'edax' | rounds 3";
  tournament.black_name = "vesk level 5";
  tournament.white_name = "Edax 4.4 (x86-64)";
  records.emplace_back("a tournament game with named engines", tournament);
  GameRecord evaluated = clocked;
  for (std::size_t k = 0; k < evaluated.moves.size(); ++k) {
    // The values run from -4 to 3.5 in steps of 1.25, for example 5 * 1.25 - 4 = 2.25. All fit in
    // two decimals and are exact in binary, so they can be compared for equality after reading.
    evaluated.move_evals.push_back(evaluated.move_ms[k] == kNoMoveTime
                                       ? std::nullopt
                                       : std::optional<double>((k % 7) * 1.25 - 4));
  }
  records.emplace_back("evaluations with the moves", evaluated);
  GameRecord adjudicated = evaluated;
  // An adjudicated game must stop before its moves end it, or the parser refuses it. The moves,
  // times and evaluations are shortened together.
  adjudicated.moves.resize(40);
  adjudicated.move_ms.resize(40);
  adjudicated.move_evals.resize(40);
  adjudicated.adjudicated = true;
  adjudicated.reason = "adjudicated at 20 empty squares: perfect play from there ends W+6";
  // The reason is free text and is not checked against the result: it still says W+6 when the
  // difference is 0.
  for (const int difference : {-6, 0}) {
    adjudicated.difference = difference;
    records.emplace_back("an adjudicated game", adjudicated);
  }
  // These values imitate the format itself: closing brackets, whole properties, the end mark. A
  // value ending in a backslash, such as "a\\", matters because without escaping it would swallow
  // the closing bracket. The empty name, outer spaces and UTF-8 bytes must survive unchanged.
  for (const char* name : {"]", "\\", "[", "x]y[z", ";)", "(;GM[Othello];)", "B[d3]", "\\]", "a\\",
                           "", "  spaced  ", "Zo\xc3\xab \xe2\x99\x9b", "RE[+64.000:r]"}) {
    GameRecord hostile = forfeited;
    hostile.black_name = name;
    // Doubling the name makes White's differ from Black's wherever it is not empty, so swapped
    // fields would be noticed.
    hostile.white_name = std::string(name) + name;
    hostile.match_key = name;
    hostile.reason = name;
    hostile.date = name;
    records.emplace_back("hostile names", hostile);
  }
  for (const auto& [kind, record] : records) {
    SCOPED_TRACE(kind);
    const std::string line = format_ggf(record);
    SCOPED_TRACE(line);
    GameRecord read;
    std::string error;
    ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
    expect_same_record(read, record);
    // Comparing the text again covers what the field check leaves out, such as the board in BO.
    EXPECT_EQ(format_ggf(read), line);
  }
}

}  // namespace
