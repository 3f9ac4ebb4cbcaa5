// camtool import: files, a folder or a zip archive imported one layer per file, as File > Import
// does, in the Batch messages mode.

#include <filesystem>
#include <ostream>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/report_file.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "tools/camtool.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"

namespace camtool {

namespace {

void import_help(std::ostream& os) {
  os << "usage: camtool import FILE... [--save JOB] [--dump]\n\n"
        "Imports the files into a new job, one layer per file, as File > Import does: each file's kind\n"
        "and data format are guessed. A folder or a zip archive imports every file in it. Redefined D\n"
        "codes of a folder, archive or list import are logged to \"Transcode Report.txt\" in its folder.\n"
        "Prints the summary message; messages shown on the way go to standard error.\n\n"
        "  --dump       print the job's canonical listing after the import\n"
        "  --save JOB   save the imported job to a job file (the lowest version that holds it, with\n"
        "               nets and step-and-repeat blocks)\n";
}

}  // namespace

int cmd_import(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string save_path;
  bool dump = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      import_help(out);
      return 0;
    }
    if (a == "--dump") {
      dump = true;
    } else if (a == "--save") {
      if (i + 1 >= args.size()) {
        err << "camtool: --save needs the job file's name\n";
        return 2;
      }
      save_path = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      err << "camtool: unknown option '" << a << "'\n";
      import_help(err);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    import_help(err);
    return 2;
  }

  install_report_file_hooks();
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  // The job lives for this command only (camtool may run several commands in one process).
  struct NEW_JOB_AFTER {
    ~NEW_JOB_AFTER() { clear_database(true, false); }
  } new_job_after;
  last_error_number = 0;
  bool ok;
  std::error_code ec;
  if (files.size() == 1 && std::filesystem::is_directory(files[0], ec)) {
    std::string result;
    ok = import_directory(result, true, files[0].c_str());
  } else if (files.size() == 1 && has_extension(files[0].c_str(), "zip")) {
    std::string result;
    ok = import_zip(result, files[0].c_str());
  } else {
    CFile_List list;
    list.names = files;
    ok = import_file_list_guessed(list);
  }

  // After a success the last text is the summary and what came before it the messages of the way;
  // after a failure every text is a message, the last one saying why the import stopped. So are
  // the save's texts.
  const std::vector<std::string> shown = transcript.messages();
  const size_t messages = ok && !shown.empty() ? shown.size() - 1 : shown.size();
  for (size_t i = 0; i < messages; ++i) err << shown[i] << "\n";
  if (messages < shown.size()) out << shown.back() << "\n";
  if (ok && !save_path.empty()) {
    const size_t before = transcript.size();
    ok = save_job_file(save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
    for (const std::string& t : transcript.messages(before)) err << t << "\n";
  }
  if (dump) out << dump_job();
  return ok ? 0 : 1;
}

}  // namespace camtool
