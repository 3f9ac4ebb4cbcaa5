// camtool message: the numbered messages as the user sees them, and the two tables.

#include <cstdlib>
#include <ostream>

#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/text_args.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

void message_help(std::ostream& os) {
  os << "usage: camtool message error|warning N [ARG...]\n"
        "       camtool message --table error|warning\n\n"
        "Prints numbered message N with the printf arguments ARG... as the user sees it, or every\n"
        "entry of a table as N: \"text\" with C escapes.\n";
}

bool parse_kind(const std::string& s, bool& is_error) {
  if (s == "error") is_error = true;
  else if (s == "warning") is_error = false;
  else return false;
  return true;
}

}  // namespace

int cmd_message(const ARGS& args, std::ostream& out, std::ostream&) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    message_help(out);
    return 0;
  }
  bool is_error = true;
  if (!args.empty() && args[0] == "--table") {
    if (args.size() != 2 || !parse_kind(args[1], is_error))
      refuse_argument(args.size() < 2 ? args[0] : args[0] + " " + args[1], "--table error|warning");
    const int count = is_error ? ERROR_TEXT_COUNT : WARNING_TEXT_COUNT;
    for (int i = 0; i < count; ++i) {
      const char* text = is_error ? error_texts[i] : warning_texts[i];
      out << i << ": \"" << c_escape(text) << "\"\n";
    }
    return 0;
  }
  if (args.empty()) refuse_missing("error|warning N");
  if (!parse_kind(args[0], is_error)) refuse_argument(args[0], "error or warning");
  if (args.size() < 2) refuse_missing(args[0] + " number");
  char* end = nullptr;
  const long number = std::strtol(args[1].c_str(), &end, 10);
  const int count = is_error ? ERROR_TEXT_COUNT : WARNING_TEXT_COUNT;
  if (args[1].empty() || *end || number < 1 || number >= count)
    refuse_argument(
        args[1], std::string(is_error ? "an error" : "a warning") + " number from 1 to " + std::to_string(count - 1));
  const char* fmt = is_error ? error_texts[number] : warning_texts[number];
  const std::string text = format_with_text_args(fmt, ARGS(args.begin() + 2, args.end()));
  if (is_error) out << "Error " << number << ":\n" << text << "\n";
  else out << "---WARNING---\n" << text << "\n";
  return 0;
}

}  // namespace camtool
