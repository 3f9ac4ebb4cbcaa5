// libFuzzer target of the automation command interpreter. The input up to the first NUL byte is a
// series of command lines; the bytes after it are a command file ("lines.txt", reachable by a
// relative path). Besides the table's commands two commands of the target reach every argument
// reader and the file-line loop:
//   R, CODE, ...   each letter of CODE reads one argument with the reader it names
//   F, PATH        the file's lines, each read as a layer and a distance
//   C              the dialog is closed while the command runs, then the command polls the cancel
// Lines go through the hosted control's session as the control sends them; "@click X, Y" lines click
// the view. After every line: the answer is "Yes" or one of the table's statuses, no result target is
// left, nothing is staged, and the undo budget is back. A session that closed (DFMCancel, C) is
// opened again for the next line. The debug log stays in the work folder.

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/automation.h"
#include "analysis/automation_host.h"
#include "analysis/command_table.h"
#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "fuzz/fuzz_work_files.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/debug_log.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/text_units.h"

namespace {

void read_arguments() {
  const std::string code = next_arg();
  const char* const words[] = {"False", "True", "Home", "HoweWithFrame", "Frame", nullptr};
  for (char c : code) {
    switch (c) {
      case 'a': next_arg(); break;
      case 'b': next_bool(); break;
      case 'c': next_choice(words); break;
      case 'l': next_layer(); break;
      case 'L': next_layer_or_all(); break;
      case 'i': next_int_in(1, 15); break;
      case 'd': add_result("%s\n", format_distance(next_distance()).c_str()); break;
      case 'n': next_nonneg_distance(); break;
      case 'A': next_area(); break;
      case 'p': add_result("%s\n", format_result_point(next_point()).c_str()); break;
      case 'x': {
        lPOINT p;
        next_xy_point(p);
        break;
      }
      case 'f': next_path(); break;
      case 's': next_layer_set(true, false); break;
      case 'S': next_layer_set(false, true); break;
      case 'r': add_counted_result("%s\n", code.c_str()); break;
      default: break;
    }
  }
}

void read_file_lines() {
  for_each_file_line([] {
    next_layer();
    next_distance();
    return true;
  });
}

void close_while_running() {
  quote_session()->on_close();
  check_user_cancel();
}

COMMAND_HANDLER fuzz_commands(const std::string& name) {
  if (strcasecmp(name.c_str(), "R") == 0) return read_arguments;
  if (strcasecmp(name.c_str(), "F") == 0) return read_file_lines;
  if (strcasecmp(name.c_str(), "C") == 0) return close_while_running;
  return nullptr;
}

bool allowed_answer(const std::string& status) {
  return status == "Yes" || (status.size() == 1 && status[0] >= '1' && status[0] <= '8' && status[0] != '3');
}

// The control: it keeps the last answer.
class FUZZ_CONTROL final : public platform::KESTABID {
 public:
  explicit FUZZ_CONTROL(std::string folder) : folder_(std::move(folder)) {}
  void Initialize(const std::string&) override {}
  void DFMDone(const std::string& status, const std::string&, const std::string&) override {
    answered = true;
    if (!allowed_answer(status)) std::abort();
  }
  void CursorPosition(const std::string&) override {}
  std::string SaveWBQFile(const std::string&) override { return "Failed"; }
  bool Close() override { return true; }
  std::string TempDirectory() const override { return folder_; }
  std::string OriginalCustomerBinFile() const override { return {}; }
  bool answered = false;

 private:
  std::string folder_;
};

// Clicks at the two numbers after "@click"; other text is ignored.
void click(const std::string& line) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return;
  const double x = parse_double(line.substr(6, comma - 6)), y = parse_double(line.substr(comma + 1));
  if (!(std::fabs(x) < 1000 && std::fabs(y) < 1000)) return;
  report_view_click({static_cast<int32_t>(x * 1e6), static_cast<int32_t>(y * 1e6)});
}

// A Debug line keeps only its level: the log path is the work folder's.
std::string without_debug_path(const std::string& line) {
  const size_t comma = line.find(',');
  std::string name = line.substr(0, comma);
  name.erase(0, name.find_first_not_of(" \t"));
  name.erase(name.find_last_not_of(" \t") + 1);
  if (strcasecmp(name.c_str(), "Debug") != 0 || comma == std::string::npos) return line;
  const size_t second = line.find(',', comma + 1);
  return second == std::string::npos ? line : line.substr(0, second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FUZZ_WORK_FILES files("automation_fuzz", "lines.txt", "unused");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string lines = input.substr(0, nul);
  const std::string file = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  if (!files.write_input(reinterpret_cast<const uint8_t*>(file.data()), file.size())) return 0;

  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  extra_command_lookup = fuzz_commands;
  debug_log_path = files.folder + "/debug.txt";
  const uint32_t budget = undo_memory.limit;
  HEADLESS_AUTOMATION_HOST& host = reset_headless_automation_host();
  FUZZ_CONTROL control(files.folder);
  size_t start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = without_debug_path(lines.substr(start, end - start));
    start = end + 1;
    if (!quote_session()) open_quote_session(control, "").data.error_limit = 3;
    control.answered = false;
    if (line.rfind("@click", 0) == 0) {
      click(line);
    } else {
      control.DoDFM_Event(line);
      if (!control.answered) std::abort();
    }
    host.run_delayed_calls();
    if (result_target || undo_memory.limit != budget || !element_dbs[2].is_empty() || !element_dbs[3].is_empty())
      std::abort();
  }
  end_quote_session();
  reset_window_commands();
  reset_headless_automation_host();
  DFM_debug_flags = 0;
  extra_command_lookup = nullptr;
  return 0;
}
