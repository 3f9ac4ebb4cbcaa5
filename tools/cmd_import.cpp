// camtool import: files, a folder or a zip archive imported one layer per file, as File > Import
// does, in the Batch messages mode.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <ostream>
#include <vector>

#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/nc_reader.h"
#include "formats/report_file.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/text_units.h"

namespace camtool {

namespace {

void import_help(std::ostream& os) {
  os << "usage: camtool import FILE... [--save JOB] [--dump] [--kind drill [DRILL OPTIONS]]\n"
        "                             [--kind hpgl [HPGL OPTIONS]] [--kind dpf]\n"
        "       camtool import --kind odb PATH [--save JOB] [--dump]\n\n"
        "Imports the files into a new job, one layer per file, as File > Import does: each file's kind\n"
        "and data format are guessed (a drill program without a header takes its number format, units\n"
        "and zeros from an nc_param.txt beside it). A folder or a zip archive imports every file in\n"
        "it, also among other files. An environment file (.env) alone imports its apertures and layers\n"
        "with the data files the layers name, looked for beside it and read in its number format unless\n"
        "they state their own. A Gerber file that states neither its format nor its apertures (Basic\n"
        "Gerber) with an environment of its name beside it (top.gbr and top.env, as the export writes\n"
        "them) takes both from it. A file that does not exist fails the import. A block that cannot be\n"
        "read costs only itself: the rest of the file is imported (and saved with --save), the error\n"
        "is told with its file and line, and the import fails.\n"
        "Relative paths are taken from where camtool was started. Redefined D codes of a folder,\n"
        "archive or list import are logged to \"Transcode Report.txt\" in its folder.\n"
        "Prints the summary message; messages shown on the way go to standard error.\n\n"
        "  --dump       print the job's canonical listing after the import\n"
        "  --save JOB   save the imported job to a job file (the lowest version that holds it, with\n"
        "               nets and step-and-repeat blocks)\n"
        "  --kind drill read the files as NC drill and rout programs with the Drill Options below\n"
        "               instead of guessing; what a file states itself (M48, INCH/METRIC, FMAT, the\n"
        "               Sieb & Meyer format number) still rules unless --nc-fixed is given\n\n"
        "Drill Options (with --kind drill; unset ones keep the settings' values):\n"
        "  --nc-dialect excellon|wessel|sieb-meyer\n"
        "  --nc-zeros leading|trailing|all|decimal   the zeros the numbers omit, or all digits, or a\n"
        "                                            decimal point\n"
        "  --nc-digits I.D                           integer and decimal digits, such as 2.4 or 3.3\n"
        "  --nc-units inch|metric\n"
        "  --nc-coordinates absolute|incremental\n"
        "  --nc-tool-units-opposite                  tool diameters in the other unit\n"
        "  --nc-first-dcode N                        first D code of the tool apertures (10..9999)\n"
        "  --nc-ignore-zero-set                      G92/G93 and M49 FA zero sets are ignored\n"
        "  --nc-format 1|2                           Excellon Format 1 or 2 M codes\n"
        "  --nc-m00 end|ignore|tool                  Excellon M00: end of program, ignored, next tool\n"
        "  --nc-block-delete follow|read|delete      '/' blocks: as BLKD says, read, deleted\n"
        "  --nc-fixed                                the options above hold against the pre-scan and\n"
        "                                            the file's own format statements\n\n"
        "  --kind odb   PATH is an ODB++ job (a folder, or a .tgz, .tar or .zip archive of one): one\n"
        "               layer per matrix layer with its name, type and board layer number, the\n"
        "               profile as a board outline, then the job's netlist and components\n\n"
        "IPC-D-356 netlists and component lists: camtool import --kind netinfo|netlist|components --help\n"
        "Bitmaps: camtool import --kind bitmap --help\n";
}

void hpgl_help(std::ostream& os) {
  os << "\nHPGL Options (with --kind hpgl: File > Import > HPGL, consecutive layers):\n"
        "  --hpgl-first-dcode N  pen n draws with D code N + n - 1 (10..9899; 101)\n"
        "  --hpgl-pads           zero-length draws become pads (else they are ignored)\n"
        "  --hpgl-ignore-ip      IP commands change nothing\n"
        "  --hpgl-isotropic      user scaling is isotropic (the default)\n"
        "  --hpgl-text-dcode N|auto  the D code of labels (auto, the default: chosen automatically)\n"
        "  --hpgl-no-fills       filled polygons, rectangles and wedges are ignored\n"
        "  --hpgl-no-apertures   pens' D codes are not given round apertures of the pens' widths\n";
}

// One --hpgl-... option into the options; false when it is not one; a missing value or one it does
// not take is refused naming the option.
bool read_hpgl_option(const ARGS& args, size_t& i, HPGL_IMPORT_OPTIONS& o) {
  const std::string& a = args[i];
  auto value = [&](int32_t low, int32_t high, int32_t& out) {
    if (i + 1 >= args.size()) refuse_argument(a, "it needs a value");
    out = static_cast<int32_t>(option_number(a, args[++i], low, high));
    return true;
  };
  if (a == "--hpgl-first-dcode") return value(10, 9899, o.first_dcode);
  if (a == "--hpgl-text-dcode") {
    if (i + 1 < args.size() && args[i + 1] == "auto") {
      ++i;
      o.flags |= HPGL_AUTO_TEXT_DCODE;
      return true;
    }
    return value(10, 9999, o.text_dcode);
  }
  const std::pair<const char*, uint8_t> flags[] = {
      {"--hpgl-pads", HPGL_MAKE_PADS},
      {"--hpgl-ignore-ip", HPGL_IGNORE_IP},
      {"--hpgl-isotropic", HPGL_ISOTROPIC},
      {"--hpgl-no-fills", HPGL_IGNORE_FILLS},
      {"--hpgl-no-apertures", HPGL_DEFINE_PEN_APERTURES},
  };
  for (const auto& [name, flag] : flags) {
    if (a != name) continue;
    if (flag == HPGL_DEFINE_PEN_APERTURES) o.flags &= static_cast<uint8_t>(~flag);
    else o.flags |= flag;
    return true;
  }
  return false;
}

// The files as HPGL plots with the HPGL options, as File > Import > HPGL does.
bool import_hpgl_files(const std::vector<std::string>& files, const HPGL_IMPORT_OPTIONS& options) {
  const HPGL_IMPORT_OPTIONS saved_options = hpgl_import_options;
  const int32_t saved_kind = import_kind;
  hpgl_import_options = options;
  import_kind = IMPORT_HPGL;
  const bool ok = import_selected_files(files);
  hpgl_import_options = saved_options;
  import_kind = saved_kind;
  return ok;
}

// The files read as the given kind, as File > Import does for it, instead of guessing.
bool import_files_of_kind(const std::vector<std::string>& files, int32_t kind) {
  const int32_t saved_kind = import_kind;
  import_kind = kind;
  const bool ok = import_selected_files(files);
  import_kind = saved_kind;
  return ok;
}

// The Drill Options a --kind drill import runs with.
struct DRILL_OPTIONS {
  NC_FORMAT format = import_settings().drill_format;
  uint8_t m00 = import_settings().nc_m00;
  uint8_t excellon_format2 = import_settings().excellon_format2;
  uint8_t block_delete = import_settings().excellon_block_delete;
  uint8_t ignore_zero_set = import_settings().drill_ignore_zero_set;
  bool format_fixed = false;
};

// The index of value among names; -1 when it is none of them.
int choice_index(const std::string& value, std::initializer_list<const char*> names) {
  int index = 0;
  for (const char* name : names) {
    if (value == name) return index;
    ++index;
  }
  return -1;
}

void set_format_flag(NC_FORMAT& f, uint8_t flag, bool on) {
  f.format.flags = static_cast<uint8_t>(on ? f.format.flags | flag : f.format.flags & ~flag);
}

// One --nc-... option of an import (with its value where it takes one) into the Drill Options;
// false for an unknown option; a missing value or one it does not take is refused naming the option.
bool read_drill_option(const ARGS& args, size_t& i, DRILL_OPTIONS& o) {
  const std::string& a = args[i];
  if (a == "--nc-fixed") {
    o.format_fixed = true;
    return true;
  }
  if (a == "--nc-ignore-zero-set") {
    o.ignore_zero_set = 1;
    return true;
  }
  if (a == "--nc-tool-units-opposite") {
    o.format.nc_flags = static_cast<uint8_t>(o.format.nc_flags | 0x80);
    return true;
  }
  const std::initializer_list<const char*> valued = {"--nc-dialect", "--nc-zeros",       "--nc-digits",
                                                     "--nc-units",   "--nc-coordinates", "--nc-first-dcode",
                                                     "--nc-format",  "--nc-m00",         "--nc-block-delete"};
  if (choice_index(a, valued) < 0) return false;
  if (i + 1 >= args.size()) refuse_argument(a, "it needs a value");
  const std::string& v = args[++i];
  // The index of the value among the words the option takes; refused naming them otherwise.
  const auto choice = [&](std::initializer_list<const char*> words, const char* takes) {
    const int index = choice_index(v, words);
    if (index < 0) refuse_option_value(a, v, takes, false);
    return index;
  };
  if (a == "--nc-dialect") {
    o.format.dialect =
        static_cast<int8_t>(choice({"excellon", "wessel", "sieb-meyer"}, "excellon, wessel or sieb-meyer"));
  } else if (a == "--nc-zeros") {
    // The numbers of the zero mode: trailing omitted, leading omitted, all digits, decimal point.
    set_nc_zero_mode(o.format, choice({"trailing", "leading", "all", "decimal"}, "leading, trailing, all or decimal"));
  } else if (a == "--nc-digits") {
    const NUMBER_DIGITS d = digits_option(a, v, 0);
    o.format.format.int_digits = static_cast<uint8_t>(d.integer);
    o.format.format.dec_digits = static_cast<uint8_t>(d.decimals);
  } else if (a == "--nc-units") {
    set_format_flag(o.format, CF_METRIC, choice({"inch", "metric"}, "inch or metric") == 1);
  } else if (a == "--nc-coordinates") {
    set_format_flag(o.format, CF_ABSOLUTE, choice({"incremental", "absolute"}, "absolute or incremental") == 1);
  } else if (a == "--nc-first-dcode") {
    o.format.first_new_dcode = static_cast<int32_t>(option_number(a, v, 10, 9999));
  } else if (a == "--nc-format") {
    o.excellon_format2 = static_cast<uint8_t>(choice({"1", "2"}, "1 or 2"));
  } else if (a == "--nc-m00") {
    o.m00 = static_cast<uint8_t>(choice({"end", "ignore", "tool"}, "end, ignore or tool"));
  } else {
    o.block_delete = static_cast<uint8_t>(choice({"follow", "read", "delete"}, "follow, read or delete"));
  }
  return true;
}

// The Drill Options in force while it lives, in the import settings the pages store and the reader
// reads; as they were afterwards (camtool may run several commands in one process).
class DRILL_OPTIONS_SCOPE {
 public:
  explicit DRILL_OPTIONS_SCOPE(const DRILL_OPTIONS& o) : saved_settings_(import_settings()), saved_kind_(import_kind) {
    IMPORT_SETTINGS s = saved_settings_;
    s.drill_format = o.format;
    s.nc_m00 = o.m00;
    s.excellon_format2 = o.excellon_format2;
    s.excellon_block_delete = o.block_delete;
    s.drill_ignore_zero_set = o.ignore_zero_set;
    store_import_settings(s);
  }
  ~DRILL_OPTIONS_SCOPE() {
    store_import_settings(saved_settings_);
    import_kind = saved_kind_;
  }
  DRILL_OPTIONS_SCOPE(const DRILL_OPTIONS_SCOPE&) = delete;
  DRILL_OPTIONS_SCOPE& operator=(const DRILL_OPTIONS_SCOPE&) = delete;

 private:
  IMPORT_SETTINGS saved_settings_;
  int32_t saved_kind_;
};

// The files as NC programs, each on the next empty layer, with the Drill Options; stops at the first
// file that fails. Shows "N files imported" when all were.
bool import_drill_files(const std::vector<std::string>& files, const DRILL_OPTIONS& options) {
  DRILL_OPTIONS_SCOPE drill_options(options);
  MESSAGE_SCOPE scope;
  for (const std::string& path : files) {
    ResetImportOptions(import_options, false);
    if (options.format_fixed) import_options.flags |= IMPF_FORMAT_FIXED;
    import_kind = IMPORT_NC;
    model_hooks::set_filter_layer(first_empty_layer(model_hooks::filter_layer()), false);
    layer_attrs[0].name = path;
    if (!run_import(0, 0, nullptr, false, 0.0, 0.0)) return false;
    shorten_layer_names(import_run.imported_layers);
  }
  std::string text = count_found_text(static_cast<int>(files.size()), "file", "imported");
  if (last_message_code != 0) text += paren_suffix("with warnings");
  show_info_text(text.c_str());
  return true;
}

int import_command(const ARGS& args, std::ostream& out, std::ostream& err, std::vector<std::string>& files) {
  const size_t options = options_end(args);
  for (size_t i = 0; i + 1 < options; ++i)
    if (args[i] == "--kind" && is_net_import_kind(args[i + 1])) return cmd_import_nets(args, out, err);
  for (size_t i = 0; i + 1 < options; ++i)
    if (args[i] == "--kind" && args[i + 1] == "bitmap") return cmd_import_bitmap(args, out, err);
  std::string save_path;
  bool dump = false;
  bool drill = false;
  bool drill_option_given = false;
  DRILL_OPTIONS drill_options;
  bool hpgl = false, hpgl_option_given = false, dpf = false, odb = false;
  HPGL_IMPORT_OPTIONS hpgl_options = hpgl_import_options;
  for (size_t i = 0; i < options; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      import_help(out);
      hpgl_help(out);
      return 0;
    }
    if (a == "--dump") {
      dump = true;
    } else if (a == "--save") {
      if (i + 1 >= options) refuse_argument(a, "it needs the job file's name");
      save_path = args[++i];
    } else if (a == "--kind" && i + 1 < args.size() && args[i + 1] == "hpgl") {
      hpgl = true;
      ++i;
    } else if (a == "--kind" && i + 1 < args.size() && args[i + 1] == "dpf") {
      dpf = true;
      ++i;
    } else if (a == "--kind" && i + 1 < args.size() && args[i + 1] == "odb") {
      odb = true;
      ++i;
    } else if (a.rfind("--hpgl-", 0) == 0) {
      const size_t option = i;
      if (!read_hpgl_option(args, i, hpgl_options)) refuse_argument(arguments_from(args, option, i), "no HPGL option");
      hpgl_option_given = true;
    } else if (a == "--kind") {
      if (i + 1 >= options || args[i + 1] != "drill")
        refuse_argument(arguments_from(args, i, i + 1),
                        "the kind is drill, hpgl, dpf, odb, netinfo, netlist, components or bitmap");
      drill = true;
      ++i;
    } else if (a.rfind("--nc-", 0) == 0) {
      const size_t option = i;
      if (!read_drill_option(args, i, drill_options))
        refuse_argument(arguments_from(args, option, i), "no drill option");
      drill_option_given = true;
    } else if (a.size() > 1 && a[0] == '-') {
      refuse_argument(a, "unknown option");
    } else {
      files.push_back(a);
    }
  }
  for (size_t i = options + 1; i < args.size(); ++i) files.push_back(args[i]);
  if (files.empty()) refuse_missing("FILE");
  if (drill_option_given && !drill) refuse_argument("--nc-...", "the drill options go with --kind drill");
  if (odb && files.size() != 1) refuse_argument(files[1], "--kind odb imports one job (a folder or an archive)");
  if (hpgl_option_given && !hpgl) refuse_argument("--hpgl-...", "the HPGL options go with --kind hpgl");

  install_report_file_hooks();
  STATUS_TRANSCRIPT transcript;
  clear_database(true, false);
  // The job lives for this command only (camtool may run several commands in one process).
  struct NEW_JOB_AFTER {
    ~NEW_JOB_AFTER() { clear_database(true, false); }
  } new_job_after;
  last_error_number = 0;
  bool ok;
  if (drill) {
    ok = import_drill_files(files, drill_options);
  } else if (hpgl) {
    ok = import_hpgl_files(files, hpgl_options);
  } else if (dpf) {
    ok = import_files_of_kind(files, IMPORT_DPF);
  } else if (odb) {
    ok = import_files_of_kind(files, IMPORT_CONVERTER_GERBER);
  } else {
    ok = import_inputs(files);
  }

  // A file with errors that were passed over keeps what it holds (saved where asked), but the import
  // did not read it whole: the command fails, its errors told with their files and lines.
  const bool read_whole = errors_passed_over == 0;
  // After a success the last text is the summary and what came before it the messages of the way;
  // after a failure every text is a message, the last one saying why the import stopped. So are
  // the save's texts.
  const std::vector<std::string> shown = transcript.messages();
  const size_t messages = ok && !shown.empty() ? shown.size() - 1 : shown.size();
  for (size_t i = 0; i < messages; ++i) err << shown[i] << "\n";
  if (messages < shown.size()) out << shown.back() << "\n";
  // A refusal is never silent, even one whose reader found no words for it.
  if (!ok && shown.empty()) err << "camtool: import: nothing was imported\n";
  if (ok && !save_path.empty()) {
    const size_t before = transcript.size();
    ok = save_job_file(save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
    for (const std::string& t : transcript.messages(before)) err << t << "\n";
  }
  if (dump) out << dump_job();
  return ok && read_whole ? 0 : 1;
}

}  // namespace

int cmd_import(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  try {
    return import_command(args, out, err, files);
  } catch (const std::bad_alloc& e) {
    // What the readers did not bound (a job too large to list, say) runs out of memory here: the job
    // is gone with the unwinding, and the answer is the numbered message, never an abort. Work
    // refused for its size says the bound it met.
    const auto* bound = dynamic_cast<const WORK_BOUND_EXCEPTION*>(&e);
    if (bound) err << "Error 42: " << format_message_text(true, 42, bound->text.c_str());
    else err << "Error 43: " << format_message_text(true, 43);
    for (size_t i = 0; i < files.size(); ++i) err << (i == 0 ? " File '" : ", '") << files[i] << "'";
    err << "\n";
    return 1;
  }
}

}  // namespace camtool
