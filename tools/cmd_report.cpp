// camtool report: appends the job report of File > Report > Generate... to a report file.

#include <ostream>

#include "formats/import_commands.h"
#include "formats/job_report.h"
#include "formats/report_file.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/messages.h"

namespace camtool {

namespace {

// Turns the command line into a job path and a report path, loads the job and has generate_report
// append to the report. The job path is passed as an argument, but the report path goes through
// set_report_name, because generate_report takes none. The transcript has to exist before the
// load, as both failure exits are written from it.
void report_help(std::ostream& os) {
  os << "usage: camtool report --out PATH JOB\n\n"
        "Opens the job file JOB and appends its job report (layers, D codes in use, D codes by size,\n"
        "the layers of each D code, NC tools) as a new section to the report file PATH.\n"
        "Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

}  // namespace

int cmd_report(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string job, report;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      report_help(out);
      return 0;
    }
    if (in.is("--out")) report = in.value();
    else if (in.is_option()) in.refuse("unknown option");
    else if (job.empty()) job = in.arg();
    else in.refuse("one job file only");
  }
  if (job.empty()) refuse_missing("JOB");
  if (report.empty()) refuse_missing("--out PATH");
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  const JOB_FILE_SCOPE scope(job);
  // Takes the name back on either exit, after a refused job as well as after a report, so the path
  // set below does not outlast the command.
  struct REPORT_NAME_RESET {
    ~REPORT_NAME_RESET() { set_report_name(nullptr); }
  } report_name_reset;
  if (!load_whole_job_file(job)) return transcript.report_failure(err, "report: the job file was refused");
  set_report_name(report.c_str());
  // Marks where the load's messages end, so the failure exit below can start at those of
  // generate_report, whose empty result means failure.
  const size_t before_report = transcript.size();
  const std::string message = generate_report();
  if (message.empty()) return transcript.report_failure(err, "report: the report was not written", before_report);
  out << message << "\n";
  return 0;
}

}  // namespace camtool
