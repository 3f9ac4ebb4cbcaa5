// camtool load: opens a job file as File > Open does, then saves it again or prints its listing.

#include <filesystem>
#include <ostream>

#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

void load_help(std::ostream& os) {
  os << "usage: camtool load JOB [--save JOB] [--dump]\n\n"
        "Opens the job file JOB in place of the current job. --save writes the job to a job file\n"
        "again (the lowest version that holds everything, with nets and step-and-repeat blocks);\n"
        "--dump prints the canonical listing of layers, apertures, tools and elements. A record that\n"
        "cannot be used is left out, told with its error, and the command fails (the rest is saved).\n"
        "Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

}  // namespace

int cmd_load(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string job, save_path;
  bool dump = false;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      load_help(out);
      return 0;
    }
    if (in.is("--dump")) dump = true;
    else if (in.is("--save")) save_path = in.value();
    else if (in.is_option()) in.refuse("unknown option");
    else if (job.empty()) job = in.arg();
    else in.refuse("one job file only");
  }
  if (job.empty()) refuse_missing("JOB");
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  struct CLEAR_AFTER {
    ~CLEAR_AFTER() { clear_database(true, false); }
  } clear_after;
  // A job that is not there is said as the import says a missing file: error 25 with its name.
  std::error_code missing;
  if (!std::filesystem::exists(job, missing)) {
    file_read_error(job.c_str());
    return transcript.report_failure(err, "load: the job file was refused");
  }
  if (!load_job_file(job, false)) return transcript.report_failure(err, "load: the job file was refused");
  // Records read past (their errors told) leave the job that was read, saved where asked, but the
  // file was not read whole: the command fails.
  const bool read_whole = errors_passed_over == 0;
  if (!read_whole)
    for (const std::string& t : transcript.messages()) err << t << "\n";
  const size_t before_save = transcript.size();
  if (!save_path.empty() &&
      !save_job_file(save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1))
    return transcript.report_failure(err, "load: the job could not be saved", before_save);
  if (dump) out << dump_job();
  if (!read_whole) err << "camtool: load: the job file was not read whole\n";
  return read_whole ? 0 : 1;
}

}  // namespace camtool
