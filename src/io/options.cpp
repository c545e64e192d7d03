/*
 * Parses a program's command line against its table of options and operands, and prints the help
 * from that same table, so the two agree. read_command_line walks the words once, passing each
 * option's value to that option's own reader and gathering the rest as operands, whose number is
 * checked at the end. Whatever it cannot accept goes through usage_error, whose result is returned
 * as the exit code.
 */
#include "options.h"

#include <algorithm>

#include "printable.h"
#include "standard_output.h"

namespace io {

namespace {

constexpr const char* kHelp = "--help";
constexpr const char* kHelpText = "show this and exit";
constexpr std::size_t kIndent = 2;
// The widest column of heads; a longer head gets its help after two spaces.
constexpr std::size_t kMostColumn = 24;

std::string head_of(const Option& option) {
  return option.argument.empty() ? option.name : option.name + " " + option.argument;
}

const Option* find_option(const Program& program, const std::string& name) {
  for (const Option& option : program.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// A word that is meant as an option: "--x", or "-x" where x is no digit (a negative number is
// an operand).
bool looks_like_option(const std::string& word) {
  // A lone "-" is too short to be an option and stays an operand.
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

}  // namespace

// Lays out one row with its help starting at a fixed column. With `column` 10, the head "--level
// N" of 9 characters gets 2 spaces, so its help starts after 2 + 9 + 2 = 13 characters, the same
// 13 that `under` puts before each further line of the help.
std::string help_row(const std::string& head, const std::string& help, std::size_t column) {
  const std::string indent(kIndent, ' ');
  std::string row = indent + head;
  row +=
      head.size() + 1 > column ? std::string(2, ' ') : std::string(column + 1 - head.size(), ' ');
  const std::string under(kIndent + column + 1, ' ');
  for (const char c : help) {
    row += c;
    if (c == '\n') row += under;
  }
  return row + "\n";
}

void print_help(std::FILE* out, const Program& program) {
  std::size_t column = 0;
  for (const Operand& operand : program.operands) column = std::max(column, operand.name.size());
  for (const Option& option : program.options) column = std::max(column, head_of(option).size());
  // The one added leaves two spaces after the widest head. The cap keeps a single long head from
  // pushing all the help to the right.
  column = std::min(column + 1, kMostColumn);
  std::string text = "usage: " + program.name + " [options]";
  for (const Operand& operand : program.operands) text += " " + operand.name;
  text += "\n";
  for (const Operand& operand : program.operands)
    text += help_row(operand.name, operand.help, column);
  for (const Option& option : program.options)
    text += help_row(head_of(option), option.help, column);
  text += help_row(kHelp, kHelpText, column);
  std::fputs(text.c_str(), out);
}

std::vector<std::string> option_names(const Program& program) {
  std::vector<std::string> names;
  for (const Option& option : program.options) names.push_back(option.name);
  names.push_back(kHelp);
  return names;
}

int usage_error(const std::string& program, const std::string& message) {
  // The one line that matters stays on screen: the options are a --help away.
  std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", program.c_str(), message.c_str(),
               program.c_str());
  return kExitUsage;
}

// For a failure of the run itself: unlike usage_error it does not point to --help, and its exit
// code is another constant.
int run_failure(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  return kExitFailure;
}

int read_command_line(const Program& program, int argc, char** argv,
                      std::vector<std::string>* operands) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Looked for before any option is read, so --help wins wherever it stands, even after a wrong
  // word or in the place of an option's value.
  if (std::find(words.begin(), words.end(), kHelp) != words.end()) {
    print_help(stdout, program);
    return finish_standard_output(program.name.c_str(), 0);
  }
  operands->clear();
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& word = words[k];
    // Only words in option position are tested here. A value is taken below by moving `k` on, so
    // it may itself begin with a dash.
    if (!looks_like_option(word)) {
      operands->push_back(word);
      continue;
    }
    const Option* option = find_option(program, word);
    if (option == nullptr) {
      return usage_error(program.name, "unknown option '" + printable(word) + "'");
    }
    // An option that takes no argument has its reader called with an empty value.
    std::string value;
    if (!option->argument.empty()) {
      if (k + 1 == words.size()) {
        return usage_error(program.name, word + " needs a value (" + option->argument + ")");
      }
      value = words[++k];
    }
    // Readers run in the order of the words: those before a refused word have already run, and an
    // option given twice is read twice.
    if (std::string error; !option->read(value, &error)) return usage_error(program.name, error);
  }
  // The first operand past the limit is the one named: with at most 2 allowed and 4 given, the
  // message shows the third.
  if (operands->size() > program.most_operands) {
    const std::string& extra = (*operands)[program.most_operands];
    return usage_error(
        program.name, program.most_operands == 0
                          ? "takes no arguments besides its options, not '" + printable(extra) + "'"
                          : "too many arguments, from '" + printable(extra) + "' on");
  }
  if (operands->size() < program.least_operands) {
    std::string missing;
    // Names just the operands still lacking: with 2 needed and 1 given, only the second. This
    // relies on program.operands holding at least `least_operands` entries, in the order they are
    // given.
    for (std::size_t k = operands->size(); k < program.least_operands; ++k) {
      missing += (missing.empty() ? "" : " ") + program.operands[k].name;
    }
    return usage_error(program.name, "needs " + missing);
  }
  // Reached only when every word was accepted; the other returns are exit codes for the caller to
  // end with.
  return kRun;
}

}  // namespace io
