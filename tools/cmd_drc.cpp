// camtool drc: the design-rules check on a job (as Tools > Design Rules Check runs it), or on the
// exchange files of a run loaded into camtool's job (as the check library is given them).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "formats/env_file.h"
#include "formats/report_file.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/units.h"
#include "platform/pellworth/vector_drc.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"

namespace camtool {

namespace {

void drc_help(std::ostream& os) {
  os << "usage: camtool drc JOB --layers SET [--histogram] [--errors FILE] [--report FILE] [RULES]\n"
        "       camtool drc --ini DIR/k4170drc.ini [--report FILE] [RULES]\n\n"
        "The first form opens the job (a job file, or files imported one layer per file), marks the\n"
        "layers of SET and runs the design-rules check. --histogram then runs the gap histogram too\n"
        "and prints it; its file is the report name (--report, else the first input's name) with the\n"
        "extension dst. --errors saves the violations as an errors file.\n"
        "The second form loads the environment and job file beside the parameter file into the job,\n"
        "checks every layer with elements and leaves the answer in the parameter file.\n"
        "RULES: --options BITS (the option word, decimal or 0x hex) and --rule WORD=UNITS (rules word\n"
        "0..15 in database units) change the settings for the run; a rule outside the range its page\n"
        "takes (lengths 0..1000000000, word 11 0..100000) is refused as the check refuses it.\n"
        "Prints one line per violation, \"code, board layer, distance, x1, y1, x2, y2\" in database\n"
        "units, then the count. Exit status 0 after a check that ran, 1 when it failed, 2 for bad\n"
        "arguments.\n";
}

struct DRC_REQUEST {
  std::vector<std::string> inputs;
  std::string ini;
  std::string layers;
  std::string errors;
  std::string report;
  bool histogram = false;
  std::vector<std::pair<int, int32_t>> rules;
  bool has_options = false;
  int32_t options = 0;
};

bool parse_rule(const std::string& text, std::pair<int, int32_t>& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  char* end = nullptr;
  const long word = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + eq || word < 0 || word >= DRC_RULE_WORDS) return false;
  const long long value = std::strtoll(text.c_str() + eq + 1, &end, 0);
  if (*end || value < INT32_MIN || value > INT32_MAX) return false;
  out = {int(word), int32_t(value)};
  return true;
}

// 0 to go on, -1 after --help; what cannot be read is refused.
int parse_drc_arguments(const ARGS& args, DRC_REQUEST& r, std::ostream& out) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      drc_help(out);
      return -1;
    }
    if (in.is("--histogram")) {
      r.histogram = true;
    } else if (in.is("--layers")) {
      const std::string& text = in.value();
      r.layers = layer_set_argument(in.current(), text);
    } else if (in.is("--errors")) {
      r.errors = in.value();
    } else if (in.is("--report")) {
      r.report = in.value();
    } else if (in.is("--ini")) {
      r.ini = in.value();
    } else if (in.is("--options")) {
      r.options = int32_t(in.int_value(INT32_MIN, UINT32_MAX, 0));
      r.has_options = true;
    } else if (in.is("--rule")) {
      std::pair<int, int32_t> rule;
      if (!parse_rule(in.value(), rule)) in.refuse(str_printf("WORD=UNITS with WORD from 0 to %d", DRC_RULE_WORDS - 1));
      r.rules.push_back(rule);
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      r.inputs.push_back(in.arg());
    }
  }
  if (!r.ini.empty()) {
    if (!r.inputs.empty()) refuse_argument(r.inputs.front(), "--ini takes the job beside the parameter file");
    if (!r.layers.empty()) refuse_argument("--layers", "--ini checks every layer with elements");
    if (r.histogram) refuse_argument("--histogram", "not with --ini");
    if (!r.errors.empty()) refuse_argument("--errors", "not with --ini");
  } else {
    if (r.inputs.empty()) refuse_missing("JOB (or --ini DIR/k4170drc.ini)");
    if (r.layers.empty()) refuse_missing("--layers SET");
  }
  return 0;
}

// The desktop program's name of an opened job file: its full path as it was opened.
std::string desktop_job_name(const std::string& job) { return std::filesystem::absolute(job).string(); }

void apply_rules(const DRC_REQUEST& r) {
  if (r.has_options) drc_settings_word(DRC_W_OPTIONS) = r.options;
  for (const auto& [word, value] : r.rules) drc_settings_word(word) = value;
}

// The count as the window says it, with the error limit when the check stopped at it.
void print_violations(std::ostream& out, const std::vector<CDRCViolation>& records) {
  for (const CDRCViolation& v : records)
    out << v.code << ", " << v.board_layer << ", " << v.distance << ", " << v.x1 << ", " << v.y1 << ", " << v.x2 << ", "
        << v.y2 << "\n";
  out << drc_found_text(int(records.size())) << "\n";
}

// The errors a run showed on its way (a report it could not write): the window shows each in a box
// and the check's answer after them; the command prints both (the answer went to the output) and
// fails.
int report_errors_shown(const STATUS_TRANSCRIPT& transcript, size_t from, const std::string& answer,
                        std::ostream& err) {
  if (last_error_number == 0) return 0;
  for (const std::string& m : transcript.messages(from))
    if (m != answer) err << m << "\n";
  return 1;
}

// The histogram's file: the report name, else the first input's name, with the extension dst.
std::string histogram_path(const DRC_REQUEST& r) {
  std::string path = r.report.empty() ? r.inputs.front() : r.report;
  change_extension(path, "dst");
  return path;
}

// Every line of the histogram file, without its CR.
void print_histogram(std::ostream& out, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << line << "\n";
  }
}

int run_on_job(const DRC_REQUEST& r, const STATUS_TRANSCRIPT& transcript, std::ostream& out, std::ostream& err) {
  const LAYER_SET layers = LAYER_SET::from_text(r.layers.c_str());
  mark_layers(layers);
  const size_t before = transcript.size();
  last_error_number = 0;
  // The window's road from its sheet's OK: the rules' ranges and the set-up's checks, then the run.
  bool ok = start_design_rules_check(false);
  // The histogram follows the check, so that its violations are printed and saved all the same.
  const std::string histogram = r.histogram ? histogram_path(r) : std::string();
  if (ok && r.histogram) {
    // The histogram run starts from no violations; the check's are the ones to print and save.
    const DRC_VIOLATION_ARRAY found = drc_violations;
    set_report_name(histogram.c_str());
    ok = start_design_rules_check(true);
    drc_violations = found;
  }
  mark_layers(LAYER_SET(false));
  if (!ok) return transcript.report_failure(err, "drc: the check did not run", before);
  print_violations(out, drc_violations.records);
  if (r.histogram) print_histogram(out, histogram);
  const std::string answer = drc_found_text(int(drc_violations.records.size()));
  if (!r.errors.empty() && !write_drc_errors_file(r.errors.c_str())) {
    for (const std::string& m : transcript.messages(before))
      if (m != answer) err << m << "\n";
    return 1;
  }
  return report_errors_shown(transcript, before, answer, err);
}

int run_on_exchange_files(const DRC_REQUEST& r, const STATUS_TRANSCRIPT& transcript, std::ostream& out,
                          std::ostream& err) {
  // The rules the library is given are those a run would give it: within the pages' ranges.
  if (!check_drc_rules()) {
    err << "camtool drc: " << status_line_text << "\n";
    return 1;
  }
  std::string stem = r.ini;
  change_extension(stem, nullptr);
  if (!load_job_file(stem + ".bn", false) || !LoadEnvironment((stem + ".env").c_str(), true, true)) {
    err << "camtool drc: cannot load the exchange files of '" << r.ini << "': " << status_line_text << "\n";
    return 1;
  }
  // The job file holds library units; the check measures in database units like the in-memory run.
  conversion_factor = DRC_IMPORT_SCALE;
  rescale_all_elements();
  conversion_factor = 1.0;
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_has_elements(layer)) layer_attrs[layer].cfg.state |= LAYER_VISIBLE | LAYER_MARKED;
  // An outline check without a closed outline is refused as a run refuses it.
  if (!check_drc_outline()) {
    err << "camtool drc: " << status_line_text << "\n";
    return 1;
  }
  const size_t before = transcript.size();
  last_error_number = 0;
  DRC_RULES rules = get_drc_rules(true);
  std::vector<CDRCViolation> records;
  drc_exchange_stem = stem;
  DRC_RUN_POLYGONS run_polygons;
  vector_drc_dll(&rules, r.report.c_str(), &records);
  std::string message;
  const bool ok = read_drc_result(stem, message, false);
  drc_exchange_stem.clear();
  if (!ok) {
    err << "camtool drc: DRC: " << message << "\n";
    return 1;
  }
  convert_drc_violations(records);
  print_violations(out, records);
  return report_errors_shown(transcript, before, drc_found_text(int(records.size())), err);
}

}  // namespace

int cmd_drc(const ARGS& args, std::ostream& out, std::ostream& err) {
  DRC_REQUEST request;
  if (parse_drc_arguments(args, request, out) < 0) return 0;
  install_pellworth_port(pellworth_vector_port());
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!request.inputs.empty() && !job.open(request.inputs, transcript, "drc", err)) return 1;
  // A job file names the job (the errors file's "Job:" line) as the desktop program names the same
  // job opened there, so that loading the errors into it raises no "different job" warning.
  std::optional<JOB_FILE_SCOPE> named;
  if (request.inputs.size() == 1 && probe_job_file(request.inputs[0]) == 0)
    named.emplace(desktop_job_name(request.inputs[0]));
  // The run's rules and report name last only for this command.
  const SETTINGS_BLOCK saved_settings = settings_block;
  const std::string saved_report = preset_report_name();
  apply_rules(request);
  if (!request.report.empty()) set_report_name(request.report.c_str());
  int status = 0;
  if (request.ini.empty()) {
    status = run_on_job(request, transcript, out, err);
  } else {
    clear_database(true, false);
    status = run_on_exchange_files(request, transcript, out, err);
    clear_database(true, false);
  }
  settings_block = saved_settings;
  set_report_name(saved_report.c_str());
  clear_drc_violations();
  drc_from_vector_check = false;
  return status;
}

}  // namespace camtool
