// The match runner against engines that break the rules of a well-behaved process: wrapper
// scripts that leave children behind, floods, wrong protocols, engines that exit at once, crash
// with a traceback, refuse to be told a move, or answer another command.
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_run.h"
#include "json_reader.h"
#include "numbered_engine.h"
#include "run_results.h"
#include "tiny_disk.h"

namespace {

const std::string kFake = FAKE_ENGINE;
// Long enough that nothing times out on a loaded machine unless a test means it to.
constexpr const char* kGenerousTimeout = "30";

std::vector<std::string> with(std::vector<std::string> argv, const std::vector<std::string>& more) {
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

long line_count(const std::string& path) {
  const std::string text = read_file(path);
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Waits, for a generous minute at most, until `ready` holds.
template <typename Ready>
bool wait_until(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The processes of process group `group` that still run (zombies have ended: whoever inherited
// them reaps them in its own time).
int live_members(pid_t group) {
  int live = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // pid (comm) state ppid pgrp ...: the command may hold spaces and parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0, member_of = 0;
    if (fields >> state >> parent >> member_of && member_of == group && state != 'Z') ++live;
  }
  return live;
}

// A wrapper script around the command `engine`, as Java, Python or sandboxed engines are started:
// it notes its process id and group in `pids`, leaves a child of its own running, then runs the
// engine as another child.
std::string write_wrapper(const ScratchDir& dir, const std::string& engine,
                          const std::string& pids) {
  const std::string path = dir.file("run-my-engine.sh");
  write_file(path,
             "#!/bin/sh\n"
             "read -r _ _ _ _ group _ < /proc/$$/stat\n"
             "echo \"$$ $group\" >> " +
                 pids +
                 "\n"
                 "sleep 600 < /dev/null > /dev/null 2>&1 &\n" +
                 engine +
                 "\n"
                 "exit $?\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Every wrapper noted in `pids` ran in a group of its own, and nothing of any such group is left.
void expect_no_process_left(const std::string& pids) {
  std::istringstream lines(read_file(pids));
  int wrappers = 0;
  for (pid_t pid = 0, group = 0; lines >> pid >> group; ++wrappers) {
    EXPECT_EQ(group, pid) << "the engine did not get a process group of its own";
    EXPECT_TRUE(wait_until([group] { return live_members(group) == 0; }))
        << live_members(group) << " processes of group " << group << " remain";
  }
  EXPECT_GT(wrappers, 0);
}

TEST(MatchRobustnessTest, WrapperScriptEngineLeavesNoProcessBehind) {
  struct Case {
    const char* name;
    std::string engine;  // behind the wrapper
    bool signalled;
  };
  const Case cases[] = {
      {"forfeits, restarts and stops at the end", kFake + " stall", false},
      {"quits at the end", MOST_FLIPS_ENGINE, false},
      {"SIGTERM while it thinks", kFake + " stall", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string pids = dir.file("pids");
    const std::vector<std::string> argv = {VESK_MATCH,
                                           "--black",
                                           write_wrapper(dir, c.engine, pids),
                                           "--white",
                                           MOST_FLIPS_ENGINE,
                                           "--openings",
                                           "none",
                                           "--timeout",
                                           c.signalled ? "600" : "0.5",
                                           "--games",
                                           "2"};
    if (!c.signalled) {
      const EngineRun run = run_program(argv, "");
      EXPECT_EQ(run.exit_status, 0) << run.err;
    } else {
      const pid_t pid = start_program(argv);
      // The fake engine stalls at its second genmove, at once: by then its wrapper has started.
      ASSERT_TRUE(wait_until([&pids] { return line_count(pids) > 0; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    }
    expect_no_process_left(pids);
  }
}

// A batch system stops a job by signalling all its processes at once, so an engine may die of
// the signal a moment before the runner gets its own: the game is then no forfeit but an
// interrupted game, left out of the record. The engine here stops itself at its first move, and
// the runner half a second later.
TEST(MatchRobustnessTest, EngineStoppedWithItsJobIsNoForfeit) {
  ScratchDir dir;
  const std::string engine = dir.file("stopped-with-its-job.sh");
  write_file(engine,
             "#!/bin/sh\n"
             "while read -r id command rest; do\n"
             "  case $command in\n"
             "    genmove) (sleep 0.5; kill -TERM $PPID) < /dev/null > /dev/null 2>&1 &\n"
             "             kill -TERM $$ ;;\n"
             "    name) echo \"=$id Stopped\" ;;\n"
             "    *) echo \"=$id\" ;;\n"
             "  esac\n"
             "done\n");
  std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
  const std::string record = dir.file("games.ggf");
  const EngineRun run =
      run_program({VESK_MATCH, "--black", engine, "--white", MOST_FLIPS_ENGINE, "--openings",
                   "none", "--games", "2", "--timeout", kGenerousTimeout, "--record", record},
                  "");
  EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.out << run.err;
  EXPECT_EQ(line_count(record), 0) << read_file(record);
  EXPECT_EQ(lines_starting(run.out, "game ").size(), 0u) << run.out;
}

// A signal stops the run without blaming an engine, whenever it comes: while the engines are
// asked their names (exit 128 + the signal, not an engine's failure), or during a game, after
// which the results file says the run stopped, and why, rather than that it finished.
TEST(MatchRobustnessTest, SignalStopsTheRunWithoutBlameAndTheResultsSaySo) {
  ScratchDir dir;
  const std::string results = dir.file("results.json");
  struct Case {
    const char* name;
    std::string engine;
    int signal;
    bool results_written;  // the engines were named: the results file is kept from then on
  };
  const Case cases[] = {
      {"a signal while an engine is asked its name", kFake + " mute", SIGINT, false},
      {"a signal in the middle of a game", kFake + " stall", SIGTERM, true},
      {"a hang-up in the middle of a game (a closed terminal)", kFake + " stall", SIGHUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(results);
    const std::string output = dir.file("output");
    const pid_t pid =
        start_program({VESK_MATCH, "--black", c.engine, "--white", MOST_FLIPS_ENGINE, "--openings",
                       "none", "--games", "4", "--timeout", "600", "--results", results},
                      output);
    if (c.results_written) {
      ASSERT_TRUE(wait_until([&results] { return !read_file(results).empty(); }));
    }
    // Whatever the engine does in that time, it keeps doing it: silent, or stalled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    if (c.results_written) {
      EXPECT_NE(read_file(output).find("stopped by signal " + std::to_string(c.signal)),
                std::string::npos)
          << read_file(output);
    }
    if (!c.results_written) {
      EXPECT_EQ(read_file(results), "");
      continue;
    }
    JsonValue value;
    ASSERT_TRUE(JsonReader::read(read_file(results), &value)) << read_file(results);
    EXPECT_TRUE(value["finished"].truth);
    EXPECT_EQ(value["stopped"].text, "signal " + std::to_string(c.signal));
    EXPECT_LT(value["games"].number, 4);
  }
}

// A run of a trillion games starts its first game at once, as a run of four does, and stops on
// a signal with its summary; a count whose game numbers would not fit is refused.
TEST(MatchRobustnessTest, AHugeRunStartsAtOnceAndStopsOnASignal) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string output = dir.file("output");
  const pid_t pid =
      start_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE,
                     "--games", "1000000000000", "--record", record},
                    output);
  const bool started = wait_until([&record] { return line_count(record) >= 2; });
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(started) << "no game within a minute";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_NE(read_file(output).find("\nstopped by signal 2\n"), std::string::npos)
      << read_file(output);
  EXPECT_GE(checked_records(record).size(), 2u);

  const EngineRun refused = run_program({VESK_MATCH, "--engine", "cmd=a", "--engine", "cmd=b",
                                         "--engine", "cmd=c", "--games", "4000000000000000000"},
                                        "");
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err.rfind("vesk-match: --games takes a number from 1 to 3074457345618258600 "
                              "here (every game of every pairing is numbered), not "
                              "4000000000000000000\n",
                              0),
            0u)
      << refused.err;
}

// A run started under nohup is meant to outlive its terminal: the hang-up stays ignored.
TEST(MatchRobustnessTest, UnderNohupAHangUpLeavesTheRunPlaying) {
  ScratchDir dir;
  const std::string results = dir.file("results.json");
  const pid_t pid = start_program(
      {"/usr/bin/nohup", VESK_MATCH, "--black", kFake + " stall", "--white", MOST_FLIPS_ENGINE,
       "--openings", "none", "--games", "4", "--timeout", "600", "--results", results},
      dir.file("output"));
  ASSERT_TRUE(wait_until([&results] { return !read_file(results).empty(); }));
  kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the hang-up stopped the run";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// Under nohup, in a batch system's output file or through tee, standard output is a file or a
// pipe: each line of a run reaches it as it is printed, not when the run ends.
TEST(MatchRobustnessTest, AFileOnStandardOutputFollowsTheRunLineByLine) {
  ScratchDir dir;
  const std::string output = dir.file("output");
  // Every game waits out the timeout of the stalling engine, so the run lasts seconds a game.
  const pid_t pid =
      start_program({VESK_MATCH, "--black", kFake + " stall", "--white", MOST_FLIPS_ENGINE,
                     "--openings", "none", "--games", "20", "--timeout", "1"},
                    output);
  EXPECT_TRUE(wait_until([&output] {
    return read_file(output).find("game 1: ") != std::string::npos;
  })) << read_file(output);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended before its lines were seen";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A run whose standard output cannot be written fails, saying so, instead of ending with 0.
TEST(MatchRobustnessTest, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  const EngineRun run =
      run_program({"/bin/sh", "-c",
                   std::string(VESK_MATCH) + " --black " + MOST_FLIPS_ENGINE + " --white " +
                       MOST_FLIPS_ENGINE + " --games 2 > /dev/full"},
                  "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("vesk-match: cannot write the standard output"), std::string::npos)
      << run.err;
}

// The advice for an engine that speaks another protocol names the way it was given: a prefix
// for --black and --white, proto= for --engine.
TEST(MatchRobustnessTest, ProtocolAdviceFollowsHowTheEngineWasGiven) {
  const std::string vesk = VESK_BINARY;
  const EngineRun run = run_program({VESK_MATCH, "--engine", "name=a", "cmd=" + vesk, "--engine",
                                     "name=g", "cmd=" + vesk, "proto=gtp", "--games", "2"},
                                    "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("likely cause: vesk-match spoke GTP to it; if it speaks the numbered "
                         "protocol, give it as proto=numbered;"),
            std::string::npos)
      << run.err;
}

// The peak resident memory of process `pid` in KiB, or -1 when it cannot be read.
long peak_memory_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(MatchRobustnessTest, FloodingEngineForfeitsAndTheRunnersMemoryStaysFlat) {
  // The engine writes 256 MiB: a runner that kept it all would pass this bound many times over.
  // The bound leaves room for a sanitizer's own memory.
  constexpr long kBoundKib = 128 * 1024;
  for (const char* mode : {"flood", "flood-lines"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    const std::string record = dir.file("games.ggf");
    const pid_t pid =
        start_program({VESK_MATCH, "--black", kFake + " " + mode, "--white", MOST_FLIPS_ENGINE,
                       "--openings", "none", "--games", "1000", "--max-forfeits", "0", "--timeout",
                       kGenerousTimeout, "--record", record});
    // Each game floods once: after a few the peak has seen it, and the runner still runs.
    const bool flooded = wait_until([&record] { return line_count(record) >= 3; });
    const long peak = peak_memory_kib(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(flooded);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kBoundKib);
    std::printf("[ figures  ] %s: the runner's peak memory %ld KiB\n", mode, peak);
    const std::string games = read_file(record);
    EXPECT_NE(games.find("C[engine A (" + kFake + " " + mode +
                         "): sent '12 genmove black', received nothing: answer too long (a line "
                         "over 64 KiB or an answer over 1 MiB)]"),
              std::string::npos)
        << games.substr(0, 2000);
  }
}

// An engine's log on standard error is read while it is written, whatever the runner waits for:
// it costs the engine no time on its clock, and no answer comes late for it.
TEST(MatchRobustnessTest, AnEnginesLogOnStandardErrorCostsItNoTime) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after the engines
  };
  const std::string logger = std::string(MOST_FLIPS_ENGINE) + " log ";
  const Case cases[] = {
      {"256 KiB of log before each move on a short clock",
       {"--black", logger + "262144", "--tc", "2+0.02", "--time-margin", "200"}},
      {"the same, and the runner logs it too",
       {"--black", logger + "262144", "--tc", "2+0.02", "--time-margin", "200", "--engine-log",
        "logs"}},
      {"50 MiB of log before its first answer",
       {"--black", std::string(MOST_FLIPS_ENGINE) + " log-first 52428800", "--timeout",
        kGenerousTimeout}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> argv = {VESK_MATCH,   "--white", MOST_FLIPS_ENGINE, "--games", "2",
                                     "--openings", "none"};
    for (const std::string& word : c.arguments) {
      argv.push_back(word == "logs" ? dir.file("logs") : word);
    }
    const EngineRun run = run_program(argv, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
    EXPECT_EQ(lines_starting(run.out, "game ").size(), 2u) << run.out;
  }
}

TEST(MatchRobustnessTest, EngineThatFailsItsFirstExchangeStopsTheRunBeforeAnyGame) {
  struct Case {
    std::vector<std::string> arguments;
    std::string failure;  // after "stopped before the first game: engine A (COMMAND): "
    std::string cause;    // after "likely cause: "
  };
  const std::string vesk = VESK_BINARY;
  const Case cases[] = {
      {{"--black", "gtp:" + vesk},
       "sent 'name', received '? unknown command': the engine refused",
       "vesk-match spoke GTP to it; if it speaks the numbered protocol, give it as '" + vesk +
           "'; if it speaks GTP only when told, add the option that tells it (Vesk's is "
           "--gtp)"},
      {{"--black", vesk + " --gtp", "--concurrency", "2"},
       "sent '7 reset_board', received '?7 unknown command': the engine refused",
       "vesk-match spoke the numbered protocol to it; if it speaks GTP, give it as 'gtp:" + vesk +
           " --gtp'"},
      {{"--black", "/bin/true"},
       "sent '1 name', received nothing: the engine ended (exited with status 0)",
       "it ended before it answered: check its command line"},
      {{"--black", kFake + " mute", "--timeout", "0.5"},
       "sent '1 name', received nothing: no answer within 0.5 s",
       "it did not answer: it may not flush its answers, or wait for another protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    ScratchDir dir;
    const std::string record = dir.file("games.ggf");
    const EngineRun run =
        run_program(with({VESK_MATCH, "--games", "10", "--record", record}, c.arguments), "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err.rfind("vesk-match: stopped before the first game: engine A (" +
                                c.arguments[1] + "): " + c.failure,
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("\n  likely cause: " + c.cause), std::string::npos) << run.err;
    EXPECT_TRUE(lines_starting(run.out, "game ").empty()) << run.out;
    EXPECT_EQ(read_file(record), "");
  }
}

TEST(MatchRobustnessTest, MaxForfeitsStopsARunWhoseEngineKeepsForfeiting) {
  const std::string fake = kFake + " illegal";
  const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", MOST_FLIPS_ENGINE,
                                     "--openings", "none", "--games", "20", "--max-forfeits", "3"},
                                    "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(lines_starting(run.out, "game ").size(), 3u) << run.out;
  EXPECT_EQ(lines_starting(run.out, "A: 0 wins, 0 draws, 3 losses (3 by forfeit)").size(), 1u)
      << run.out;
  EXPECT_EQ(run.err.rfind("vesk-match: engine A (" + fake +
                              ") forfeited 3 games in a row, so the run stops (--max-forfeits 3); "
                              "the last: engine A (" +
                              fake + "): sent '12 genmove ",
                          0),
            0u)
      << run.err;

  // Without a limit every game is played.
  const EngineRun unlimited =
      run_program({VESK_MATCH, "--black", fake, "--white", MOST_FLIPS_ENGINE, "--openings", "none",
                   "--games", "12", "--max-forfeits", "0"},
                  "");
  EXPECT_EQ(unlimited.exit_status, 0) << unlimited.err;
  EXPECT_EQ(lines_starting(unlimited.out, "game ").size(), 12u);
}

TEST(MatchRobustnessTest, CrashingEngineShowsItsLastStandardErrorLinesEscaped) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string fake = kFake + " traceback";
  const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", MOST_FLIPS_ENGINE,
                                     "--openings", "none", "--games", "2", "--record", record},
                                    "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string reason =
      "engine A (" + fake +
      "): sent '12 genmove black', received nothing: the engine ended (killed by signal 6); its "
      "last lines on standard error: 'Traceback (most recent call last):' '  File \"engine.py\", "
      "line 3' 'ZeroDivisionError: \\x1b[31mdivision by zero\\x1b[0m'";
  EXPECT_EQ(lines_starting(run.out, "game 1: "),
            std::vector<std::string>{"game 1: black A, white B: forfeit by black " + reason});
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  // The record keeps the same reason; GGF escapes its backslashes.
  std::string in_record;
  for (const char c : reason) in_record += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_NE(read_file(record).find("C[" + in_record + "]"), std::string::npos) << read_file(record);
}

// The engine at fault forfeits: here the one that refuses, or dies, while it is told the other
// side's move, not the engine that made it.
TEST(MatchRobustnessTest, BlameLandsOnTheEngineThatFailsWhenToldAMove) {
  struct Case {
    const char* mode;
    std::string received;
  };
  const Case cases[] = {
      {"refuse-move", "'?10 not now': the engine refused"},
      {"exit-move", "nothing: the engine ended (exited with status 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string fake = kFake + " " + c.mode;
    const EngineRun run = run_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", fake,
                                       "--openings", "none", "--games", "2"},
                                      "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> games = lines_starting(run.out, "game 1: ");
    ASSERT_EQ(games.size(), 1u) << run.out;
    EXPECT_EQ(games[0].rfind("game 1: black A, white B: forfeit by white engine B (" + fake +
                                 "): sent '10 move ",
                             0),
              0u)
        << games[0];
    EXPECT_NE(games[0].find("', received " + c.received), std::string::npos) << games[0];
  }
}

// A numbered engine started through a shell that writes `script`'s output whatever it is asked.
NumberedEngine scripted_engine(const std::string& script, double timeout) {
  EngineSettings settings;
  settings.argv = {"/bin/sh", "-c", script + "; while read -r line; do :; done"};
  settings.timeout = timeout;
  return NumberedEngine(settings);
}

TEST(MatchRobustnessTest, AnswersAreMatchedToTheirCommandExactly) {
  struct Case {
    const char* answer;
    const char* name;     // the name taken, or null for a failure
    const char* problem;  // the failure expected
  };
  const Case cases[] = {
      {"=1 Fake", "Fake", nullptr},
      {"some diagnostic\\n=1 Fake\\r", "Fake", nullptr},
      {"=1", "/bin/sh", nullptr},
      {"=12 d3", nullptr, "not an answer to this command"},
      {"=10", nullptr, "not an answer to this command"},
      {"= Fake", nullptr, "not an answer to this command"},
      {"?1 busy", nullptr, "the engine refused"},
      {"? unknown command", nullptr, "the engine refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    NumberedEngine engine = scripted_engine(std::string("printf '") + c.answer + "\\n'", 30);
    std::string error;
    ASSERT_TRUE(engine.start(&error)) << error;
    std::string name;
    Failure failure;
    EXPECT_EQ(engine.name(&name, &failure), c.name != nullptr) << failure.problem;
    if (c.name != nullptr) {
      EXPECT_EQ(name, c.name);
    } else {
      EXPECT_EQ(failure.sent, "1 name");
      EXPECT_EQ(failure.problem, c.problem);
    }
  }
}

TEST(MatchRobustnessTest, EngineChatteringWithoutAnsweringStillTimesOut) {
  // Diagnostic lines every 10 ms for 30 s, then a late answer: a timeout that each line put off
  // would take that answer.
  NumberedEngine engine = scripted_engine(
      "i=0; while [ $i -lt 3000 ]; do echo thinking; sleep 0.01; i=$((i+1)); done; echo '=1 Late'",
      0.5);
  std::string error;
  ASSERT_TRUE(engine.start(&error)) << error;
  std::string name;
  Failure failure;
  EXPECT_FALSE(engine.name(&name, &failure));
  EXPECT_EQ(failure.problem, "no answer within 0.5 s");
}

TEST(MatchRobustnessTest, OptionsThatDoNotApplyAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--games", "4", "--start", "2"},
       "--start picks the first opening of an --openings file: it does not apply to random "
       "openings"},
      {{"--games", "4", "--openings", "none", "--start", "2"},
       "--start picks the first opening of an --openings file: it does not apply to --openings "
       "none"},
      {{"--games", "4", "--openings", "book.txt", "--seed", "3"},
       "--seed draws random openings: it does not apply to --openings book.txt"},
      {{"--seed", "3"},
       "--seed draws random openings, which a single game plays only with --random-openings"},
      {{"--openings", "none", "--random-openings", "4"},
       "--openings and --random-openings both choose the openings: give one of them"},
      {{"--merge", "a.ggf", "--games", "10"},
       "--games does not apply to --merge, which sums up records played already"},
      {{"--merge", "a.ggf", "--sprt", "0", "10", "--concurrency", "2"},
       "--concurrency does not apply to --merge, which sums up records played already"},
      {{"--timeout", "1e300"},
       "--timeout takes a positive number of seconds up to 604800, not '1e300'"},
      {{"--max-forfeits", "-1"}, "--max-forfeits takes a number from 0 (0: never stop), not '-1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const EngineRun run = run_program(with({VESK_MATCH}, c.arguments), "");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.rfind("vesk-match: " + c.message + "\n", 0), 0u) << run.err;
  }
}

// Two runs on one record, as a batch task started twice or a second terminal makes them: the
// second stops before any game, naming the record in use, and the first plays on alone; a merge
// reads the record as far as it has come; a run killed outright frees the record for the next.
TEST(MatchRobustnessTest, ARecordTakesOneRunAtATime) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string hold = dir.file("hold");
  write_file(hold, "");
  // The first run records two games, then waits while `hold` exists.
  const auto run_on_record = [&](const std::string& black, long games) {
    return std::vector<std::string>{VESK_MATCH,
                                    "--black",
                                    black,
                                    "--white",
                                    MOST_FLIPS_ENGINE,
                                    "--games",
                                    std::to_string(games),
                                    "--record",
                                    record,
                                    "--resume"};
  };
  const std::string held = std::string(MOST_FLIPS_ENGINE) + " hold 2 " + hold;
  const pid_t first = start_program(run_on_record(held, 6));
  ASSERT_TRUE(wait_until([&record] { return line_count(record) == 2; }));

  const EngineRun second = run_program(run_on_record(held, 6), "");
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.err, "vesk-match: " + record +
                            " is in use: another run is writing it (a second terminal, or a task "
                            "started twice); a record takes one run at a time\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(line_count(record), 2);

  const EngineRun merged = run_program({VESK_MATCH, "--merge", record}, "");
  EXPECT_EQ(merged.exit_status, 0) << merged.err;
  EXPECT_EQ(merged.err, "vesk-match: " + record +
                            " is being written by a run still playing: this sums up the games it "
                            "holds so far\n");
  EXPECT_NE(merged.out.find("merged: 2 games from 1 file, of 6 planned\n"), std::string::npos)
      << merged.out;

  std::filesystem::remove(hold);
  int status = 0;
  waitpid(first, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(checked_records(record).size(), 6u);

  // Killed while it holds the record, a run leaves it free: the kernel drops the lock. This run
  // records games 7 and 8, then waits.
  write_file(hold, "");
  const pid_t killed = start_program(run_on_record(held, 10));
  ASSERT_TRUE(wait_until([&record] { return line_count(record) == 8; }));
  EXPECT_TRUE(record_in_use(record));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  EXPECT_FALSE(record_in_use(record));
  std::filesystem::remove(hold);
  const EngineRun after = run_program(run_on_record(held, 10), "");
  EXPECT_EQ(after.exit_status, 0) << after.err;
  EXPECT_EQ(checked_records(record).size(), 10u);
}

// A file the run cannot write on a full disk stops it with exit status 1 and the system's reason,
// and the results file, when it can be written, tells the same error: the record stops the run
// at once (a game it lacks would be played again by a resume); a page only ends it in the error.
TEST(MatchRobustnessTest, AFullDiskEndsTheRunWithTheReasonInEveryOutput) {
  TinyDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  disk.fill();
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string option;  // the one whose file is on the full disk
    std::string error;   // the run's last line on standard error
    bool all_games;      // whether the run still plays all its games
  };
  const Case cases[] = {
      {"the record", "--record",
       "vesk-match: cannot write game 1 to " + disk.file("out") + ": No space left on device",
       false},
      {"the page", "--report",
       "vesk-match: cannot write '" + disk.file("out") + "': No space left on device", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string results = dir.file(std::string("results-") + c.name + ".json");
    const EngineRun run =
        run_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE,
                     "--games", "4", "--results", results, c.option, disk.file("out")},
                    "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err.substr(run.err.rfind("vesk-match: ")), c.error + "\n") << run.err;
    JsonValue value;
    ASSERT_TRUE(JsonReader::read(read_file(results), &value)) << read_file(results);
    EXPECT_TRUE(value["finished"].truth);
    EXPECT_EQ(value["stopped"].text, c.error.substr(std::string("vesk-match: ").size()));
    EXPECT_EQ(value["games"].number == 4, c.all_games) << read_file(results);
    std::filesystem::remove(disk.file("out"));
  }
}

// Whether every line of `text` is printable text: UTF-8, without a control character, as the C
// library's UTF-8 locale reads it.
bool printable_lines(const std::string& text) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  EXPECT_NE(utf8, static_cast<locale_t>(nullptr));
  const locale_t before = uselocale(utf8);
  bool printable = true;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size() && printable;) {
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    printable = length != static_cast<std::size_t>(-1) && length != static_cast<std::size_t>(-2) &&
                length != 0 &&
                (character == L'\n' || !std::iswcntrl(static_cast<wint_t>(character)));
    at += printable ? length : 0;
  }
  uselocale(before);
  freelocale(utf8);
  return printable;
}

// The data of a report page: the JSON text of its data element.
std::string page_data(const std::string& page) {
  const std::string start = "<script id=\"data\" type=\"application/json\">";
  const std::size_t at = page.find(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  return page.substr(from, page.find("</script>", from) - from);
}

// Whatever text an engine sends, and whatever name it is given, reaches the terminal, the record,
// the results file and the report page as the same printable text: UTF-8 without control
// characters, a byte that is none written \xNN. The JSON of both files reads strictly, holds no
// '<' (a name or a reason holding "</script>" cannot end the page's data early), and a resume
// finds the record's engines to be its own.
TEST(MatchRobustnessTest, EngineTextsReachEveryOutputAsTheSamePrintableText) {
  const std::string engine = std::string("cmd=") + MOST_FLIPS_ENGINE;
  struct Case {
    const char* name;
    std::vector<std::string> engines;  // the words of two --engine options, after them
    std::string black;                 // the name of game 1's Black, as every output shows it
    std::string reason;                // a part of game 1's forfeit reason, or empty for none
  };
  const Case cases[] = {
      // (A control byte would make the answer a malformed line, refused as such.)
      {"a name answered with a byte that is not UTF-8, a C1 control and markup",
       {engine, "arg=name", "arg=\xff<b>\xc2\x9b</script>", "--engine", engine},
       "\\xff<b>\\xc2\\x9b</script>",
       ""},
      {"a name given with a tab, a line feed and UTF-8",
       {"name=Tab\tNew\nLine \xc3\x85", engine, "--engine", engine},
       "Tab\\x09New\\x0aLine \xc3\x85",
       ""},
      {"a forfeit reason holding markup",
       {"name=Fake", std::string("cmd=") + kFake, "arg=markup", "--engine", engine},
       "Fake",
       "received '=12 </script><b>': not a square"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string record = dir.file("games.ggf");
    const std::string results = dir.file("results.json");
    const std::string page = dir.file("report.html");
    std::vector<std::string> argv = with({VESK_MATCH, "--engine"}, c.engines);
    argv = with(argv, {"--openings", "none", "--games", "2", "--record", record, "--results",
                       results, "--report", page, "--timeout", kGenerousTimeout});
    const EngineRun run = run_program(argv, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(printable_lines(run.out)) << run.out;
    EXPECT_TRUE(printable_lines(run.err)) << run.err;
    EXPECT_NE(run.out.find(c.black + ": "), std::string::npos) << run.out;

    const std::map<long, GameRecord> games = checked_records(record);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games.at(1).black_name, c.black);
    EXPECT_NE(games.at(1).reason.find(c.reason), std::string::npos) << games.at(1).reason;

    for (const std::string& json : {read_file(results), page_data(read_file(page))}) {
      EXPECT_EQ(json.find('<'), std::string::npos) << json;
      JsonValue value;
      ASSERT_TRUE(JsonReader::read(json, &value)) << json;
      const JsonValue& data = value.members.count("results") > 0 ? value["results"] : value;
      EXPECT_EQ(data["engines"][0]["name"].text, c.black);
      // The command line as the names are: a control byte given is written out, not kept.
      if (value.members.count("command_line") > 0) {
        for (const JsonValue& word : value["command_line"].items) {
          EXPECT_TRUE(printable_lines(word.text) && word.text.find('\n') == std::string::npos)
              << word.text;
        }
      }
      // The page's data holds every game, with its forfeit reason.
      if (value["games"].kind == JsonValue::Kind::kArray && !c.reason.empty()) {
        EXPECT_NE(value["games"][0]["reason"].text.find(c.reason), std::string::npos);
      }
    }

    // The record's engines are this run's: a resume plays on.
    const EngineRun resumed = run_program(with(argv, {"--resume", "--games", "4"}), "");
    EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
    EXPECT_EQ(checked_records(record).size(), 4u);
  }
}

// The reader the tests trust with the runner's JSON refuses what browsers and scripts refuse.
TEST(MatchRobustnessTest, TheTestsJsonReaderIsStrict) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"{\"a\": [1, -2.5e3, 1e9999, true, null, \"\\u00c5\\ud83d\\ude00\\t\"]}", true},
      {"[\"\xc3\x85\"]", true},
      {"[\"\xff\"]", false},          // not UTF-8
      {"[\"\xc0\xaf\"]", false},      // an overlong form
      {"[\"\xed\xa0\x80\"]", false},  // a surrogate in UTF-8
      {"[\"\\ud800\"]", false},       // a lone surrogate escaped
      {"[\"\\x41\"]", false},         // no such escape
      {"[\"a\tb\"]", false},          // a raw control character
      {"[01]", false},                // a leading zero
      {"[1.]", false},
      {"[inf]", false},
      {"{\"a\": 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonValue value;
    EXPECT_EQ(JsonReader::read(c.text, &value), c.valid);
  }
}

}  // namespace
