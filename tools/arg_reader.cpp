/*
 * Checks a subcommand's words one at a time and stops at the first that does not fit by throwing
 * ARGUMENT_REFUSAL. Apart from refuse_missing, the refusals here all end in refuse_argument, which
 * builds the text. ARG_READER keeps two positions, at_ for the current argument and last_ for the
 * furthest one read with it. Reading a value moves last_ and next() goes on behind it, so an
 * option's values must be read before next() is called again.
 */
#include "tools/arg_reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace camtool {

void refuse_argument(const std::string& argument, const std::string& why, const std::string& usage) {
  throw ARGUMENT_REFUSAL{"cannot read '" + argument + "'" + (why.empty() ? "" : ": " + why), usage};
}

void refuse_argument_error(const std::string& argument, int error_number, ...) {
  va_list args;
  va_start(args, error_number);
  std::string text;
  format_message_text(text, true, error_number, args);
  va_end(args);
  std::string why = str_printf("Error %d: ", error_number);
  // Line breaks inside the message become blanks, which keeps the refusal on one line.
  for (char c : text) why += c == '\n' ? ' ' : c;
  refuse_argument(argument, why);
}

void refuse_option_value(const std::string& option, const std::string& value, const std::string& takes,
                         bool out_of_range) {
  refuse_argument(option + " " + value, (out_of_range ? "out of range: " : "") + option + " takes " + takes);
}

long long option_number(const std::string& option, const std::string& value, long long lo, long long hi) {
  char* end = nullptr;
  // strtoll sets errno only on failure, so a value left by an earlier call would make a good
  // number look bad.
  errno = 0;
  const long long n = std::strtoll(value.c_str(), &end, 10);
  const bool number = !value.empty() && !*end && errno == 0;
  if (!number || n < lo || n > hi)
    refuse_option_value(option, value, str_printf("a whole number from %lld to %lld", lo, hi), number);
  return n;
}

NUMBER_DIGITS digits_option(const std::string& option, const std::string& value, int lowest_integer) {
  const auto digit = [&](size_t k) { return value[k] >= '0' && value[k] <= '9'; };
  const bool form = value.size() == 3 && value[1] == '.' && digit(0) && digit(2);
  // form comes first because the other tests index the text. With lowest_integer 0, "2.7" has the
  // form but 7 is over 6, so it is refused as out of range, while "24" is refused without those
  // words.
  if (!form || value[0] - '0' < lowest_integer || value[0] > '6' || value[2] > '6')
    refuse_option_value(
        option, value,
        lowest_integer == 0
            ? "I.D, each digit from 0 to 6"
            : str_printf("I.D, the integer digits from %d to 6 and the decimals from 0 to 6", lowest_integer),
        form);
  return {value[0] - '0', value[2] - '0'};
}

void refuse_missing(const std::string& what) { throw ARGUMENT_REFUSAL{"missing " + what, {}}; }

ARG_READER::ARG_READER(const ARGS& args, size_t first)
    : args_(args), options_end_(options_end(args)), at_(first), last_(first) {}

bool ARG_READER::next() {
  // For "--out a.txt job" the first call stops at 0, value() moves last_ to 1, and the second call
  // goes on at 2.
  size_t i = started_ ? last_ + 1 : at_;
  started_ = true;
  // Without a "--" options_end_ equals the count and nothing is skipped.
  if (i == options_end_ && i < args_.size()) ++i;
  if (i >= args_.size()) return false;
  at_ = last_ = i;
  return true;
}

bool ARG_READER::is_option() const {
  const std::string& a = arg();
  return at_ < options_end_ && a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
}

const std::string& ARG_READER::value() {
  // A "--" that ends the options is not taken as a value, but any other word is, even one starting
  // with '-'. Each call reads one word further, so an option can have several values.
  if (last_ + 1 >= args_.size() || last_ + 1 == options_end_) refuse("it needs a value");
  return args_[++last_];
}

long long ARG_READER::int_value(long long lo, long long hi, int base) {
  const std::string& v = value();
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v.c_str(), &end, base);
  if (v.empty() || *end || errno != 0 || n < lo || n > hi)
    refuse(str_printf("a whole number from %lld to %lld", lo, hi));
  return n;
}

int ARG_READER::choice_value(std::initializer_list<const char*> words) {
  const std::string& v = value();
  int index = 0;
  std::string list;
  for (const char* w : words) {
    if (v == w) return index;
    list += (index++ ? ", " : "") + std::string(w);
  }
  refuse("one of " + list);
}

void ARG_READER::refuse(const std::string& why) const { refuse_argument(current(), why); }

std::string ARG_READER::current() const { return arguments_from(args_, at_, last_); }

std::string arguments_from(const ARGS& args, size_t first, size_t last) {
  std::string text;
  for (size_t i = first; i <= last && i < args.size(); ++i) text += (i > first ? " " : "") + args[i];
  return text;
}

const std::string& layer_set_argument(const std::string& argument, const std::string& text) {
  LAYER_SET set;
  LAYER_TEXT_ERROR why;
  if (!LAYER_SET::parse(text.c_str(), set, 0, 255, &why)) {
    if (why.number == 158 && !why.typed.empty()) {
      std::string text = "Error 158: ";
      for (char c : error_text_with_typed(158, why.typed)) text += c == '\n' ? ' ' : c;
      refuse_argument(argument, text);
    }
    // This form of error 158 takes the layer number as its message argument; the call does not
    // return, so the general case below is not reached.
    if (why.number == 158) refuse_argument_error(argument, 158, why.layer);
    refuse_argument_error(argument, why.number);
  }
  if (!set.any()) refuse_argument_error(argument, 93);
  return text;
}

}  // namespace camtool
