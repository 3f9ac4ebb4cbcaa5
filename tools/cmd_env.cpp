// camtool env: saves a job's apertures and named layers as an environment file.

#include <ostream>

#include "formats/env_file.h"
#include "formats/import_commands.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

// Loads one job file into the process's database and saves its apertures and named layers as an
// environment file. cmd_env reads and checks its arguments before clear_database drops whatever
// job was held, then loads, saves and tests errors_passed_over, in that order. The transcript is
// opened before the load, because the failure reports of all three steps draw on it.
void env_help(std::ostream& os) {
  os << "usage: camtool env --save E.env [--version N] JOB\n\n"
        "Opens the job file JOB and writes its apertures and named layers as an environment file\n"
        "(version 2, 3 or 4; default 4). When the job needs a later version than N, the file is\n"
        "written at the version it needs. Load it again with camtool import E.env: the apertures and\n"
        "layers, and the data files the layers name, looked for beside E.env (a relative name is\n"
        "taken from E.env's folder, wherever camtool was started).\n"
        "Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

}  // namespace

int cmd_env(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string job, env;
  int version = ENV_VERSION_LAST;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      env_help(out);
      return 0;
    }
    // For --version, choice_value gives the position of the chosen word in its list, so adding 2
    // turns it into the version: "3" stands at position 1 and gives 3.
    if (in.is("--save")) env = in.value();
    else if (in.is("--version")) version = 2 + in.choice_value({"2", "3", "4"});
    else if (in.is_option()) in.refuse("unknown option");
    else if (job.empty()) job = in.arg();
    else in.refuse("one job file only");
  }
  if (job.empty()) refuse_missing("JOB");
  if (env.empty()) refuse_missing("--save E.env");
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  const JOB_FILE_SCOPE scope(job);
  if (!load_whole_job_file(job)) return transcript.report_failure(err, "env: the job file was refused");
  // Marks where the save's messages begin. Both reports below start from here, so a failed save is
  // not explained with messages left by the load.
  const size_t before_save = transcript.size();
  if (!save_environment_named(env.c_str(), version))
    return transcript.report_failure(err, "env: the environment file was not written", before_save);
  // An aperture the file could not hold was left out, its error told: written, but not whole.
  if (errors_passed_over != 0)
    return transcript.report_failure(err, "env: the environment file does not hold the whole job", before_save);
  out << status_line_text << "\n";
  return 0;
}

}  // namespace camtool
