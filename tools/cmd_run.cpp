// camtool run: sends the lines of a script to the automation commands as the hosted control would,
// one at a time, and prints each exchange.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "analysis/automation.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "tools/view_state_scope.h"

namespace camtool {

namespace {

void run_help(std::ostream& os) {
  os << "usage: camtool run [--job JOB | FILES...] SCRIPT\n\n"
        "Opens the job file JOB or imports FILES (one layer per file), then sends every line of SCRIPT\n"
        "to the automation commands. Blank lines and lines starting with # are skipped; @click lines are\n"
        "reported as not supported. For each command\n"
        "it prints:\n"
        "  > the command line\n"
        "  = the answer: Yes for status 0 and negative statuses, else the status number\n"
        "  | each line of the command's result\n"
        "  ! each message shown while it ran\n"
        "Relative paths in commands are taken from the script's folder. A negative status (DFMCancel)\n"
        "ends the run. Exit status 0 when every answer is Yes, 1 otherwise, 2 for bad arguments.\n";
}

struct RUN_REQUEST {
  std::vector<std::string> inputs;
  std::string script;
};

// 0 to go on, -1 after --help, else the exit status.
int parse_run_arguments(const ARGS& args, RUN_REQUEST& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  std::string job;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      run_help(out);
      return -1;
    }
    if (a == "--job" && i + 1 < args.size()) {
      job = args[++i];
    } else if (!a.empty() && a[0] != '-') {
      positional.push_back(a);
    } else {
      run_help(err);
      return 2;
    }
  }
  if (positional.empty() || (!job.empty() && positional.size() > 1)) {
    run_help(err);
    return 2;
  }
  request.script = positional.back();
  positional.pop_back();
  request.inputs = job.empty() ? positional : std::vector<std::string>{job};
  return 0;
}

std::string trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// Every line of the text with the prefix.
void print_lines(std::ostream& out, const char* prefix, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out << prefix << line << "\n";
}

}  // namespace

int cmd_run(const ARGS& args, std::ostream& out, std::ostream& err) {
  RUN_REQUEST request;
  if (const int status = parse_run_arguments(args, request, out, err); status != 0) return status < 0 ? 0 : status;
  std::ifstream script(request.script, std::ios::binary);
  if (!script) {
    err << "camtool: cannot read script '" << request.script << "'\n";
    return 1;
  }

  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!request.inputs.empty() && !job.open(request.inputs, transcript, "run", err)) return 1;

  // Bitmap commands render through the view's state.
  VIEW_STATE_SCOPE view_state;
  QUOTE_DATA link;
  link.temp_folder = std::filesystem::absolute(request.script).parent_path().string();
  bool all_yes = true;
  for (std::string raw; std::getline(script, raw);) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    out << "> " << line << "\n";
    if (line.rfind("@click", 0) == 0) {
      // Clicks reach a view, and no headless view reports them yet: say so rather than pass.
      out << "! Not supported: @click\n";
      all_yes = false;
      continue;
    }
    const size_t first_message = transcript.size();
    DFM_RESPONSE response;
    response.command = line;
    link.process_cmd(&response);
    log_answer(response);
    out << "= " << status_text(response.status) << "\n";
    print_lines(out, "| ", response.result);
    for (const std::string& m : transcript.messages(first_message)) print_lines(out, "! ", m);
    if (response.status > 0) all_yes = false;
    if (response.status < 0) break;  // the control closes the session
  }
  return all_yes ? 0 : 1;
}

}  // namespace camtool
