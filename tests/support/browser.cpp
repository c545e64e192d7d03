/*
 * Runs a headless Chromium as a child process and drives it over two pipes with JSON messages,
 * each ended by a zero byte. The constructor forks, wires the pipes and tests the link with one
 * command; open() then gives a session id, which evaluate() and wait_for() need to address that
 * page. They all go through call(), which sends one command and blocks until the answer with the
 * same id arrives. Bytes read past that answer stay in buffer_ for the next call.
 */
#include "browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Fixed by Chromium: with --remote-debugging-pipe it reads commands from descriptor 3 and writes
// answers to 4.
constexpr int kCommandDescriptor = 3;
constexpr int kAnswerDescriptor = 4;
// Descriptors are moved above these before they take their places.
constexpr int kFreeDescriptors = 10;
// The longest wait for an answer: a loaded machine may be slow, a lost browser is not waited for.
constexpr std::chrono::seconds kAnswerWait{60};
// The browser is ended after this long whatever happens, should the test itself be lost.
constexpr const char* kLongestRun = "600";
constexpr std::chrono::seconds kCloseWait{10};
constexpr std::chrono::milliseconds kPoll{100};
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<std::string> headless_chromium_flags(const std::string& profile) {
  return {"--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-quic",
          "--user-data-dir=" + profile};
}

// Reports no error itself: running_ becomes true only when the fork succeeded and the browser
// answered a first command.
Browser::Browser(const std::string& chromium, const std::string& profile) {
  // A browser that dies mid-command must fail the test, not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  int commands[2], answers[2];
  if (pipe2(commands, O_CLOEXEC) != 0) return;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(commands[0]);
    close(commands[1]);
    return;
  }
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Moved up first, so that dup2 onto 3 and 4 always makes new descriptors, which do not close
    // on exec.
    const int command_end = fcntl(commands[0], F_DUPFD_CLOEXEC, kFreeDescriptors);
    const int answer_end = fcntl(answers[1], F_DUPFD_CLOEXEC, kFreeDescriptors);
    if (command_end < 0 || answer_end < 0 || dup2(command_end, kCommandDescriptor) < 0 ||
        dup2(answer_end, kAnswerDescriptor) < 0) {
      _exit(127);
    }
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0) _exit(127);
    // pid_ is therefore the process id of `timeout`, and the destructor's signal and waits act on
    // that process.
    std::vector<std::string> argv = {"timeout", kLongestRun, chromium};
    for (std::string& flag : headless_chromium_flags(profile)) argv.push_back(std::move(flag));
    argv.push_back("--remote-debugging-pipe");
    argv.push_back("about:blank");
    // These pointers reach into the strings of argv, so argv must not change from here to execvp,
    // which needs the closing null.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent gives up the child's ends. If it kept answers[1] open, a dead browser would never
  // show as end of file, and call() would wait out its full deadline.
  close(commands[0]);
  close(answers[1]);
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  JsonValue version;
  running_ = pid_ > 0 && call("Browser.getVersion", "{}", "", &version);
}

Browser::~Browser() {
  JsonValue closed;
  if (running_) call("Browser.close", "{}", "", &closed);
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  // waitpid gives 0 while the child runs; its id once reaped, or -1 on an error, ends the loop.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // `timeout` passes the signal on to the browser.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

// `params` goes in unescaped, so it must already be JSON text. An empty `session` addresses the
// browser itself. False means a failed write, a closed pipe, an error answer or no answer in time,
// and `result` is then left untouched.
bool Browser::call(const std::string& method, const std::string& params, const std::string& session,
                   JsonValue* result) {
  const long id = next_id_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + json_string(method) +
                        ",\"params\":" + params +
                        (session.empty() ? "" : ",\"sessionId\":" + json_string(session)) + "}";
  message.push_back('\0');
  // A pipe may accept only part of a long message, so the rest is sent in further rounds.
  for (std::size_t sent = 0; sent < message.size();) {
    const ssize_t written = write(to_browser_, message.data() + sent, message.size() - sent);
    if (written <= 0) return false;
    sent += static_cast<std::size_t>(written);
  }
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (true) {
    // One read can bring several messages or a piece of one. From "A\0B\0C" this takes A and B,
    // while C waits for its zero byte.
    for (std::size_t end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0')) {
      const std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      JsonValue answer;
      // Events, and answers to commands given up on, are not this command's answer.
      if (!JsonReader::read(text, &answer) || answer.kind != JsonValue::Kind::kObject ||
          answer.members.count("id") == 0 || answer["id"].number != static_cast<double>(id)) {
        continue;
      }
      if (answer.members.count("result") == 0) return false;
      *result = answer["result"];
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{from_browser_, POLLIN, 0};
    // A timeout or an interrupting signal leads back to the deadline check; unrelated events do
    // not extend the deadline.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[kChunkBytes];
    const ssize_t got = read(from_browser_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string Browser::open(const std::string& url) {
  JsonValue target, attached;
  // With "flatten" the page's messages share this pipe and carry a top-level sessionId, the form
  // call() sends.
  if (!call("Target.createTarget", "{\"url\":" + json_string(url) + "}", "", &target) ||
      target.members.count("targetId") == 0 ||
      !call("Target.attachToTarget",
            "{\"targetId\":" + json_string(target["targetId"].text) + ",\"flatten\":true}", "",
            &attached) ||
      attached.members.count("sessionId") == 0) {
    return "";
  }
  return attached["sessionId"].text;
}

// An empty string can mean a failed call, an exception in the page, an empty string value, or a
// value that is no string, number or boolean.
std::string Browser::evaluate(const std::string& session, const std::string& expression) {
  JsonValue answer;
  if (!call("Runtime.evaluate",
            "{\"expression\":" + json_string(expression) + ",\"returnByValue\":true}", session,
            &answer) ||
      answer.members.count("exceptionDetails") > 0 || answer.members.count("result") == 0) {
    return "";
  }
  const JsonValue& result = answer["result"];
  if (result.members.count("value") == 0) return "";
  const JsonValue& value = result["value"];
  switch (value.kind) {
    case JsonValue::Kind::kString:
      return value.text;
    case JsonValue::Kind::kNumber: {
      char text[32];
      // Six significant digits are kept: 3 gives "3", but 1234567 gives "1.23457e+06".
      std::snprintf(text, sizeof text, "%g", value.number);
      return text;
    }
    case JsonValue::Kind::kBool:
      return value.truth ? "true" : "false";
    default:
      return "";
  }
}

// Compares text, so a boolean is awaited as "true". The expression runs at least once, even when
// `most` is zero, and the last value is returned so that a caller can show what it got instead.
std::string Browser::wait_for(const std::string& session, const std::string& expression,
                              const std::string& wanted, std::chrono::seconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  std::string last = evaluate(session, expression);
  while (last != wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    last = evaluate(session, expression);
  }
  return last;
}
