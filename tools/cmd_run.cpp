// camtool run: the script runner in place of the hosted quote and DFM control. It sends the lines of a
// script to the automation commands as the control would, one at a time, and prints each exchange.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "analysis/automation.h"
#include "analysis/automation_host.h"
#include "analysis/command_table.h"
#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "platform/kestabid/kestabid.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "tools/view_state_scope.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"
#include "view/transform.h"

namespace camtool {

namespace {

// Plays a text script against the automation commands and prints the exchange. cmd_run reads the
// arguments, opens the job or files, starts a quote session with a SCRIPT_CONTROL and feeds it the
// script line by line. Answers come back as calls on that control, which prints them and notes in
// all_yes any that is not Yes; messages and the status window are printed by the loop after each
// line. The run ends with the script or with the session, whichever comes first, and all_yes
// decides the exit status.
void run_help(std::ostream& os) {
  os << "usage: camtool run [--job JOB | FILES...] [--original JOB] SCRIPT\n\n"
        "Opens the job file JOB or imports FILES (one layer per file), then sends every line of SCRIPT\n"
        "to the automation commands as the hosted quote control would. Blank lines and lines starting\n"
        "with # are skipped; \"@click X, Y\" clicks the view at X, Y (display units), which the control\n"
        "hears of while ReportCursorPositionOnClick is on; \"@select all\" and \"@select none\" select or\n"
        "deselect every element as Edit > Select All and Deselect All do. For each line it prints:\n"
        "  > the line\n"
        "  = the answer: Yes for status 0 and negative statuses, else the status number\n"
        "  | each line of the command's result (for a reported click: the cursor position; for @select:\n"
        "    the number of elements that changed table)\n"
        "  ! each message shown while it ran, and the status window's text when it changed\n"
        "Relative paths in commands are taken from the script's folder. A negative status (DFMCancel)\n"
        "closes the session and ends the run; the job of --original is then restored. Exit status 0\n"
        "when every answer is Yes, 1 otherwise, 2 for bad arguments.\n"
        "In place of the window the view is a raster of 1000 x 700 pixels at the screen calibration\n"
        "(96 pixels an inch until calibrated), centred on the origin: GetScreen, GetCursorPosition,\n"
        "MoveCursor and ZoomIn answer and act on it; the window commands are recorded only.\n\n"
        "Automation commands: the name (any letter case), then its arguments separated by commas, such\n"
        "as \"GetElementCounts, False, False, 1-3, 5\". True|False is a boolean, written so; LAYER is one\n"
        "layer; LAYERS is the rest of the line as a layer set (\"2, 5-7, 9\", All or Visible); D and the\n"
        "other sizes and coordinates are in the display unit (GetUnits; SetUnits changes it).\n";
  // Printed from the table, so a command added there appears in the help without a change here. An
  // empty arguments text leaves out the comma; a null one would be dereferenced.
  for (const AUTOMATION_COMMAND& c : automation_command_table())
    os << "  " << c.name << (*c.arguments ? ", " : "") << c.arguments << "\n";
}

// inputs holds either the one --job file or the FILES to import; when it is empty, the script runs
// without opening anything.
struct RUN_REQUEST {
  std::vector<std::string> inputs;
  std::string original;
  std::string script;
};

// 0 to go on, -1 after --help; what cannot be read is refused.
int parse_run_arguments(const ARGS& args, RUN_REQUEST& request, std::ostream& out) {
  std::vector<std::string> positional;
  std::string job;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      run_help(out);
      return -1;
    }
    if (in.is("--job")) job = in.value();
    else if (in.is("--original")) request.original = in.value();
    else if (in.is_option()) in.refuse("unknown option");
    else positional.push_back(in.arg());
  }
  if (positional.empty()) refuse_missing("SCRIPT");
  // With --job the script may be the only positional argument, since a second one could only be a
  // file to import.
  if (!job.empty() && positional.size() > 1) refuse_argument(positional.front(), "--job and FILES exclude each other");
  // The last positional argument is the script and those before it are the files: "a b s" gives
  // inputs a and b and script s.
  request.script = positional.back();
  positional.pop_back();
  request.inputs = job.empty() ? positional : std::vector<std::string>{job};
  return 0;
}

std::string trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  // Text of blanks only has no first character to keep; leaving here also means the search from
  // the end below does find one.
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// Every line of the text with the prefix; CR LF and LF alike.
void print_lines(std::ostream& out, const char* prefix, const std::string& text) {
  // Empty text prints nothing, not even the prefix, and a final line break adds no empty line:
  // "a\nb\n" gives two lines.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << prefix << line << "\n";
  }
}

// The control: it prints what the program tells it.
class SCRIPT_CONTROL final : public platform::KESTABID {
 public:
  // Holds only a reference to the stream, which must outlive the control.
  SCRIPT_CONTROL(std::ostream& out, std::string folder, std::string original)
      : out_(out), folder_(std::move(folder)), original_(std::move(original)) {}

  void Initialize(const std::string&) override {}
  void DFMDone(const std::string& status, const std::string&, const std::string& response) override {
    out_ << "= " << status << "\n";
    print_lines(out_, "| ", response);
    // Any status other than the exact text "Yes" counts against the run, and a later Yes does not
    // make up for it.
    if (status != "Yes") all_yes = false;
  }
  void CursorPosition(const std::string& text) override { out_ << "| " << text << "\n"; }
  std::string SaveWBQFile(const std::string&) override { return "Failed: the script runner keeps no quote files"; }
  bool Close() override { return true; }
  // The script's folder stands in for the temporary directory; this is how relative paths in
  // commands come to start there.
  std::string TempDirectory() const override { return folder_; }
  std::string OriginalCustomerBinFile() const override { return original_; }

  // Starts true, so a script without commands succeeds. DFMDone and a bad click in cmd_run clear
  // it, and nothing sets it again.
  bool all_yes = true;

 private:
  std::ostream& out_;
  std::string folder_;
  std::string original_;
};

// "@click X, Y": the world point in the display unit; false when the text is not two numbers.
bool parse_click(const std::string& text, lPOINT& out) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string fx = trim(text.substr(0, comma)), fy = trim(text.substr(comma + 1));
  if (number_text_length(fx.c_str()) == 0 || number_text_length(fy.c_str()) == 0) return false;
  const double x = parse_double(fx), y = parse_double(fy);
  // Dividing by 1 / display_factor multiplies by the factor: with a factor of 1000, 1.5 becomes
  // 1500. The result is rounded to whole world units.
  const double scale = 1.0 / display_factor;
  const double wx = std::rint(x / scale), wy = std::rint(y / scale);
  // Written as a negated test so that NaN, which fails every comparison, is refused too. The limit
  // of 1e9 lies within int32_t, so the casts below cannot overflow.
  if (!(std::fabs(wx) <= 1e9 && std::fabs(wy) <= 1e9)) return false;
  out = {static_cast<int32_t>(wx), static_cast<int32_t>(wy)};
  return true;
}

// Ends the session and empties the headless windows however the run ends.
class SESSION_SCOPE {
 public:
  SESSION_SCOPE() { reset_headless_automation_host(); }
  // Runs on every way out of cmd_run once the scope exists. The session is ended first, while the
  // windows, host, view and database it works on are still in place.
  ~SESSION_SCOPE() {
    end_quote_session();
    reset_window_commands();
    reset_headless_automation_host();
    // The headless view raster is the runner's own, and so is a job the session restored.
    reset_view_transform();
    clear_database(true, false);
  }
  // A copy would end the session and clear the database a second time, possibly in the middle of a
  // run.
  SESSION_SCOPE(const SESSION_SCOPE&) = delete;
  SESSION_SCOPE& operator=(const SESSION_SCOPE&) = delete;
};

}  // namespace

int cmd_run(const ARGS& args, std::ostream& out, std::ostream& err) {
  RUN_REQUEST request;
  if (parse_run_arguments(args, request, out) < 0) return 0;
  STATUS_TRANSCRIPT transcript;
  // A folder opens as a stream that reads nothing: it would run as an empty script.
  std::error_code ec;
  std::ifstream script;
  // With ec given, a missing path yields false instead of an exception. The stream then stays
  // closed, so the one is_open test covers missing, unreadable and non-regular files.
  if (std::filesystem::is_regular_file(request.script, ec)) script.open(request.script, std::ios::binary);
  if (!script.is_open()) {
    file_read_error(request.script.c_str());
    return transcript.report_failure(err, "run: cannot read the script '" + request.script + "'");
  }
  // Declared outside the condition so that it lives through the whole run, not just through the
  // opening.
  JOB_INPUT_SCOPE job;
  if (!request.inputs.empty() && !job.open(request.inputs, transcript, "run", err)) return 1;

  // Bitmap commands render through the view's state.
  VIEW_STATE_SCOPE view_state;
  // Declared after view_state and therefore destroyed before it: the view transform is reset
  // first, and the destructor of view_state runs after that.
  SESSION_SCOPE session_scope;
  HEADLESS_AUTOMATION_HOST& host = reset_headless_automation_host();
  // Made absolute first, because a bare "s.txt" has an empty parent path, while "/work/s.txt"
  // gives "/work".
  SCRIPT_CONTROL control(out, std::filesystem::absolute(request.script).parent_path().string(), request.original);
  open_quote_session(control, "");
  // The session is tested before each line is handled, so once a command has closed it the
  // remaining lines are neither echoed nor run.
  for (std::string raw; std::getline(script, raw) && quote_session();) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    out << "> " << line << "\n";
    // Marks the start of this line's messages, so those of earlier lines are not printed again.
    const size_t first_message = transcript.begin_command();
    // A closed status window counts as empty text, so a window that opens with text during the
    // command is seen as a change.
    const std::string status_before = host.status_open ? host.status_text : std::string();
    if (line.rfind("@click", 0) == 0) {
      lPOINT point;
      // The 6 is the length of "@click"; parse_click trims the blank after it. A bad click sends
      // nothing, so the delayed calls and message output below are skipped.
      if (!parse_click(line.substr(6), point)) {
        out << "! Bad click: " << line << "\n";
        control.all_yes = false;
        continue;
      }
      report_view_click(point);
    } else if (line == "@select all" || line == "@select none") {
      // Only the two exact spellings get here; "@select  all" with two blanks goes to the
      // automation commands like any other line.
      out << "| " << select_all_elements(line == "@select all") << "\n";
    } else {
      control.DoDFM_Event(line);
    }
    // What the dialog would do next: a close after DFMCancel, the job restored after it.
    host.run_delayed_calls();
    // Read after the delayed calls have run, so that messages they cause appear under the line
    // that set them off.
    for (const std::string& m : transcript.messages(first_message)) print_lines(out, "! ", m);
    if (host.status_open && host.status_text != status_before) print_lines(out, "! ", host.status_text);
  }
  return control.all_yes ? 0 : 1;
}

}  // namespace camtool
