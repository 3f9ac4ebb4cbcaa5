#include "tools/job_input.h"

#include <filesystem>
#include <ostream>

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/report_file.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/file_type/file_type_guess.h"
#include "tools/status_transcript.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"

namespace camtool {

namespace {

// A job file starts with its header line; anything else is imported.
bool is_job_file(const std::string& path) {
  IMPORT_GUESSFILE record;
  record.path = path;
  return GuessFileType(&record, 0, nullptr, 0) && record.result.kind == GUESS_JOB;
}

std::string named_job_path;

}  // namespace

bool import_inputs(const std::vector<std::string>& files) {
  install_report_file_hooks();
  std::error_code ec;
  if (files.size() == 1 && std::filesystem::is_directory(files[0], ec)) {
    std::string result;
    return import_directory(result, true, files[0].c_str());
  }
  if (files.size() == 1 && has_extension(files[0].c_str(), "env")) {
    // As File > Open: the environment with the data files its layers name.
    return import_guessed_file(files[0].c_str());
  }
  if (files.size() == 1 && has_extension(files[0].c_str(), "zip")) {
    std::string result;
    return import_zip(result, files[0].c_str());
  }
  CFile_List list;
  list.names = files;
  return import_file_list_guessed(list);
}

bool load_whole_job_file(const std::string& path) { return load_job_file(path, false) && errors_passed_over == 0; }

JOB_FILE_SCOPE::JOB_FILE_SCOPE(const std::string& job) {
  named_job_path = job;
  import_shell_hooks::job_file_name = [] { return named_job_path; };
}

JOB_FILE_SCOPE::~JOB_FILE_SCOPE() {
  import_shell_hooks::job_file_name = [] { return std::string(); };
  clear_database(true, false);
}

JOB_INPUT_SCOPE::~JOB_INPUT_SCOPE() {
  if (opened_) clear_database(true, false);
}

bool JOB_INPUT_SCOPE::open(const std::vector<std::string>& inputs, const STATUS_TRANSCRIPT& transcript,
                           const char* command, std::ostream& err) {
  clear_database(true, false);
  opened_ = true;
  bool ok;
  const char* what;
  const bool job_file = inputs.size() == 1 && is_job_file(inputs[0]);
  if (job_file) {
    ok = load_job_file(inputs[0], false);
    what = "the job file could not be opened";
  } else {
    ok = import_inputs(inputs);
    what = "the files could not be imported";
  }
  // The messages shown on the way, and after a failure the one that says why it stopped. After a
  // successful import the last text is its summary, which says nothing here.
  std::vector<std::string> shown = transcript.messages();
  if (ok && !job_file && !shown.empty()) shown.pop_back();
  for (const std::string& t : shown) err << t << "\n";
  if (ok && errors_passed_over != 0) {
    ok = false;
    what = job_file ? "the job file was not read whole" : "the files were not read whole";
  }
  if (!ok) err << "camtool: " << command << ": " << what << "\n";
  return ok;
}

}  // namespace camtool
