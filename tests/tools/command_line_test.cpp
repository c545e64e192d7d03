// Every program's command line as a user meets it: the help lists exactly the options of its
// table, a wrong word is named with status 2, and the tools' outputs survive a stop or a full disk.
#include "command_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_options.h"
#include "engine_run.h"
#include "tiny_disk.h"
#include "tool_options.h"

namespace {

struct ProgramCase {
  std::string name;  // as its messages name it: the binary, and the word of a subcommand
  std::string binary;
  std::vector<std::string> options;  // as the program's table holds them
  std::string subcommand = "";       // the word before the options, if any

  // The program's command line with `words` after the binary and the subcommand.
  std::vector<std::string> command(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {binary};
    if (!subcommand.empty()) argv.push_back(subcommand);
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  }
};

std::vector<ProgramCase> programs() {
  EngineCommandLine engine;
  PerftSettings perft;
  SolveSettings solve;
  OpeningsSettings openings;
  MpcSettings mpc;
  TrainSettings train;
  SignatureSettings signature;
  return {
      {"vesk", VESK_BINARY, io::option_names(engine_program(&engine))},
      {"vesk-perft", VESK_PERFT, io::option_names(perft_program(&perft))},
      {"vesk-solve", VESK_SOLVE, io::option_names(solve_program(&solve))},
      {"vesk-openings", VESK_OPENINGS, io::option_names(openings_program(&openings))},
      {"vesk-mpc", VESK_MPC, io::option_names(mpc_program(&mpc))},
      {"vesk-train", VESK_TRAIN, io::option_names(train_program(&train))},
      {"vesk-match", VESK_MATCH, match_option_names()},
#ifdef VESK_BENCH
      {"vesk-bench signature", VESK_BENCH, io::option_names(signature_program(&signature)),
       "signature"},
#endif
#ifdef VESK_GAME_BENCH
      {"vesk-game-bench", VESK_GAME_BENCH, io::option_names(game_bench_program())},
      {"vesk-session", VESK_SESSION, io::option_names(session_program())},
      {"vesk-sprt-simulation", VESK_SPRT_SIMULATION, io::option_names(sprt_simulation_program())},
#endif
  };
}

TEST(CommandLineTest, EveryProgramsHelpListsExactlyTheOptionsOfItsTable) {
  for (const ProgramCase& program : programs()) {
    SCOPED_TRACE(program.name);
    const EngineRun help = run_program(program.command({"--help"}), "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("usage: " + program.name + " ")) << help.out;
    std::multiset<std::string> listed;
    for (const std::string& line : lines_starting(help.out, "  --")) {
      listed.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(listed, std::multiset<std::string>(program.options.begin(), program.options.end()));
  }
}

TEST(CommandLineTest, AWrongWordIsNamedWithStatusTwo) {
  for (const ProgramCase& program : programs()) {
    SCOPED_TRACE(program.name);
    for (const std::string& word : {std::string("--levle"), std::string("--\x1b[2J")}) {
      const EngineRun run = run_program(program.command({word, "3"}), "");
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_EQ(run.out, "");
      const std::string shown = word == "--levle" ? word : "--\\x1b[2J";
      EXPECT_EQ(run.err, program.name + ": unknown option '" + shown + "'\n(" + program.name +
                             " --help lists the options)\n");
    }
  }
}

TEST(CommandLineTest, VeskPerftNamesAWrongOperandWithStatusTwo) {
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"5", "z9"}, "MOVES: 'z9' in 'z9' is not a legal move here"},
      {{"5", "f5d6z9"}, "MOVES: 'z9' in 'f5d6z9' is not a legal move here"},
      {{"61"}, "DEPTH takes a number from 0 to 60, not '61'"},
      {{"99999999999999999999"}, "DEPTH takes a number from 0 to 60, not '99999999999999999999'"},
      {{}, "needs DEPTH"},
      {{"5", "f5", "x"}, "too many arguments, from 'x' on"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VESK_PERFT};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 2) << c.error;
    EXPECT_EQ(run.err, "vesk-perft: " + c.error + "\n(vesk-perft --help lists the options)\n");
  }
}

// What a program writes on standard output is checked at its end: a full disk is a failure with
// the reason, never status 0 over an output cut short.
TEST(CommandLineTest, AStandardOutputThatCannotBeWrittenIsAFailure) {
  ScratchDir dir;
  const std::string problems = std::string(VESK_TEST_DATA) + "/endgame.obf";
  const struct {
    std::string name;
    std::string command;  // its standard output on /dev/full
  } cases[] = {
      {"vesk", std::string("printf '1 name\\n' | ") + VESK_BINARY},
      {"vesk-perft", std::string(VESK_PERFT) + " 3"},
      {"vesk-solve", std::string(VESK_SOLVE) + " --threads 1 " + problems},
      {"vesk-train", std::string(VESK_TRAIN) + " --out " + dir.file("w")},
      {"vesk-match",
       std::string(VESK_MATCH) + " --black " + VESK_BINARY + " --white " + VESK_BINARY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_program({"/bin/sh", "-c", c.command + " > /dev/full"}, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(c.name + ": cannot write the standard output"), std::string::npos)
        << run.err;
  }
  // The help too: `--help > /dev/full` is no help shown.
  for (const ProgramCase& program : programs()) {
    SCOPED_TRACE(program.name);
    std::string shell;
    for (const std::string& word : program.command({"--help"})) shell += word + " ";
    const EngineRun run = run_program({"/bin/sh", "-c", shell + "> /dev/full"}, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.err.starts_with(program.name + ": cannot write the standard output: "))
        << run.err;
  }
}

// An engine given a wrong word says which through the runner too: the forfeit quotes the word.
TEST(CommandLineTest, AnEnginesWrongWordReachesTheRunnersMessage) {
  const EngineRun run =
      run_program({VESK_MATCH, "--black", std::string(VESK_BINARY) + " --levle 3"}, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("'vesk: unknown option '--levle''"), std::string::npos) << run.err;
}

// vesk-mpc writes its statistics whole at the end: the file that stood there survives a stop
// during the run and a disk that fills up, and a folder that cannot hold it stops it at once.
TEST(ToolWriterTest, VeskMpcNeverCutsOrEmptiesTheFileThatStood) {
  ScratchDir dir;
  const std::string good = dir.file("good.mpc");
  write_file(good, "good statistics\n");
  const pid_t run = start_program({VESK_MPC, "--games", "32", good});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(run, SIGTERM);
  int status = 0;
  waitpid(run, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(good), "good statistics\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  const EngineRun nowhere = run_program({VESK_MPC, "--games", "32", dir.file("none/x.mpc")}, "");
  EXPECT_EQ(nowhere.exit_status, 1);
  EXPECT_EQ(nowhere.err,
            "vesk-mpc: cannot write '" + dir.file("none/x.mpc") + "': No such file or directory\n");

  TinyDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  write_file(disk.file("good.mpc"), "good statistics\n");
  disk.fill();
  const EngineRun full = run_program(
      {VESK_MPC, "--games", "32", "--depth", "3", "--solve-empties", "10", disk.file("good.mpc")},
      "");
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_NE(full.err.find("vesk-mpc: cannot write '" + disk.file("good.mpc") +
                          "': No space left on device\n"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(read_file(disk.file("good.mpc")), "good statistics\n");
}

// vesk-train on a full disk: the weights that stood are kept, and the reason is given.
TEST(ToolWriterTest, VeskTrainOnAFullDiskKeepsTheWeightsThatStood) {
  TinyDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  write_file(disk.file("w"), "good weights");
  disk.fill();
  const EngineRun run = run_program({VESK_TRAIN, "--out", disk.file("w")}, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "vesk-train: cannot write '" + disk.file("w") + "': No space left on device\n");
  EXPECT_EQ(read_file(disk.file("w")), "good weights");
}

}  // namespace
