// The report page of a real three-engine tournament, loaded in headless Chromium: it runs without
// an error, shows the standings the summary prints, and its viewer, at the last move of a game,
// shows the discs that the game's record gives. Skipped when Chromium is not installed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <sstream>

#include "engine_run.h"
#include "record.h"
#include "rules.h"

namespace {

// Where the screenshot of the page goes: the build's tests/ folder, whatever folder the test runs
// in, so that no run leaves it in the source tree.
constexpr const char* kScreenshot = VESK_TEST_OUTPUT_DIR "/report-page.png";

// The path of the first of `names` on the PATH, or empty.
std::string find_program(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const EngineRun found = run_program({"/bin/sh", "-c", std::string("command -v ") + name}, "");
    if (found.exit_status == 0) return found.out.substr(0, found.out.find('\n'));
  }
  return "";
}

// Chromium headless as root, without the background traffic a closed network refuses, with a
// profile of its own; ended after a minute whatever happens.
std::vector<std::string> chromium_command(const std::string& chromium, const std::string& profile) {
  return {find_program({"timeout"}),
          "60",
          chromium,
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-quic",
          "--user-data-dir=" + profile};
}

// The text of every cell of the standings table's rows, by engine name:
// "ELO|GAMES|SCORE|WINS|DRAWS|LOSSES".
std::map<std::string, std::string> page_standings(const std::string& dom) {
  const std::size_t start = dom.find("<table id=\"standings\">");
  const std::string table = dom.substr(start, dom.find("</table>", start) - start);
  std::map<std::string, std::string> standings;
  for (std::size_t row = table.find("<tr data-engine="); row != std::string::npos;
       row = table.find("<tr data-engine=", row + 1)) {
    const std::size_t end = table.find("</tr>", row);
    std::vector<std::string> cells;
    for (std::size_t cell = table.find("<td", row); cell < end;
         cell = table.find("<td", cell + 1)) {
      const std::size_t text = table.find('>', cell) + 1;
      cells.push_back(table.substr(text, table.find("</td>", text) - text));
    }
    if (cells.size() < 8) continue;
    standings[cells[1]] = cells[2] + "|" + cells[3] + "|" + cells[4] + "|" + cells[5] + "|" +
                          cells[6] + "|" + cells[7];
  }
  return standings;
}

TEST(ReportPageTest, ChromiumShowsTheStandingsAndTheRecordedGames) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string page = dir.file("report.html");
  const std::string record = dir.file("games.ggf");
  const EngineRun run = run_program({VESK_MATCH,
                                     "--engine",
                                     "name=Level2",
                                     std::string("cmd=") + VESK_BINARY,
                                     "arg=--level",
                                     "arg=2",
                                     "--engine",
                                     "name=Flips",
                                     std::string("cmd=") + MOST_FLIPS_ENGINE,
                                     "--engine",
                                     "name=Level1",
                                     std::string("cmd=") + VESK_BINARY,
                                     "arg=--level",
                                     "arg=1",
                                     "--games",
                                     "4",
                                     "--record",
                                     record,
                                     "--report",
                                     page},
                                    "");
  ASSERT_EQ(run.exit_status, 0) << run.err;

  // The last game of the run, replayed on the rules core.
  std::istringstream lines(read_file(record));
  GameRecord game;
  for (std::string line, error; std::getline(lines, line);) {
    GameRecord read;
    ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
    if (read.number > game.number) game = read;
  }
  Othello position = kStartPosition;
  for (const int move : game.moves) play(&position, move);

  std::vector<std::string> dump = chromium_command(chromium, dir.file("profile"));
  dump.insert(dump.end(), {"--dump-dom", "file://" + page + "#game=" + std::to_string(game.number) +
                                             "&ply=last"});
  const EngineRun loaded = run_program(dump, "");
  ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  const std::string& dom = loaded.out;
  EXPECT_NE(dom.find("data-ready=\"yes\""), std::string::npos)
      << "the page's script did not finish";
  EXPECT_NE(dom.find("<pre class=\"errors\" id=\"errors\" hidden=\"\"></pre>"), std::string::npos)
      << dom.substr(dom.find("id=\"errors\""), 400);
  const std::map<std::string, std::string> standings = page_standings(dom);
  EXPECT_EQ(standings.size(), 3u);
  for (const char* name : {"Level2", "Flips", "Level1"})
    EXPECT_EQ(standings.count(name), 1u) << name;
  EXPECT_EQ(standings, summary_standings(run.out)) << run.out;
  const std::string discs = "id=\"disc-count\" data-black=\"" +
                            std::to_string(std::popcount(position.black)) + "\" data-white=\"" +
                            std::to_string(std::popcount(position.white)) + "\"";
  EXPECT_NE(dom.find(discs), std::string::npos) << dom.substr(dom.find("id=\"disc-count\""), 200);

  std::vector<std::string> shot = chromium_command(chromium, dir.file("profile"));
  const std::string screenshot = kScreenshot;
  shot.insert(shot.end(),
              {"--window-size=1280,2000", "--screenshot=" + screenshot, "file://" + page});
  EXPECT_EQ(run_program(shot, "").exit_status, 0);
  std::printf("the page's screenshot: %s\n", screenshot.c_str());
}

}  // namespace
