// The command line of every program, read from one table of its options: the help, the parser,
// the messages and the exit statuses all come from here. One convention for every program:
// --help prints the help on standard output and exits 0; a mistake on the command line names the
// word at fault on standard error and exits 2; a failure at run time exits 1 with its reason.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace io {

constexpr int kExitFailure = 1;  // the program failed at run time
constexpr int kExitUsage = 2;    // the command line holds a mistake
constexpr int kRun = -1;         // the command line was read: run

struct Option {
  std::string name;      // "--level"
  std::string argument;  // as the help shows it ("N"); empty for a flag
  std::string help;      // its lines after the first each after a line feed
  // Reads the option's value (empty for a flag); false with a message naming the option.
  std::function<bool(const std::string& value, std::string* error)> read;
};

// A word of the command line that is no option, as the help shows it.
struct Operand {
  std::string name;  // "DEPTH", "[MOVES]"
  std::string help;
};

struct Program {
  std::string name;  // "vesk-perft"
  std::vector<Operand> operands;
  std::size_t least_operands = 0;  // the words given besides the options, at least and at most
  std::size_t most_operands = 0;
  std::vector<Option> options;  // --help is every program's and is not listed here
};

// The help row of an option or an operand: its head, then its help in a column `column` wide
// from the indent, each further line of the help under the first.
std::string help_row(const std::string& head, const std::string& help, std::size_t column);

void print_help(std::FILE* out, const Program& program);

// Every option the program takes, --help included, as the help lists them.
std::vector<std::string> option_names(const Program& program);

// Reads the command line by the program's table into its options and `operands`. Returns kRun,
// or the status to exit with: 0 once the help is shown, kExitUsage once a mistake is named.
int read_command_line(const Program& program, int argc, char** argv,
                      std::vector<std::string>* operands);

// Names a mistake on the command line that only the program can see (an operand it refuses, two
// options that do not go together) and returns kExitUsage.
int usage_error(const std::string& program, const std::string& message);

// Names a failure at run time and returns kExitFailure.
int run_failure(const std::string& program, const std::string& message);

}  // namespace io
