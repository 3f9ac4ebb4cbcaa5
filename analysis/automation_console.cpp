#include "analysis/automation_console.h"

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "platform/ui_port.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

namespace {

std::string trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

bool is_progress_text(const std::string& text) {
  return text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
}

// Keeps the texts shown during one line. Status panes still reach the window's status bar; a box
// takes its default answer, as nobody is asked in the Batch mode.
class SHOWN_TEXTS final : public platform::UI_PORT {
 public:
  SHOWN_TEXTS() : previous_(platform::set_ui_port(this)) {}
  ~SHOWN_TEXTS() override { platform::set_ui_port(previous_); }
  SHOWN_TEXTS(const SHOWN_TEXTS&) = delete;
  SHOWN_TEXTS& operator=(const SHOWN_TEXTS&) = delete;

  platform::BoxAnswer message_box(const std::string&, const std::string& text, unsigned flags) override {
    texts.push_back(text);
    return platform::default_answer(flags);
  }
  void beep(unsigned) override {}
  bool set_status_pane(int pane, const std::string& text) override {
    if (pane != 0 && !text.empty() && !is_progress_text(text)) texts.push_back(text);
    return previous_ ? previous_->set_status_pane(pane, text) : true;
  }
  std::string application_title() const override {
    return previous_ ? previous_->application_title() : UI_PORT::application_title();
  }

  std::vector<std::string> texts;

 private:
  platform::UI_PORT* previous_;
};

// "X, Y" in display units as a world point; false when the text is not two numbers in range.
bool parse_click(const std::string& text, lPOINT& out) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string fx = trim(text.substr(0, comma)), fy = trim(text.substr(comma + 1));
  if (number_text_length(fx.c_str()) == 0 || number_text_length(fy.c_str()) == 0) return false;
  const double scale = 1.0 / display_factor;
  const double wx = std::rint(parse_double(fx) / scale), wy = std::rint(parse_double(fy) / scale);
  if (!(std::fabs(wx) <= 1e9 && std::fabs(wy) <= 1e9)) return false;
  out = {static_cast<int32_t>(wx), static_cast<int32_t>(wy)};
  return true;
}

}  // namespace

AUTOMATION_CONSOLE::AUTOMATION_CONSOLE(LINE_SINK write_line) : write_line_(std::move(write_line)) {
  keep_copy_of_job();
}

AUTOMATION_CONSOLE::~AUTOMATION_CONSOLE() { forget_own_copy(); }

// The job the session may change comes back when the session closes: a copy of the job as it stood
// when the console opened (before any command could run), kept in our temporary folder.
void AUTOMATION_CONSOLE::keep_copy_of_job() {
  std::string copy;
  if (!temp_file_name(copy)) return;
  if (save_job_file(copy, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1)) {
    original_file = own_copy_ = copy;
  } else {
    delete_temp_file(copy.c_str());
  }
}

// A job file the program handed over is the original from then on.
void AUTOMATION_CONSOLE::Initialize(const std::string& argument) {
  start_argument = argument;
  if (argument.empty()) return;
  forget_own_copy();
  original_file = argument;
}

// The window goes after the restore its close posted has read the copy.
void AUTOMATION_CONSOLE::forget_own_copy() {
  if (own_copy_.empty()) return;
  delete_temp_file(own_copy_.c_str());
  if (original_file == own_copy_) original_file.clear();
  own_copy_.clear();
}

void AUTOMATION_CONSOLE::DFMDone(const std::string& status, const std::string&, const std::string& response) {
  write_line_("= " + status);
  write_lines("| ", response);
  if (status != "Yes") all_yes = false;
}

void AUTOMATION_CONSOLE::CursorPosition(const std::string& text) { write_line_("| " + text); }

std::string AUTOMATION_CONSOLE::SaveWBQFile(const std::string&) { return "Failed: the console keeps no quote files"; }

bool AUTOMATION_CONSOLE::run_line(const std::string& raw) {
  const std::string line = trim(raw);
  if (line.empty() || line[0] == '#') return false;
  write_line_("> " + line);
  const std::string status_before = status_window_text ? status_window_text() : std::string();
  std::vector<std::string> shown;
  {
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    SHOWN_TEXTS texts;
    if (line.rfind("@click", 0) == 0) {
      lPOINT point;
      if (parse_click(line.substr(6), point)) {
        report_view_click(point);
      } else {
        write_line_("! Bad click: " + line);
        all_yes = false;
      }
    } else if (DoDFM_Event) {
      DoDFM_Event(line);
    }
    shown = std::move(texts.texts);
  }
  for (const std::string& text : shown) write_lines("! ", text);
  const std::string status_after = status_window_text ? status_window_text() : std::string();
  if (!status_after.empty() && status_after != status_before) write_lines("! ", status_after);
  return true;
}

void AUTOMATION_CONSOLE::run_script(std::istream& script, const std::function<void()>& between_lines) {
  for (std::string raw; quote_session() && &quote_session()->control == this && std::getline(script, raw);) {
    run_line(raw);
    if (between_lines) between_lines();
  }
}

void AUTOMATION_CONSOLE::write_lines(const char* prefix, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    write_line_(prefix + line);
  }
}
