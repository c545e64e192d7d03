// A headless Chromium driven over its DevTools pipe, for tests of pages that change by
// themselves (the live report page reloads itself): the test opens pages in tabs and reads them
// with JavaScript expressions while they run. Chromium reads the commands on descriptor 3 and
// writes the answers and events on descriptor 4, each a JSON text ended by a NUL byte.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "json_reader.h"

// The flags every headless Chromium of the tests runs with: no sandbox, GPU, first-run page or
// network chatter, and a profile of its own in `profile`.
std::vector<std::string> headless_chromium_flags(const std::string& profile);

class Browser {
 public:
  // Starts `chromium` headless with a profile of its own in `profile`; running() tells whether it
  // answered.
  Browser(const std::string& chromium, const std::string& profile);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool running() const { return running_; }

  // Opens `url` in a new tab; returns the tab's session for evaluate(), or empty.
  std::string open(const std::string& url);

  // The value of a JavaScript expression in the tab's page as text (a string as it is, other
  // values as JSON numbers or true/false), or empty when it has none, for instance while the page
  // reloads.
  std::string evaluate(const std::string& session, const std::string& expression);

  // Evaluates `expression` until it gives `wanted` or `most` has passed; the last value it gave.
  std::string wait_for(const std::string& session, const std::string& expression,
                       const std::string& wanted, std::chrono::seconds most);

 private:
  // Sends a command and waits for its answer, skipping events; false when none came.
  bool call(const std::string& method, const std::string& params, const std::string& session,
            JsonValue* result);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  long next_id_ = 1;
  std::string buffer_;
  bool running_ = false;
};

// A text as a JSON string, quotes included.
std::string json_string(const std::string& text);
