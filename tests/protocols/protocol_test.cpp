// The command loop and the protocol commands, through the real executable.
#include <gtest/gtest.h>

#include <string>

#include "Vesk.h"
#include "engine_run.h"

namespace {

// The whole text of a literal, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the terminating NUL that ends the literal, so N - 1 drops just that one. Passing the
  // length keeps NUL bytes inside the text, where a plain conversion from const char* would stop:
  // "\0 name\n14\n" would become an empty string instead of ten characters.
  return std::string(text, N - 1);
}

// One session with a fresh engine process: everything it is fed, and the complete text expected on
// each stream.
struct Transcript {
  const char* name;
  // Line feeds are written out, so a case can also end in the middle of a line.
  std::string input;
  // Responses, "=14" for success or "?14 ..." for failure, after anything the command itself
  // printed on standard output.
  std::string out;
  // Each line read is echoed here exactly as it came, then come the notes and a second copy of the
  // response. An input without a final line feed therefore runs into its response, as in "ready=3
  // true".
  std::string err;
};

// Each case starts its own process, so no state passes from one case to the next. The checks are
// EXPECT, so a mismatch on one stream still leaves the other stream and the later cases compared.
void expect_transcripts(const std::vector<Transcript>& cases) {
  for (const Transcript& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_engine(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // Refused lines and input that ends without quit must also exit with 0: errors show only as
    // responses.
    EXPECT_EQ(run.exit_status, 0);
  }
}

// The order matters: a command's number is its place here counted from 0, so ready is 14,
// showboard is 17, and 18 is the first number out of range. There is no final line feed because
// the transcript adds it.
const std::string kCommandList =
    "protocol_version\nname\nversion\nknown_command\nlist_commands\nquit\nboardsize\nreset_board\n"
    "num_repetition\nnum_moves_to_draw\nmove\nflip\ngenmove\ngame_over\nready\ntime_settings\n"
    "time_left\nshowboard";

// The number alone selects the command, and the word after it is skipped: "2 quit" answers the
// version, while "5 version" quits. The number is read from leading decimal digits, so "14abc" is
// 14, and "014" is 14 too, not octal 12.
TEST(CommandLoopTest, ParsesAndFramesWellFormedLines) {
  expect_transcripts({
      {"plain", "14 ready\n", "=14\n", "14 ready\n=14\n"},
      {"extra spaces", "   14    ready   \n", "=14\n", "   14    ready   \n=14\n"},
      {"leading zero", "014 ready\n", "=14\n", "014 ready\n=14\n"},
      {"digits then letters", "14abc ready\n", "=14\n", "14abc ready\n=14\n"},
      {"tab is no separator", "14\tready\n", "=14\n", "14\tready\n=14\n"},
      {"id alone", "14\n", "=14\n", "14\n=14\n"},
      {"name is never read", "2 quit\n14 ready\n", "=2 1.0.0\n=14\n",
       "2 quit\n=2 1.0.0\n14 ready\n=14\n"},
      {"quit by id stops reading", "5 version\n1 name\n", "=5\n", "5 version\nBye\n=5\n"},
      {"multi-line response", "4 list_commands\n", "=4 " + kCommandList + "\n",
       "4 list_commands\n=4 " + kCommandList + "\n"},
      {"nothing before the first line", "", "", ""},
  });
}

// known_command matches whole names with their case, so "gen" and "Genmove" are both false.
// time_left repeats its value as text, which is why "abc" succeeds and 12.5 keeps its form. After
// quit the next line is not even echoed.
TEST(ProtocolCommandsTest, AnswerByteForByte) {
  expect_transcripts({
      {"protocol_version", "0 protocol_version\n", "=0 1.0.0\n", "0 protocol_version\n=0 1.0.0\n"},
      {"name", "1 name\n", "=1 Vesk\n", "1 name\n=1 Vesk\n"},
      {"version", "2 version\n", "=2 1.0.0\n", "2 version\n=2 1.0.0\n"},
      {"known commands",
       "3 known_command genmove\n3 known_command known_command\n3 known_command showboard\n",
       "=3 true\n=3 true\n=3 true\n",
       "3 known_command genmove\n=3 true\n3 known_command known_command\n=3 true\n"
       "3 known_command showboard\n=3 true\n"},
      {"unknown commands",
       "3 known_command Genmove\n3 known_command gen\n3 known_command genmoves\n",
       "=3 false\n=3 false\n=3 false\n",
       "3 known_command Genmove\n=3 false\n3 known_command gen\n=3 false\n"
       "3 known_command genmoves\n=3 false\n"},
      {"quit", "5 quit\n14 ready\n", "=5\n", "5 quit\nBye\n=5\n"},
      {"boardsize", "6 boardsize 8 8\n6 boardsize 10 12\n", "=6\n=6\n",
       "6 boardsize 8 8\nBoardSize: 8 x 8\n=6\n6 boardsize 10 12\nBoardSize: 10 x 12\n=6\n"},
      {"game_over", "13 game_over x\n", "=13\n", "13 game_over x\nGame Result: x\n=13\n"},
      {"no-ops",
       "8 num_repetition 3\n9 num_moves_to_draw 50\n11 flip\n14 ready\n15 time_settings 300 0\n",
       "=8\n=9\n=11\n=14\n=15\n",
       "8 num_repetition 3\n=8\n9 num_moves_to_draw 50\n=9\n11 flip\n=11\n14 ready\n=14\n"
       "15 time_settings 300 0\n=15\n"},
      {"time_left", "16 time_left black 12.5\n",
       "Enter time_left\nEnd time_left_sscanf\nEnd time_left_fprintf\n=16\n",
       "16 time_left black 12.5\nTime Left(black): 12.5\n=16\n"},
      {"time_left with the moves it must last", "16 time_left black 1500 3\n",
       "Enter time_left\nEnd time_left_sscanf\nEnd time_left_fprintf\n=16\n",
       "16 time_left black 1500 3\nTime Left(black): 1500\n=16\n"},
      {"time_left, not a number", "16 time_left white abc\n",
       "Enter time_left\nEnd time_left_sscanf\nEnd time_left_fprintf\n=16\n",
       "16 time_left white abc\nTime Left(white): abc\n=16\n"},
  });
}

// A refusal carries the number if one could be read, as in "?-1", and a bare "?" otherwise. The
// "14" that follows most bad lines proves the loop still answers. 4294967310 is 2^32 + 14: cut to
// 32 bits it would run ready, so it must be refused as a number.
TEST(CommandLoopTest, AnswersMalformedLinesAndGoesOn) {
  // 1109 characters. The refusal has no number although the line starts with 14, and the echo
  // still holds the whole line.
  const std::string long_line = "14 ready " + std::string(1100, 'x');
  // The limit is ten arguments, not counting the number and the name, and it holds even for ready,
  // which needs none. It is checked before the command runs: quit with eleven arguments is refused
  // and the session continues.
  const std::string eleven = "14 ready 1 2 3 4 5 6 7 8 9 10 11\n";
  const std::string ten = "14 ready 1 2 3 4 5 6 7 8 9 10\n";
  // In "slots never carry over", the second boardsize has one argument and must fail instead of
  // reusing the 8 left from the line before. Blank lines are echoed but get no response.
  expect_transcripts({
      {"id out of range", "18 x\n-1 x\n14\n", "?18 unknown command\n?-1 unknown command\n=14\n",
       "18 x\n?18 unknown command\n-1 x\n?-1 unknown command\n14\n=14\n"},
      {"not a number", "name\nabc 1\n14\n", "? unknown command\n? unknown command\n=14\n",
       "name\n? unknown command\nabc 1\n? unknown command\n14\n=14\n"},
      {"id beyond int", "99999999999 ready\n4294967310 ready\n14\n",
       "? unknown command\n? unknown command\n=14\n",
       "99999999999 ready\n? unknown command\n4294967310 ready\n? unknown command\n14\n=14\n"},
      {"blank lines", "\n    \n14\n", "=14\n", "\n    \n14\n=14\n"},
      {"missing arguments", "3 known_command\n6 boardsize 8\n13 game_over\n16 time_left black\n",
       "?3 missing argument\n?6 missing argument\n?13 missing argument\n?16 missing argument\n",
       "3 known_command\n?3 missing argument\n6 boardsize 8\n?6 missing argument\n"
       "13 game_over\n?13 missing argument\n16 time_left black\n?16 missing argument\n"},
      {"slots never carry over", "6 boardsize 8 8\n6 boardsize 9\n", "=6\n?6 missing argument\n",
       "6 boardsize 8 8\nBoardSize: 8 x 8\n=6\n6 boardsize 9\n?6 missing argument\n"},
      {"eleven arguments", eleven + ten, "?14 too many arguments\n=14\n",
       eleven + "?14 too many arguments\n" + ten + "=14\n"},
      {"eleven arguments to quit", "5 quit 1 2 3 4 5 6 7 8 9 10 11\n14\n",
       "?5 too many arguments\n=14\n",
       "5 quit 1 2 3 4 5 6 7 8 9 10 11\n?5 too many arguments\n14\n=14\n"},
      {"line too long", long_line + "\n14\n", "? line too long\n=14\n",
       long_line + "\n? line too long\n14\n=14\n"},
      {"carriage return", "3 known_command name\r\n14\r\n", "=3 true\n=14\n",
       "3 known_command name\r\n=3 true\n14\r\n=14\n"},
      {"last line without line feed", "3 known_command ready", "=3 true\n",
       "3 known_command ready=3 true\n"},
      {"only a line feed is removed", "1 name\n3 known_command flip", "=1 Vesk\n=3 true\n",
       "1 name\n=1 Vesk\n3 known_command flip=3 true\n"},
      // A NUL byte would hide the rest of the line, so none of it runs: "5\0" must not quit.
      {"NUL byte before the id", bytes("\0 name\n14\n"), "? NUL byte in line\n=14\n",
       bytes("\0 name\n? NUL byte in line\n14\n=14\n")},
      {"NUL byte after the id", bytes("5\0 x\n14\n"), "? NUL byte in line\n=14\n",
       bytes("5\0 x\n? NUL byte in line\n14\n=14\n")},
      // The one rule for a line: blanks and carriage returns at its end go, another control byte
      // anywhere makes it malformed (an escape would show it otherwise than it runs).
      {"blanks at the end", "3 known_command name \t\r \n14\n", "=3 true\n=14\n",
       "3 known_command name \t\r \n=3 true\n14\n=14\n"},
      {"an escape", "5\x1b x\n14\n", "? control byte in line\n=14\n",
       "5\x1b x\n? control byte in line\n14\n=14\n"},
      {"a carriage return inside", "5\r x\n14\n", "? control byte in line\n=14\n",
       "5\r x\n? control byte in line\n14\n=14\n"},
  });
}

// Standard output is flushed once per command while standard error is unbuffered, so on one
// merged pipe the echo and the notes come first, then the response on standard error, then what
// the command printed on standard output and its response there.
TEST(CommandLoopTest, StreamsInterleaveInAFixedOrderOnOneMergedPipe) {
  // The three commands differ in what they print besides the response: boardsize a note on
  // standard error, time_left text on both streams, name nothing.
  const EngineRun run = run_engine_merged("6 boardsize 8 8\n16 time_left black 300\n1 name\n");
  // Both streams land in run.out, so each response appears twice, first from standard error. For
  // time_left, "=16" therefore precedes "Enter time_left"; flushing standard output at each print
  // instead of once per command would change this order.
  EXPECT_EQ(run.out,
            "6 boardsize 8 8\nBoardSize: 8 x 8\n=6\n=6\n"
            "16 time_left black 300\nTime Left(black): 300\n=16\n"
            "Enter time_left\nEnd time_left_sscanf\nEnd time_left_fprintf\n=16\n"
            "1 name\n=1 Vesk\n=1 Vesk\n");
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
