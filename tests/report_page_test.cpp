// The report page of a real three-engine tournament, loaded in headless Chromium: it runs without
// an error, shows the standings the summary prints, and its viewer, at the last move of a game,
// shows the discs that the game's record gives. Skipped when Chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "engine_run.h"
#include "record.h"
#include "rules.h"

namespace {

// Where the screenshot of the page goes: the test's working directory, which ctest makes the
// build's tests/ folder.
constexpr const char* kScreenshot = "report-page.png";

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

// The cells of the standings table's rows, by engine name: "ELO|GAMES|SCORE|WINS|DRAWS|LOSSES".
std::map<std::string, std::string> page_standings(const std::string& dom) {
  const std::size_t start = dom.find("<table id=\"standings\">");
  const std::string table = dom.substr(start, dom.find("</table>", start) - start);
  static const std::regex row(R"(<tr data-engine="\d+">((?:<td[^>]*>[^<]*</td>)+)</tr>)");
  static const std::regex cell(R"(<td[^>]*>([^<]*)</td>)");
  std::map<std::string, std::string> standings;
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator();
       ++r) {
    const std::string cells = (*r)[1];
    std::vector<std::string> values;
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell);
         c != std::sregex_iterator(); ++c) {
      values.push_back((*c)[1]);
    }
    if (values.size() < 8) continue;
    standings[values[1]] = values[2] + "|" + values[3] + "|" + values[4] + "|" + values[5] + "|" +
                           values[6] + "|" + values[7];
  }
  return standings;
}

std::map<std::string, std::string> summary_standings(const std::string& out) {
  static const std::regex line(
      R"(^ *\d+\. (\S+) +(\S+ \[\S+, \S+\]|unrated) +(\d+) games?, score ([\d.]+%): (\d+) wins?, (\d+) draws?, (\d+) loss(?:es)?)");
  std::map<std::string, std::string> standings;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) {
      standings[m[1]] = m[2].str() + "|" + m[3].str() + "|" + m[4].str() + "|" + m[5].str() + "|" +
                        m[6].str() + "|" + m[7].str();
    }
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
  char here[4096];
  const std::string screenshot = std::string(getcwd(here, sizeof here)) + "/" + kScreenshot;
  shot.insert(shot.end(),
              {"--window-size=1280,2000", "--screenshot=" + screenshot, "file://" + page});
  EXPECT_EQ(run_program(shot, "").exit_status, 0);
  std::printf("the page's screenshot: %s\n", screenshot.c_str());
}

}  // namespace
