// camtool export: the File > Export road without a window: the chosen layers into one Gerber file.

#include <ostream>

#include "formats/export_driver.h"
#include "formats/import_dispatcher.h"
#include "formats/report_file.h"
#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "platform/file_type/file_type_guess.h"
#include "tools/camtool.h"
#include "tools/status_transcript.h"
#include "utility/messages.h"

namespace camtool {

namespace {

void export_help(std::ostream& os) {
  os << "usage: camtool export --layers SET --format extended|basic|mda --out PATH [JOB | FILES...]\n\n"
        "Writes the layers of SET (such as 1-3,5 or All) of the job into the one file PATH as Extended\n"
        "Gerber (RS-274X), Basic Gerber or MDA Autoplot, replacing PATH only when the whole file was\n"
        "written. A JOB file is opened as File > Open does; FILES are imported (one layer per file, as\n"
        "camtool import does). Either way the job lives for this command; without them the job held by\n"
        "the process is written.\n";
}

// Restores the layers' mark bits on every way out.
struct MARK_SCOPE {
  uint8_t saved[256];
  MARK_SCOPE() {
    for (int l = 0; l < 256; ++l) saved[l] = layer_attrs[l].cfg.state & LAYER_MARKED;
  }
  ~MARK_SCOPE() {
    for (int l = 0; l < 256; ++l)
      layer_attrs[l].cfg.state = static_cast<uint8_t>((layer_attrs[l].cfg.state & ~LAYER_MARKED) | saved[l]);
  }
};

// A job file starts with its header line; anything else is imported.
bool is_job_file(const std::string& path) {
  IMPORT_GUESSFILE record;
  record.path = path;
  return GuessFileType(&record, 0, nullptr, 0) && record.result.kind == GUESS_JOB;
}

}  // namespace

int cmd_export(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string layers, format_name, path;
  ARGS inputs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      export_help(out);
      return 0;
    }
    if ((a == "--layers" || a == "--format" || a == "--out") && i + 1 < args.size()) {
      (a == "--layers" ? layers : a == "--format" ? format_name : path) = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      export_help(err);
      return 2;
    } else {
      inputs.push_back(a);
    }
  }
  int format;
  if (format_name == "extended") format = EXPORT_EXTENDED;
  else if (format_name == "basic") format = EXPORT_BASIC;
  else if (format_name == "mda") format = EXPORT_MDA;
  else {
    export_help(err);
    return 2;
  }
  if (layers.empty() || path.empty()) {
    export_help(err);
    return 2;
  }
  // Whatever stops the command is printed as the user would have read it, with its file and line.
  STATUS_TRANSCRIPT transcript;
  auto print_messages = [&] {
    for (const std::string& t : transcript.messages()) err << t << "\n";
  };
  struct NEW_JOB_AFTER {
    bool active = false;
    ~NEW_JOB_AFTER() {
      if (active) clear_database(true, false);
    }
  } new_job_after;
  if (inputs.size() == 1 && is_job_file(inputs[0])) {
    clear_database(true, false);
    new_job_after.active = true;
    if (!load_job_file(inputs[0], false)) {
      print_messages();
      err << "camtool: export: the job file could not be opened\n";
      return 1;
    }
  } else if (!inputs.empty()) {
    install_report_file_hooks();
    clear_database(true, false);
    new_job_after.active = true;
    CFile_List list;
    list.names = inputs;
    if (!import_file_list_guessed(list)) {
      print_messages();
      err << "camtool: export: the files could not be imported\n";
      return 1;
    }
  }
  LAYER_SET set;
  layer_set_from_text(set, layers.c_str());
  if (!set.any()) {
    err << "camtool: export: no layers in '" << layers << "'\n";
    return 2;
  }
  MARK_SCOPE marks;
  for (int l = 1; l <= MAX_LAYER; ++l)
    layer_attrs[l].cfg.state = static_cast<uint8_t>(layer_attrs[l].cfg.state & ~LAYER_MARKED);
  mark_layers(set);
  const size_t before_export = transcript.size();
  if (!export_files(path, format)) {
    for (const std::string& t : transcript.messages(before_export)) err << t << "\n";
    err << "camtool: export failed\n";
    return 1;
  }
  out << status_line_text << "\n";
  return 0;
}

}  // namespace camtool
