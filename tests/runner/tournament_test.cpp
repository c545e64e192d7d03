// Tournaments through the runner's executable: engines given with --engine, gauntlets and round
// robins, their records, shards, resumes and merges, and the results file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "engine_run.h"
#include "json_reader.h"
#include "record.h"
#include "rules.h"
#include "run_results.h"
#include "schedule.h"
#include "time_control.h"

namespace {

const std::string kLevel1 = std::string("cmd=") + VESK_BINARY;

// Three deterministic engines, so that a game depends only on its opening and colours.
std::vector<std::string> three_engines(const std::string& first_name = "name=Level2") {
  return {"--engine",
          first_name,
          std::string("cmd=") + VESK_BINARY,
          "arg=--level",
          "arg=2",
          "--engine",
          "name=Flips",
          std::string("cmd=") + MOST_FLIPS_ENGINE,
          "--engine",
          std::string("cmd=") + VESK_BINARY,
          "arg=--level",
          "arg=1"};
}

EngineRun run_match(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), VESK_MATCH);
  return run_program(arguments, "");
}

// Numbers as the summary writes them.
std::string signed_one(double value) {
  if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", value + 0.0);
  return text;
}

std::string percent_one(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100 * share);
  return text;
}

// The same standings as the results file gives them.
std::map<std::string, std::string> json_standings(const JsonValue& results) {
  std::map<std::string, std::string> standings;
  for (const JsonValue& engine : results["engines"].items) {
    const JsonValue& rating = engine["rating"];
    const bool known = rating.kind != JsonValue::Kind::kNull;
    const bool infinite = known && std::isinf(rating["elo"].number);
    const double bound =
        infinite && rating["elo"].number > 0 ? rating["low"].number : rating["high"].number;
    const bool interval = known && !infinite && rating["low"].number != rating["high"].number;
    const std::string elo =
        !known     ? "unrated"
        : interval ? signed_one(rating["elo"].number) + " [" + signed_one(rating["low"].number) +
                         ", " + signed_one(rating["high"].number) + "]"
        : infinite && std::isfinite(bound)
            ? (bound == rating["low"].number ? "above " : "below ") + signed_one(bound)
            : signed_one(rating["elo"].number);
    const auto count = [&engine](const char* name) {
      return std::to_string(static_cast<long>(engine[name].number));
    };
    standings[engine["name"].text] = elo + "|" + count("games") + "|" +
                                     percent_one(engine["score"].number) + "|" + count("wins") +
                                     "|" + count("draws") + "|" + count("losses");
  }
  return standings;
}

JsonValue read_json(const std::string& path) {
  JsonValue value;
  EXPECT_TRUE(JsonReader::read(read_file(path), &value)) << read_file(path);
  return value;
}

TEST(TournamentTest, MistakesInEnginesAndFilesStopTheRunBeforeAnyGame) {
  ScratchDir dir;
  const std::string engine = std::string("cmd=") + VESK_BINARY;
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--engine", "name=A", engine, "level=3", "--engine", engine},
       "--engine 1 (name=A): unknown key 'level'; the keys are name, cmd, arg, proto, dir, env, "
       "tc, timeout, option.NAME"},
      {{"--engine", "name=A", "arg=1", "--engine", engine},
       "--engine 1 (name=A) needs cmd=PROGRAM"},
      {{"--engine", engine, "dir=" + dir.file("nowhere"), "--engine", engine},
       "--engine 1: dir '" + dir.file("nowhere") + "' is not a directory"},
      {{"--engine", engine, "plain", "--engine", engine},
       "--engine 1 takes KEY=VALUE words, not 'plain'; the keys are name, cmd, arg, proto, dir, "
       "env, tc, timeout, option.NAME"},
      {{"--engine", engine, "proto=smoke", "--engine", engine},
       "--engine 1: proto= takes numbered, gtp, nboard or ugi, not 'smoke'"},
      {{"--engine", engine, "timeout=0", "--engine", engine},
       "--engine 1: timeout= takes a positive number of seconds up to 604800, not '0'"},
      {{"--engine", engine, "timeout=1e300", "--engine", engine},
       "--engine 1: timeout= takes a positive number of seconds up to 604800, not '1e300'"},
      {{"--engine", engine, "tc=0+0", "--engine", engine},
       "--engine 1: tc= takes B+I, B, M/B+I or M/B: seconds B and I up to a day, not both 0, and M "
       "from 1 to 64 moves (10+0.1, 60, 40/60+0.5), not '0+0'"},
      {{"--engine", "name=a", engine, "name=b", "--engine", engine},
       "--engine 1 (name=a): name= is given twice"},
      // A name or a program of blanks only is none.
      {{"--engine", "name=   ", engine, "--engine", engine},
       "--engine 1 (name=   ): name= takes a name, not '   '"},
      {{"--engine", "cmd=  ", "--engine", engine}, "--engine 1: cmd= takes a program, not '  '"},
      {{"--black", ""}, "--black takes an engine command (a program and its arguments), not ''"},
      {{"--white", "gtp: "},
       "--white takes an engine command (a program and its arguments), not 'gtp: '"},
      {{"--black", VESK_BINARY, "--tournament", "round-robin"},
       "--tournament needs its engines given with --engine"},
      {{"--record", dir.file("games.ggf"), "--results", dir.file("games.ggf")},
       "--results " + quoted(dir.file("games.ggf")) + " is the same file as --record " +
           quoted(dir.file("games.ggf")) + ": it would be written over; give it a file of its own"},
      {{"--results", dir.file("both"), "--report", dir.file("both")},
       "--report " + quoted(dir.file("both")) + " is the same file as --results " +
           quoted(dir.file("both")) + ": it would be written over; give it a file of its own"},
      {{"--merge", dir.file("a.ggf"), "--results", dir.file("a.ggf")},
       "--results " + quoted(dir.file("a.ggf")) + " is the same file as --merge " +
           quoted(dir.file("a.ggf")) + ": it would be written over; give it a file of its own"},
      // Compared as files, whatever the spelling of the paths, before any file exists.
      {{"--record", dir.file("alias.ggf"), "--results", dir.file("./alias.ggf")},
       "--results " + quoted(dir.file("./alias.ggf")) + " is the same file as --record " +
           quoted(dir.file("alias.ggf")) + ": it would be written over; give it a file of its own"},
      {{"--record", dir.file("alias.ggf"), "--report",
        dir.file("../" + std::filesystem::path(dir.path()).filename().string() + "/alias.ggf")},
       "--report " +
           quoted(dir.file("../" + std::filesystem::path(dir.path()).filename().string() +
                           "/alias.ggf")) +
           " is the same file as --record " + quoted(dir.file("alias.ggf")) +
           ": it would be written over; give it a file of its own"},
      {{"--results", dir.file("x"), "--report", dir.file("./x")},
       "--report " + quoted(dir.file("./x")) + " is the same file as --results " +
           quoted(dir.file("x")) + ": it would be written over; give it a file of its own"},
      {{"--results", dir.path()}, "--results " + quoted(dir.path()) + ": it is a directory"},
      {{"--engine", engine, "env=novalue", "--engine", engine},
       "--engine 1: env= takes NAME=VALUE, not 'novalue'"},
      {{"--engine", "name=X", engine, "--engine", "name=X", engine}, "two engines are named 'X'"},
      // A mistake in a later --engine names it by its place and its name.
      {{"--engine", engine, "--engine", "name=L3", engine, "timeout=soon", "--engine", engine},
       "--engine 2 (name=L3): timeout= takes a positive number of seconds up to 604800, not "
       "'soon'"},
      {{"--engine", "name=A", engine, "--engine", "name=B", engine, "--engine", engine, "--anchor",
        "C"},
       "--anchor C names no engine given with name="},
      {{"--engine", "name=A", engine, "--engine", "name=B", engine, "--anchor", "A"},
       "--anchor sets what a tournament's ratings are measured from: it takes three engines or "
       "more, given with --engine"},
      // Outside text is shown escaped, as the results file writes it.
      {{"--engine", engine, "le\x1b[2Jvel=3", "--engine", engine},
       "--engine 1: unknown key 'le\\x1b[2Jvel'; the keys are name, cmd, arg, proto, dir, env, tc, "
       "timeout, option.NAME"},
      {{"--engine", engine, "--engine", engine, "--engine", engine, "level=3"},
       "--engine 3: unknown key 'level'; the keys are name, cmd, arg, proto, dir, env, tc, "
       "timeout, option.NAME"},
      {{"--engine", engine}, "--engine is given once per engine, for two engines or more"},
      // --each: only the settings engines may share, each once, beside no option that gives it.
      {{"--each", "cmd=" + std::string(VESK_BINARY), "--engine", engine, "--engine", engine},
       "--each: cmd= names one engine: give it on each --engine"},
      {{"--engine", engine, "--engine", engine, "--each", "name=X"},
       "--each: name= names one engine: give it on each --engine"},
      {{"--each", "arg=--level", "--engine", engine, "--engine", engine},
       "--each: arg= belongs to one program: give it on each --engine"},
      {{"--each", "proto=smoke", "--engine", engine, "--engine", engine},
       "--each: proto= takes numbered, gtp, nboard or ugi, not 'smoke'"},
      {{"--each", "level=3", "--engine", engine, "--engine", engine},
       "--each: unknown key 'level'; the keys are proto, dir, env, tc, timeout, option.NAME"},
      {{"--each", "proto", "--engine", engine, "--engine", engine},
       "--each takes KEY=VALUE words, not 'proto'; the keys are proto, dir, env, tc, timeout, "
       "option.NAME"},
      {{"--each", "--engine", engine, "--engine", engine},
       "--each needs KEY=VALUE words; the keys are proto, dir, env, tc, timeout, option.NAME"},
      {{"--each", "proto=gtp", "--engine", engine, "--engine", engine, "--each", "proto=nboard"},
       "--each: proto= is given twice"},
      {{"--each", "dir=" + dir.file("nowhere"), "--engine", engine, "--engine", engine},
       "--each: dir '" + dir.file("nowhere") + "' is not a directory"},
      {{"--each", "tc=10", "--engine", engine, "--engine", engine, "--tc", "5"},
       "--each tc= and --tc both give every engine's clock: give one of them"},
      {{"--st", "1", "--each", "tc=10", "--engine", engine, "--engine", engine},
       "--each tc= and --st both give every engine's time: give one of them"},
      {{"--each", "timeout=3", "--engine", engine, "--engine", engine, "--timeout", "5"},
       "--each timeout= and --timeout both give every engine's timeout: give one of them"},
      {{"--each", "proto=gtp", "--black", VESK_BINARY},
       "--each gives settings to the engines of --engine: give every engine with --engine"},
      {{"--engine", engine, "--engine", engine, "--black", VESK_BINARY},
       "--engine replaces --black and --white: give every engine with --engine"},
      {{"--engine", engine, "--engine", engine, "--engine", engine, "--sprt", "0", "10"},
       "--sprt compares two engines, not 3"},
      {{"--tournament", "swiss"}, "--tournament takes gauntlet or round-robin, not 'swiss'"},
      {{"--results", dir.file("no/results.json")},
       "--results " + quoted(dir.file("no/results.json")) + ": its folder does not exist"},
      {{"--report", dir.file("no/report.html")},
       "--report " + quoted(dir.file("no/report.html")) + ": its folder does not exist"},
      {{"--merge", dir.file("a.ggf"), "--report", dir.file("no/report.html")},
       "--report " + quoted(dir.file("no/report.html")) + ": its folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const EngineRun run = run_match(c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("vesk-match: " + c.message + "\n", 0), 0u) << run.err;
  }
}

// An engine in a folder whose path holds spaces, with an argument holding spaces, run in a
// directory of its own with a variable of its own: it notes what it got, then plays.
// The games a run or a shard plays, counted without going through them, are those a plain count
// over every game number finds, for every kind of run, odd and even counts and every shard.
TEST(TournamentTest, TheGamesOfARunAreCountedAsAPlainCountFindsThem) {
  const struct {
    TournamentKind kind;
    int engines;
  } runs[] = {{TournamentKind::kMatch, 2},
              {TournamentKind::kGauntlet, 4},
              {TournamentKind::kRoundRobin, 3},
              {TournamentKind::kRoundRobin, 5}};
  for (const auto& run : runs) {
    const Schedule schedule(run.kind, run.engines);
    for (long games = 1; games <= 9; ++games) {
      for (long count = 1; count <= 5; ++count) {
        for (long index = 0; index < count; ++index) {
          SCOPED_TRACE(std::string(kind_name(run.kind)) + " of " + std::to_string(run.engines) +
                       ", games " + std::to_string(games) + ", shard " + std::to_string(index + 1) +
                       "/" + std::to_string(count));
          const Shard shard{index, count};
          long plain = 0;
          for (long number = 1; number <= schedule.last_number(games); ++number) {
            plain += shard.holds(number) && schedule.seating(number).game <= games;
          }
          EXPECT_EQ(schedule.games_in(games, shard), plain);
        }
      }
    }
  }
  // The largest count a run takes still numbers its last game.
  for (const int engines : {2, 3, 9}) {
    const Schedule schedule(TournamentKind::kRoundRobin, engines);
    const long most = schedule.most_games();
    EXPECT_GT(schedule.last_number(most), 0);
    EXPECT_EQ(schedule.seating(schedule.last_number(most)).game, most);
  }
}

TEST(TournamentTest, EngineWordsReachTheEngineAsTheyAre) {
  ScratchDir dir;
  const std::string folder = dir.file("an engine folder");
  const std::string work = dir.file("work place");
  mkdir(folder.c_str(), 0755);
  mkdir(work.c_str(), 0755);
  const std::string script = folder + "/probe engine";
  write_file(script,
             std::string("#!/bin/sh\n") +
                 "printf '%s|%s|%s|%s\\n' \"$PWD\" \"$1\" \"$#\" \"$PROBE_VALUE\" >> seen\n" +
                 "exec '" + MOST_FLIPS_ENGINE + "'\n");
  chmod(script.c_str(), 0755);
  const EngineRun run = run_match({"--engine", "name=Probe", "cmd=" + script, "arg=two words",
                                   "dir=" + work, "env=PROBE_VALUE=a=b c", "--engine",
                                   std::string("cmd=") + MOST_FLIPS_ENGINE, "--games", "2"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(work + "/seen"), work + "|two words|1|a=b c\n");
  // A two-engine match goes by the given name, and by the engine's own answer without one.
  EXPECT_NE(run.out.find("\nProbe: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Elo of Probe against MostFlips"), std::string::npos) << run.out;
}

// --each gives every engine its settings, but an engine's own win: a protocol, a folder, and
// variables one by one; its clock is the run's, as --tc gives it.
TEST(TournamentTest, EachGivesEveryEngineItsSettingsUnlessItGivesItsOwn) {
  // A GTP engine and, overriding proto=gtp, a numbered one: both play, so each got the right one.
  const std::string vesk = std::string("cmd=") + VESK_BINARY;
  const EngineRun protocols =
      run_match({"--each", "proto=gtp", "--engine", "name=G", vesk, "arg=--gtp", "--engine",
                 "name=N", vesk, "proto=numbered", "--games", "2"});
  ASSERT_EQ(protocols.exit_status, 0) << protocols.err;
  EXPECT_EQ(protocols.out.find("forfeit"), std::string::npos) << protocols.out;
  EXPECT_NE(protocols.out.find("G: name=G " + vesk + " arg=--gtp proto=gtp\n"), std::string::npos)
      << protocols.out;
  EXPECT_NE(protocols.out.find("N: name=N " + vesk + "\n"), std::string::npos) << protocols.out;

  // Engines that note where they run and what they got: one in --each's folder with its
  // variables, one in a folder of its own with one variable of its own.
  ScratchDir dir;
  const std::string shared = dir.file("shared");
  const std::string own = dir.file("own");
  mkdir(shared.c_str(), 0755);
  mkdir(own.c_str(), 0755);
  const std::string script = dir.file("probe");
  write_file(script, std::string("#!/bin/sh\n") +
                         "printf '%s|%s|%s\\n' \"$PWD\" \"$EACH_X\" \"$EACH_Y\" >> seen\n" +
                         "exec '" + MOST_FLIPS_ENGINE + "'\n");
  chmod(script.c_str(), 0755);
  const EngineRun places =
      run_match({"--engine", "name=P", "cmd=" + script, "--each", "dir=" + shared, "env=EACH_X=1",
                 "env=EACH_Y=2", "--engine", "name=Q", "cmd=" + script, "dir=" + own,
                 "env=EACH_Y=3", "--games", "2"});
  ASSERT_EQ(places.exit_status, 0) << places.err;
  EXPECT_EQ(read_file(shared + "/seen"), shared + "|1|2\n");
  EXPECT_EQ(read_file(own + "/seen"), own + "|1|3\n");

  // The same match with --each tc= and with --tc, an engine's own tc= kept in both.
  std::string keys[2];
  const char* const clocks[2][2] = {{"--each", "tc=4+0.05"}, {"--tc", "4+0.05"}};
  for (int k = 0; k < 2; ++k) {
    const std::string record = dir.file("clock-" + std::to_string(k) + ".ggf");
    const EngineRun clocked = run_match(
        {clocks[k][0], clocks[k][1], "--engine", "name=A", vesk, "arg=--level", "arg=1", "--engine",
         "name=B", vesk, "arg=--level", "arg=1", "tc=5+0.05", "--games", "2", "--record", record});
    ASSERT_EQ(clocked.exit_status, 0) << clocked.err;
    GameRecord game;
    std::string error;
    const std::string line = read_file(record);
    ASSERT_TRUE(parse_ggf(line.substr(0, line.find('\n')), &game, &error)) << error;
    keys[k] = game.match_key;
  }
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0].find("4+0.05"), std::string::npos) << keys[0];
  EXPECT_NE(keys[0].find("5+0.05"), std::string::npos) << keys[0];
}

TEST(TournamentTest, EveryPairingPlaysTheSameOpeningsWithBothColours) {
  struct Case {
    const char* kind;
    std::vector<std::pair<std::string, std::string>> pairings;
  };
  const Case cases[] = {
      {"gauntlet", {{"Level2", "Flips"}, {"Level2", "Vesk"}}},
      {"round-robin", {{"Level2", "Flips"}, {"Level2", "Vesk"}, {"Flips", "Vesk"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScratchDir dir;
    std::vector<std::string> arguments = three_engines();
    arguments.insert(arguments.end(), {"--tournament", c.kind, "--games", "5", "--record",
                                       dir.file("games.ggf"), "--results", dir.file("r.json")});
    const EngineRun run = run_match(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::map<long, GameRecord> games = checked_records(dir.file("games.ggf"));
    // Per pairing: 5 games (the fifth alone with its opening), in pairs by number.
    ASSERT_EQ(games.size(), 5 * c.pairings.size());
    std::map<std::pair<std::string, std::string>, std::vector<const GameRecord*>> by_pairing;
    for (const auto& [number, game] : games) {
      const bool first_is_black = std::count_if(c.pairings.begin(), c.pairings.end(), [&](auto& p) {
        return p.first == game.black_name && p.second == game.white_name;
      });
      const auto pairing = first_is_black ? std::pair(game.black_name, game.white_name)
                                          : std::pair(game.white_name, game.black_name);
      // The first engine of a pairing is Black in its odd games.
      EXPECT_EQ(first_is_black, by_pairing[pairing].size() % 2 == 0) << number;
      by_pairing[pairing].push_back(&game);
    }
    ASSERT_EQ(by_pairing.size(), c.pairings.size());
    for (const auto& [pairing, list] : by_pairing) {
      ASSERT_EQ(list.size(), 5u);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const auto opening = [](const GameRecord* g) {
          return MoveList(g->moves.begin(), g->moves.begin() + 8);
        };
        EXPECT_EQ(opening(list[k]), opening(by_pairing.begin()->second[k]));
      }
    }
    // The summary, the results file and the records tell the same.
    const std::map<std::string, std::string> text = summary_standings(run.out);
    ASSERT_EQ(text.size(), 3u) << run.out;
    const JsonValue results = read_json(dir.file("r.json"));
    EXPECT_EQ(json_standings(results), text);
    EXPECT_TRUE(results["finished"].truth);
    EXPECT_EQ(results["games"].number, static_cast<double>(games.size()));
    for (const JsonValue& pairing : results["pairings"].items) {
      long pairs = 0;
      for (const JsonValue& count : pairing["pairs"].items)
        pairs += static_cast<long>(count.number);
      EXPECT_EQ(pairs, 2);
      EXPECT_EQ(pairing["games"].number, 5);
    }
  }
}

// Shards of a round robin, one of them resumed after a run that played part of it, merge into
// the summary of the whole run.
TEST(TournamentTest, ShardsAndResumedRunsMergeIntoTheWholeTournament) {
  ScratchDir dir;
  std::vector<std::string> tournament = three_engines();
  tournament.insert(tournament.end(), {"--games", "6", "--seed", "3"});
  std::vector<std::string> whole = tournament;
  whole.insert(whole.end(),
               {"--record", dir.file("whole.ggf"), "--results", dir.file("whole.json")});
  const EngineRun played = run_match(whole);
  ASSERT_EQ(played.exit_status, 0) << played.err;

  std::vector<std::string> shards;
  for (const char* shard : {"0/2", "1/2"}) {
    shards.push_back(dir.file(std::string("shard-") + shard[0] + ".ggf"));
    std::vector<std::string> arguments = tournament;
    arguments.insert(arguments.end(),
                     {"--shard", shard, "--concurrency", "2", "--record", shards.back()});
    if (shard[0] == '1') {
      // Half of the shard first (fewer games per pairing), then the rest by --resume.
      std::vector<std::string> part = arguments;
      *(std::find(part.begin(), part.end(), "--games") + 1) = "2";
      ASSERT_EQ(run_match(part).exit_status, 0);
      arguments.push_back("--resume");
    }
    const EngineRun run = run_match(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  const EngineRun merged =
      run_match({"--merge", shards[0], shards[1], "--results", dir.file("merged.json")});
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  EXPECT_NE(merged.out.find("merged: 18 games from 2 files, of 18 planned\n"), std::string::npos)
      << merged.out;
  // 6 games per pairing in 9 pairs: shard 1/2 plays 4 of them.
  const EngineRun half = run_match({"--merge", shards[0]});
  EXPECT_EQ(lines_starting(half.out, "missing: "),
            std::vector<std::string>{"missing: 8 games in 4 pairs: shard 1/2 (all its 8 games)"})
      << half.out;
  // A resume names what differs: the games planned, or an engine by its number. The shard played
  // two games at a time, so its first line may be either game of the first pair.
  std::vector<std::string> fewer = tournament;
  *(std::find(fewer.begin(), fewer.end(), "--games") + 1) = "4";
  std::vector<std::string> renamed = three_engines("name=Level2b");
  renamed.insert(renamed.end(), {"--games", "6", "--seed", "3"});
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {fewer, " was played for --games 6, more than --games 4 of this run"},
      {renamed, " belongs to another match: its engine 1 is 'name=Level2 cmd="},
  };
  for (const auto& [arguments, message] : refusals) {
    std::vector<std::string> argv = arguments;
    argv.insert(argv.end(), {"--shard", "0/2", "--record", shards[0], "--resume"});
    const EngineRun refused = run_match(argv);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err.rfind("vesk-match: " + shards[0] + ": game ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
  }
  EXPECT_EQ(summary_standings(merged.out), summary_standings(played.out));
  EXPECT_EQ(json_standings(read_json(dir.file("merged.json"))),
            json_standings(read_json(dir.file("whole.json"))));
  const std::map<long, GameRecord> all = checked_records(dir.file("whole.ggf"));
  std::map<long, GameRecord> parts = checked_records(shards[0]);
  parts.merge(checked_records(shards[1]));
  ASSERT_EQ(parts.size(), all.size());
  for (const auto& [number, game] : all) EXPECT_EQ(parts.at(number).moves, game.moves) << number;
}

// The results file is replaced whole after every game: whenever it is read, it is one JSON value.
TEST(TournamentTest, ResultsFileIsAlwaysWholeWhileGamesEnd) {
  ScratchDir dir;
  const std::string results = dir.file("results.json");
  const std::string flips = std::string("cmd=") + MOST_FLIPS_ENGINE;
  const std::vector<std::string> argv = {VESK_MATCH, "--engine", "name=a",    flips,    "--engine",
                                         "name=b",   flips,      "--engine",  "name=c", flips,
                                         "--games",  "40",       "--results", results};
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int reads = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const std::string text = read_file(results);
    JsonValue value;
    if (!text.empty()) {
      ASSERT_TRUE(JsonReader::read(text, &value)) << text;
      ++reads;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(reads, 0);
  const JsonValue value = read_json(results);
  EXPECT_EQ(value["games"].number, 120);
  // Nothing is left beside it.
  EXPECT_EQ(std::system(("test \"$(ls '" + dir.path() + "')\" = results.json").c_str()), 0);
}

// An engine's own clock (tc=) holds for it alone: the others play on the run's --tc, or on theirs.
// Only the slow engine on the short clock loses on time; the records, the key, the summary and
// the results file tell each engine's clock and losses apart.
TEST(TournamentTest, EachEngineKeepsItsOwnClock) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string results = dir.file("results.json");
  const std::string flips = std::string("cmd=") + MOST_FLIPS_ENGINE;
  const EngineRun run =
      run_match({"--engine", "name=Slow", flips,  "arg=sleep", "arg=100",  "tc=0.3+0.02",
                 "--engine", "name=Run",  flips,  "--engine",  "name=Own", flips,
                 "tc=60",    "--tc",      "30",   "--games",   "2",        "--openings",
                 "none",     "--record",  record, "--results", results});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("time losses: Slow 4, Run 0, Own 0\n"), std::string::npos) << run.out;
  const std::map<std::string, std::string> clocks = {
      {"Slow", "0.3+0.02"}, {"Run", "30+0"}, {"Own", "60+0"}};
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 6u);
  for (const auto& [number, game] : games) {
    SCOPED_TRACE(number);
    EXPECT_EQ(time_control_text(game.time_controls[0]), clocks.at(game.black_name));
    EXPECT_EQ(time_control_text(game.time_controls[1]), clocks.at(game.white_name));
    const bool slow_played = game.black_name == "Slow" || game.white_name == "Slow";
    EXPECT_EQ(game.time_loss, slow_played);
    const int slow_side = game.black_name == "Slow" ? 0 : game.white_name == "Slow" ? 1 : -1;
    EXPECT_EQ(game.forfeit_side, slow_side);
    EXPECT_NE(game.match_key.find("| clock 1 0.3+0.02, 2 30+0, 3 60+0"), std::string::npos)
        << game.match_key;
  }
  const JsonValue value = read_json(results);
  const double losses[] = {4, 0, 0};
  for (std::size_t engine = 0; engine < 3; ++engine) {
    SCOPED_TRACE(engine);
    const JsonValue& time = value["engines"].items[engine]["time"];
    EXPECT_EQ(time["losses_on_time"].number, losses[engine]);
    EXPECT_EQ(time["clock_games"].number, 4);
  }
}

// The first engine loses every game (it forfeits them all) and another wins all of its (level 5,
// which wins every game of these openings against level 1 and the most-flips player): the two
// that took points from each other keep their finite difference, around their mean or around one
// of them given with --anchor, and the others get one-sided bounds. An anchor outside them cannot
// be at 0, and the summary says so.
TEST(TournamentTest, EnginesThatWinOrLoseEverythingLeaveTheOthersTheirDifference) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string results = dir.file("results.json");
  const EngineRun run = run_match({"--engine",
                                   "name=Broken",
                                   std::string("cmd=") + FAKE_ENGINE,
                                   "arg=illegal",
                                   "--engine",
                                   "name=L5",
                                   kLevel1,
                                   "arg=--level",
                                   "arg=5",
                                   "--engine",
                                   "name=L1",
                                   kLevel1,
                                   "arg=--level",
                                   "arg=1",
                                   "--engine",
                                   "name=Flips",
                                   std::string("cmd=") + MOST_FLIPS_ENGINE,
                                   "--games",
                                   "10",
                                   "--max-forfeits",
                                   "0",
                                   "--record",
                                   record,
                                   "--results",
                                   results});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string pool = "the mean of the 2 engines that took points from one another at 0";
  EXPECT_EQ(lines_starting(run.out, "standings: "),
            std::vector<std::string>{
                "standings: Elo with its 95% interval, fitted on all 60 games, " + pool});
  const auto elo = [](const std::map<std::string, std::string>& standings, const char* name) {
    return standings.at(name).substr(0, standings.at(name).find('|'));
  };
  std::map<std::string, std::string> standings = summary_standings(run.out);
  ASSERT_EQ(standings.size(), 4u) << run.out;
  EXPECT_EQ(elo(standings, "Broken").rfind("below -", 0), 0u) << run.out;
  EXPECT_EQ(elo(standings, "L5").rfind("above +", 0), 0u) << run.out;
  // L1 and Flips took points from each other: finite, either side of their mean.
  double l1 = 0, l1_low = 0, l1_high = 0, flips = 0;
  ASSERT_EQ(std::sscanf(elo(standings, "L1").c_str(), "%lf [%lf, %lf]", &l1, &l1_low, &l1_high), 3)
      << run.out;
  ASSERT_EQ(std::sscanf(elo(standings, "Flips").c_str(), "%lf", &flips), 1);
  EXPECT_GT(l1, 0);
  EXPECT_LT(l1_low, l1);
  EXPECT_GT(l1_high, l1);
  EXPECT_NEAR(flips, -l1, 0.1);
  EXPECT_EQ(standings, json_standings(read_json(results)));
  const JsonValue origin = read_json(results)["ratings_origin"];
  EXPECT_EQ(origin["anchor"].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(origin["pool"].number, 2);
  EXPECT_EQ(origin["text"].text, pool);

  struct Case {
    const char* anchor;
    std::string origin;
  };
  const Case cases[] = {
      {"L1", "L1 at 0"},
      {"Broken", pool + " (Broken, outside them, cannot be)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    const EngineRun merged = run_match({"--merge", record, "--anchor", c.anchor});
    ASSERT_EQ(merged.exit_status, 0) << merged.err;
    EXPECT_EQ(lines_starting(merged.out, "standings: "),
              std::vector<std::string>{
                  "standings: Elo with its 95% interval, fitted on all 60 games, " + c.origin});
    standings = summary_standings(merged.out);
    if (std::string(c.anchor) == "L1") {
      EXPECT_EQ(elo(standings, "L1"), "+0.0");
      double anchored = 0;
      ASSERT_EQ(std::sscanf(elo(standings, "Flips").c_str(), "%lf", &anchored), 1);
      EXPECT_NEAR(anchored, flips - l1, 0.2);
    } else {
      EXPECT_EQ(standings, summary_standings(run.out));
    }
  }
  // An anchor must name an engine of the tournament.
  const EngineRun unknown = run_match({"--merge", record, "--anchor", "L9"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.err,
            "vesk-match: --anchor L9 names no engine of these records' tournament\n(vesk-match "
            "--help lists the options)\n");
}

}  // namespace
