#pragma once
// Reading a subcommand's arguments: every argument is read whole or refused by name. A refusal ends
// the subcommand; camtool::run prints it with the subcommand's usage and exits with 2, so that a
// script learns which argument it got wrong rather than only the usage.

#include <cstddef>
#include <initializer_list>
#include <string>

#include "tools/camtool.h"

namespace camtool {

// What ends a subcommand whose arguments cannot be read; thrown by the functions below.
struct ARGUMENT_REFUSAL {
  std::string text;   // what is wrong, naming the argument
  std::string usage;  // the usage to show with it; empty for the subcommand's synopsis
};

// An argument that cannot be read, as given (an option with its value: "--format gerber"), and why
// when that is known. usage replaces the subcommand's synopsis where one operation has its own.
[[noreturn]] void refuse_argument(const std::string& argument, const std::string& why = {},
                                  const std::string& usage = {});
// The same, why being the system's numbered error as the status line shows it ("Error 29: Invalid
// range").
[[noreturn]] void refuse_argument_error(const std::string& argument, int error_number, ...);
// A value an option does not take: refused as "OPTION VALUE", naming the option and what it takes,
// and saying "out of range" for a value of the right form beyond its limits.
[[noreturn]] void refuse_option_value(const std::string& option, const std::string& value, const std::string& takes,
                                      bool out_of_range);
// The option's value as a whole number from lo to hi, else refused as refuse_option_value does.
long long option_number(const std::string& option, const std::string& value, long long lo, long long hi);
// The value of a number-format option, "I.D": the integer digits from lowest_integer to 6 and the
// decimals from 0 to 6, else refused as refuse_option_value does.
struct NUMBER_DIGITS {
  int integer = 0, decimals = 0;
};
NUMBER_DIGITS digits_option(const std::string& option, const std::string& value, int lowest_integer);
// A command line without something it needs ("--layers SET", "JOB").
[[noreturn]] void refuse_missing(const std::string& what);

// The arguments first..last (as far as there are any) joined with blanks, as the user typed them.
std::string arguments_from(const ARGS& args, size_t first, size_t last);

// The arguments from front to back. Before "--" an argument that starts with '-' and is more than a
// lone '-' or a negative number is an option; "--" itself is skipped and every argument after it is
// an operand.
class ARG_READER {
 public:
  explicit ARG_READER(const ARGS& args, size_t first = 0);

  // To the next argument; false after the last.
  bool next();
  const std::string& arg() const { return args_[at_]; }
  bool is_option() const;
  // The current argument is that option.
  bool is(const char* option) const { return is_option() && arg() == option; }
  bool is_help() const { return is("--help") || is("-h"); }

  // The current option's value (the argument after it); refused when none follows.
  const std::string& value();
  // The value as a whole number from lo to hi in the base (0: decimal, or hex after 0x), else refused.
  long long int_value(long long lo, long long hi, int base = 10);
  // The index of the value among the words, else refused naming them.
  int choice_value(std::initializer_list<const char*> words);

  // Refuses the current argument with the value read after it.
  [[noreturn]] void refuse(const std::string& why = {}) const;
  // The current argument with the values read after it ("--format gerber").
  std::string current() const;

  // An option reader that walks the arguments itself: reader(args, i) -> bool with i at the current
  // option, left at the last argument it read. Refused when the reader answers false.
  template <class READER>
  void read_option(READER reader) {
    size_t i = at_;
    const bool ok = reader(args_, i);
    if (i >= at_ && i < args_.size()) last_ = i;
    if (!ok) refuse();
  }

 private:
  const ARGS& args_;
  size_t options_end_;  // the index of "--", or the count
  size_t at_;           // the current argument
  size_t last_;         // the last argument read with it
  bool started_ = false;
};

// A layer list argument (such as "1-3,5"): the text when it reads as a layer set that holds a layer,
// else the argument is refused with the numbered error that says why.
const std::string& layer_set_argument(const std::string& argument, const std::string& text);

}  // namespace camtool
