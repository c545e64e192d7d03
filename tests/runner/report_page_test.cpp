// The report page of a real three-engine tournament, loaded in headless Chromium: it runs without
// an error, shows the standings the summary prints, and its viewer, at the last move of a game,
// shows the discs that the game's record gives. The page of a run still going, opened from the
// disk, reloads itself as the run goes and stops once it has ended. Skipped when Chromium is not
// installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "browser.h"
#include "engine_run.h"
#include "json_reader.h"
#include "record.h"
#include "rules.h"
#include "run_results.h"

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
  std::vector<std::string> command = {find_program({"timeout"}), "60", chromium};
  for (std::string& flag : headless_chromium_flags(profile)) command.push_back(std::move(flag));
  return command;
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

// A game from a FEN opening: the viewer starts from its position, not the start position.
TEST(ReportPageTest, ChromiumReplaysAGameFromItsOpeningPosition) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string page = dir.file("report.html");
  const std::string record = dir.file("games.ggf");
  write_file(dir.file("openings.txt"), "1o1x4/2o5/1x1oo3/2xoo3/3xo3/8/8/8 x\n");
  const std::string ugi = std::string("ugi:") + VESK_BINARY + " --ugi --level 1";
  const EngineRun run =
      run_program({VESK_MATCH, "--black", ugi, "--white", ugi, "--openings",
                   dir.file("openings.txt"), "--games", "2", "--record", record, "--report", page},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream lines(read_file(record));
  std::string line, error;
  ASSERT_TRUE(std::getline(lines, line));
  GameRecord game;
  ASSERT_TRUE(parse_ggf(line, &game, &error)) << error;
  Othello position = game.start;
  for (const int move : game.moves) play(&position, move);
  for (const auto& [ply, at] :
       {std::pair<std::string, Othello>{"0", game.start}, {"last", position}}) {
    SCOPED_TRACE(ply);
    std::vector<std::string> dump = chromium_command(chromium, dir.file("profile"));
    dump.insert(dump.end(), {"--dump-dom", "file://" + page + "#game=1&ply=" + ply});
    const EngineRun loaded = run_program(dump, "");
    ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
    const std::string& dom = loaded.out;
    const std::string discs = "id=\"disc-count\" data-black=\"" +
                              std::to_string(std::popcount(at.black)) + "\" data-white=\"" +
                              std::to_string(std::popcount(at.white)) + "\"";
    EXPECT_NE(dom.find(discs), std::string::npos) << dom.substr(dom.find("id=\"disc-count\""), 200);
  }
}

// Two engines that speak NBoard give an evaluation with each move: the record keeps it, reads it
// back, and the viewer draws each engine's over the game, a point for every move it was asked for.
TEST(ReportPageTest, ChromiumDrawsBothEnginesEvaluationsOverAGame) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string page = dir.file("report.html");
  const std::string record = dir.file("games.ggf");
  const auto nboard = [](const char* name, const char* level) {
    return std::vector<std::string>{"--engine",
                                    std::string("name=") + name,
                                    std::string("cmd=") + VESK_BINARY,
                                    "arg=--nboard",
                                    "arg=--level",
                                    std::string("arg=") + level,
                                    "proto=nboard"};
  };
  std::vector<std::string> argv = {VESK_MATCH, "--games",  "2", "--record",
                                   record,     "--report", page};
  for (const auto& engine : {nboard("Deep", "3"), nboard("Shallow", "1")}) {
    argv.insert(argv.end(), engine.begin(), engine.end());
  }
  const EngineRun run = run_program(argv, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 2u);
  const GameRecord& game = games.at(1);
  // Every move an engine chose carries its evaluation; the opening's moves carry none.
  std::size_t evals[2] = {0, 0};
  for (std::size_t k = 0; k < game.moves.size(); ++k) {
    SCOPED_TRACE(k);
    const bool asked = game.move_ms[k] != kNoMoveTime;
    ASSERT_LT(k, game.move_evals.size());
    EXPECT_EQ(game.move_evals[k].has_value(), asked);
    if (asked) ++evals[k % 2];
  }
  ASSERT_GT(evals[0], 0u);
  ASSERT_GT(evals[1], 0u);

  std::vector<std::string> dump = chromium_command(chromium, dir.file("profile"));
  dump.insert(dump.end(), {"--dump-dom", "file://" + page + "#game=1&ply=20"});
  const EngineRun loaded = run_program(dump, "");
  ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  const std::string& dom = loaded.out;
  EXPECT_NE(dom.find("data-ready=\"yes\""), std::string::npos);
  EXPECT_NE(dom.find("<pre class=\"errors\" id=\"errors\" hidden=\"\"></pre>"), std::string::npos)
      << dom.substr(dom.find("id=\"errors\""), 400);
  EXPECT_NE(dom.find("<div class=\"eval-chart\" id=\"eval-chart\">"), std::string::npos)
      << "the chart is hidden";
  for (int side = 0; side < 2; ++side) {
    const std::string mark = "data-side=\"" + std::to_string(side) + "\"";
    const std::size_t at = dom.find(mark);
    ASSERT_NE(at, std::string::npos) << mark;
    const std::size_t start = dom.rfind("points=\"", at) + 8;
    const std::string points = dom.substr(start, dom.find('"', start) - start);
    EXPECT_EQ(static_cast<std::size_t>(std::count(points.begin(), points.end(), ',')), evals[side])
        << points;
  }
  EXPECT_NE(dom.find("id=\"eval-marker\""), std::string::npos);

  std::vector<std::string> shot = chromium_command(chromium, dir.file("profile"));
  const std::string screenshot = VESK_TEST_OUTPUT_DIR "/report-page-evaluations.png";
  shot.insert(shot.end(), {"--window-size=1280,2600", "--screenshot=" + screenshot,
                           "file://" + page + "#game=1&ply=20"});
  EXPECT_EQ(run_program(shot, "").exit_status, 0);
  std::printf("the page's screenshot with the evaluations: %s\n", screenshot.c_str());
}

// The data a page holds, read from its file; null when it holds none (not written yet).
JsonValue page_data(const std::string& path) {
  const std::string page = read_file(path);
  const std::string open = "<script id=\"data\" type=\"application/json\">";
  const std::size_t start = page.find(open);
  JsonValue data;
  if (start == std::string::npos) return data;
  const std::size_t from = start + open.size();
  if (!JsonReader::read(page.substr(from, page.find("</script>", from) - from), &data)) {
    return JsonValue();
  }
  return data;
}

// Waits until the page in `path` counts `games` and says whether its run has `finished`.
bool wait_for_page(const std::string& path, long games, bool finished) {
  constexpr auto kMost = std::chrono::seconds(60);
  const auto deadline = std::chrono::steady_clock::now() + kMost;
  while (std::chrono::steady_clock::now() < deadline) {
    const JsonValue data = page_data(path);
    if (data.kind == JsonValue::Kind::kObject && data["results"]["games"].number == games &&
        data["results"]["finished"].truth == finished) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A page open in a browser's tab.
struct Tab {
  Browser* browser;
  std::string session;
  std::string evaluate(const std::string& expression) const {
    return browser->evaluate(session, expression);
  }
  std::string wait_for(const std::string& expression, const std::string& wanted,
                       std::chrono::seconds most) const {
    return browser->wait_for(session, expression, wanted, most);
  }
};

// A real run held at points its engines are given (after 2 games, then after 4; the engines wait
// there for as long as the test needs), its page copied
// at each to the file a browser shows, as a reader's disk would have it: the page reloads itself
// and shows each new count, keeps a game the reader chose and follows the newest one otherwise,
// and once the run has finished it stops reloading, whatever the file then holds.
TEST(ReportPageTest, APageWrittenMidRunReloadsItselfUntilTheRunEnds) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string run_page = dir.file("run.html");
  const std::string shown = dir.file("shown.html");
  const std::string hold_a = dir.file("hold-a");
  const std::string hold_b = dir.file("hold-b");
  write_file(hold_a, "");
  write_file(hold_b, "");
  const pid_t run =
      start_program({VESK_MATCH, "--engine", "name=A", std::string("cmd=") + MOST_FLIPS_ENGINE,
                     "arg=hold", "arg=2", "arg=" + hold_a, "--engine", "name=B",
                     std::string("cmd=") + MOST_FLIPS_ENGINE, "arg=hold", "arg=4", "arg=" + hold_b,
                     "--games", "8", "--timeout", "3600", "--report", run_page});
  const auto end_run = [run] {
    int status = 0;
    waitpid(run, &status, 0);
    return status;
  };
  if (!wait_for_page(run_page, 2, false)) {
    kill(run, SIGKILL);
    end_run();
    FAIL() << "the run's page never showed its first 2 games";
  }
  write_file(shown, read_file(run_page));

  // A browser for each tab: a browser shows one tab, and a hidden one waits to reload.
  Browser pinned_browser(chromium, dir.file("pinned-profile"));
  Browser following_browser(chromium, dir.file("following-profile"));
  ASSERT_TRUE(pinned_browser.running());
  ASSERT_TRUE(following_browser.running());
  const std::string url = "file://" + shown;
  const Tab pinned{&pinned_browser, pinned_browser.open(url + "#game=1&ply=5")};
  const Tab following{&following_browser, following_browser.open(url)};
  ASSERT_FALSE(pinned.session.empty());
  ASSERT_FALSE(following.session.empty());
  const auto shows = [](const std::string& count, const char* state) {
    return "document.body.dataset.ready === 'yes' && document.getElementById('progress-line')"
           ".textContent.startsWith('" +
           count + " games') && document.getElementById('status').textContent.startsWith('" +
           state + "')";
  };
  const std::string loads = "document.body.dataset.loads";
  const std::string head = "document.getElementById('viewer-head').textContent.slice(0, 7)";
  constexpr auto kMost = std::chrono::seconds(60);
  for (const Tab& tab : {pinned, following}) {
    EXPECT_EQ(tab.wait_for(shows("2 of 8", "In progress"), "true", kMost), "true");
  }
  EXPECT_EQ(following.evaluate(head), "Game 2:");

  std::remove(hold_a.c_str());
  ASSERT_TRUE(wait_for_page(run_page, 4, false));
  const std::string live_page = read_file(run_page);
  write_file(shown, live_page);
  for (const Tab& tab : {pinned, following}) {
    EXPECT_EQ(tab.wait_for(shows("4 of 8", "In progress"), "true", kMost), "true");
    EXPECT_GE(std::atoi(tab.evaluate(loads).c_str()), 2);
  }
  EXPECT_EQ(pinned.evaluate("location.hash"), "#game=1&ply=5");
  EXPECT_EQ(pinned.evaluate("document.getElementById('ply').textContent.slice(0, 9)"), "move 5 of");
  EXPECT_EQ(following.evaluate(head), "Game 4:");
  const double reload_seconds =
      std::atof(pinned.evaluate("document.body.dataset.reloadSeconds").c_str());
  EXPECT_GT(reload_seconds, 0);

  std::remove(hold_b.c_str());
  EXPECT_EQ(end_run(), 0);
  ASSERT_TRUE(wait_for_page(run_page, 8, true));
  write_file(shown, read_file(run_page));
  EXPECT_EQ(pinned.wait_for(shows("8 of 8", "Finished"), "true", kMost), "true");
  EXPECT_EQ(pinned.evaluate("document.body.dataset.live"), "no");
  const std::string finished_loads = pinned.evaluate(loads);

  // Were the finished page still reloading, it would show this older page within its interval.
  write_file(shown, live_page);
  std::this_thread::sleep_for(std::chrono::duration<double>(2 * reload_seconds + 1));
  EXPECT_EQ(pinned.evaluate(shows("8 of 8", "Finished")), "true");
  EXPECT_EQ(pinned.evaluate(loads), finished_loads);
}

// In a match of --black and --white the page names the engines as the terminal does, A and B,
// beside the names they gave, and shows which command each is.
TEST(ReportPageTest, AMatchPageNamesEachEngineByItsLetterAndCommand) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string page = dir.file("match.html");
  const std::string vesk = VESK_BINARY;
  ASSERT_EQ(run_program({VESK_MATCH, "--black", vesk + " --level 1", "--white", vesk + " --level 2",
                         "--games", "2", "--report", page},
                        "")
                .exit_status,
            0);
  Browser browser(chromium, dir.file("profile"));
  ASSERT_TRUE(browser.running());
  const Tab tab{&browser, browser.open("file://" + page)};
  ASSERT_FALSE(tab.session.empty());
  EXPECT_EQ(tab.wait_for("document.body.dataset.ready", "yes", std::chrono::seconds(60)), "yes");
  EXPECT_EQ(tab.evaluate("[...document.querySelectorAll('#standings tbody tr')].map((row) => "
                         "row.cells[1].textContent + ' | ' + row.cells[9].textContent).sort()"
                         ".join('\\n')"),
            "Vesk (A) | " + vesk + " --level 1\nVesk-2 (B) | " + vesk + " --level 2");
  EXPECT_EQ(tab.evaluate("document.getElementById('title').textContent"),
            "Match: Vesk (A), Vesk-2 (B)");
  EXPECT_EQ(tab.evaluate("document.querySelector('#pairings tbody tr').cells[0].textContent"),
            "Vesk (A) vs Vesk-2 (B)");
}

// The page of a run still going reloads once per gap between its games (the inverse of the
// rate), within 2 and 30 seconds: a page of a run that ends a game every 10 s reloads every
// 10 s. The page is a real run's, its data set to a run still going at each rate.
TEST(ReportPageTest, ALivePageReloadsOncePerGapBetweenGames) {
  const std::string chromium = find_program({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  ScratchDir dir;
  const std::string page = dir.file("run.html");
  ASSERT_EQ(run_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE,
                         "--games", "2", "--report", page},
                        "")
                .exit_status,
            0);
  const std::string text = read_file(page);
  const std::size_t progress = text.find("\"progress\":{");
  const std::size_t progress_end = text.find('}', progress) + 1;
  const std::size_t finished = text.find("\"finished\":true");
  ASSERT_NE(progress, std::string::npos);
  ASSERT_NE(finished, std::string::npos);
  struct Case {
    double games_per_second;
    double reload_seconds;
  };
  const Case cases[] = {{0.1, 10}, {0.25, 4}, {100, 2}, {0.01, 30}};
  Browser browser(chromium, dir.file("profile"));
  ASSERT_TRUE(browser.running());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.games_per_second);
    const long now_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    char data[256];
    std::snprintf(data, sizeof data,
                  "\"progress\":{\"played\":2,\"seconds\":%.17g,\"games_per_second\":%.17g,"
                  "\"seconds_left\":%.17g,\"taken\":%ld}",
                  2 / c.games_per_second, c.games_per_second, 6 / c.games_per_second, now_ms);
    std::string live = text;
    live.replace(progress, progress_end - progress, data);
    live.replace(finished, std::string("\"finished\":true").size(), "\"finished\":false");
    const std::string shown = dir.file("live-" + std::to_string(c.reload_seconds) + ".html");
    write_file(shown, live);
    const Tab tab{&browser, browser.open("file://" + shown)};
    ASSERT_FALSE(tab.session.empty());
    EXPECT_EQ(tab.wait_for("document.body.dataset.ready", "yes", std::chrono::seconds(60)), "yes");
    EXPECT_EQ(tab.evaluate("document.body.dataset.live"), "yes");
    EXPECT_EQ(std::atof(tab.evaluate("document.body.dataset.reloadSeconds").c_str()),
              c.reload_seconds);
  }
}

}  // namespace
