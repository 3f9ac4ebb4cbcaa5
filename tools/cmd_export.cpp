// camtool export: the File > Export road without a window: the chosen layers into one file, or layer
// by layer into the files their names give.

#include <ostream>
#include <string>
#include <vector>

#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/export_options_pages.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/nc_writer.h"
#include "formats/report_file.h"
#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "platform/file_type/file_type_guess.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/rout_args.h"
#include "tools/status_transcript.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

void export_help(std::ostream& os) {
  os << "usage: camtool export --layers SET --format F --out PATH|--per-layer [OPTIONS] [JOB | FILES...]\n\n"
        "Writes the layers of SET (such as 1-3,5 or All) of the job into the one file PATH, replacing PATH\n"
        "only when the whole file was written; --per-layer writes each layer into the file its name gives.\n"
        "As File > Export, only the visible layers that hold elements are written: a hidden layer of SET is\n"
        "named on standard error and left out, and a SET with none to write is refused.\n"
        "F is extended (Gerber RS-274X), basic (Basic Gerber), mda (MDA Autoplot), dpf, hpgl (cutter\n"
        "code), or one of the NC drill and rout dialects excellon, wessel, sieb-meyer. Basic Gerber\n"
        "states neither its number format nor its apertures: beside each Basic file goes an environment\n"
        "file of its name with the extension env (top.gbr -> top.env) that holds them, with the layers\n"
        "written into the file; importing the file, or the environment, reads the two together. A JOB file\n"
        "is opened as File > Open does; FILES are imported (one layer per file, as camtool import does).\n"
        "Either way the job lives for this command; without them the job held by the process is written.\n\n"
        "NC options (the NC output settings; unset ones keep the settings' defaults: Excellon Format 2,\n"
        "inch 2.4 with trailing zeros omitted, the tool table, the INCH/METRIC line, G90/M72):\n"
        "  --nc-units inch|metric         coordinate unit\n"
        "  --nc-digits I.D                integer and decimal digits, such as 2.4 or 3.3\n"
        "  --nc-zeros leading|trailing|all|decimal\n"
        "                                 zeros omitted (leading or trailing), all digits, or a decimal point\n"
        "  --nc-tool-table                write the tool table\n"
        "  --nc-no-tool-table             leave the tool table out\n"
        "  --nc-no-units-line             leave the Excellon INCH/METRIC line out\n"
        "  --nc-sr-codes                  step-and-repeat blocks as pattern codes instead of copies\n"
        "  --nc-format1                   Excellon Format 1 M codes\n";
  rout_options_help(os);
  os << "\nConfirmed option page settings (as the Fields and Excellon pages store them):\n"
        "  --omit-g74-g75                 Fields page \"Omit G74/G75\" (Basic Gerber only)\n"
        "  --two-digit-fields             Fields page \"2-digit D and G fields\"\n"
        "  --nc-units-line                Excellon page \"INCH/METRIC line\"\n";
  os << "\nHPGL options (as the HPGL Export Options dialog stores them):\n"
        "  --hpgl-pads none|pen-down|circles  pads not cut, cut as a pen-down plunge, or as circles\n";
  os << "\nDPF options:\n"
        "  --dpf-units inch|mil|mm        coordinate unit (inch when not given)\n"
        "  --dpf-netlist                  net numbers on the records and the net-name table\n";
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

int nc_dialect_of(const std::string& name) {
  if (name == "excellon") return 0;
  if (name == "wessel") return 1;
  if (name == "sieb-meyer") return 2;
  return -1;
}

// One --nc-... option (with its value where it takes one) into the NC output settings; false for an
// unknown option; a value the option does not take is refused naming it.
bool read_nc_option(const ARGS& args, size_t& i, NC_FORMAT& o) {
  const std::string& a = args[i];
  auto set_flag = [](uint8_t& flags, uint8_t bit) { flags = static_cast<uint8_t>(flags | bit); };
  if (a == "--nc-tool-table") set_flag(o.nc_flags, NCO_TOOL_PARAMETERS);
  else if (a == "--nc-no-tool-table") o.nc_flags = static_cast<uint8_t>(o.nc_flags & ~NCO_TOOL_PARAMETERS);
  else if (a == "--nc-no-units-line") o.nc_flags = static_cast<uint8_t>(o.nc_flags & ~NCO_UNITS_LINE);
  else if (a == "--nc-sr-codes") set_flag(o.nc_flags, NCO_SR_CODES);
  else if (a == "--nc-format1") o.excellon_format = 1;
  else if (a != "--nc-units" && a != "--nc-digits" && a != "--nc-zeros") return false;
  else if (i + 1 >= args.size()) refuse_argument(a, "it needs a value");
  else {
    const std::string& v = args[++i];
    if (a == "--nc-units") {
      if (v != "inch" && v != "metric") refuse_option_value(a, v, "inch or metric", false);
      o.format.flags = static_cast<uint8_t>(v == "metric" ? o.format.flags | CF_METRIC : o.format.flags & ~CF_METRIC);
    } else if (a == "--nc-digits") {
      const NUMBER_DIGITS d = digits_option(a, v, 1);
      o.format.int_digits = static_cast<uint8_t>(d.integer);
      o.format.dec_digits = static_cast<uint8_t>(d.decimals);
    } else {
      static const char* const modes[] = {"trailing", "leading", "all", "decimal"};
      int mode = -1;
      for (int m = 0; m < 4; ++m)
        if (v == modes[m]) mode = m;
      if (mode < 0) refuse_option_value(a, v, "leading, trailing, all or decimal", false);
      set_nc_zero_mode(o, mode);
    }
  }
  return true;
}

// Puts a process-wide setting back when the command ends, however it ends.
template <class T>
class RESTORE_ON_EXIT {
 public:
  explicit RESTORE_ON_EXIT(T& setting) : setting_(setting), saved_(setting) {}
  ~RESTORE_ON_EXIT() { setting_ = saved_; }
  RESTORE_ON_EXIT(const RESTORE_ON_EXIT&) = delete;
  RESTORE_ON_EXIT& operator=(const RESTORE_ON_EXIT&) = delete;

 private:
  T& setting_;
  const T saved_;
};

// One --dpf-... option (with its value where it takes one) into the DPF options.
bool read_dpf_option(const ARGS& args, size_t& i, DPF_OPTIONS& o) {
  if (args[i] == "--dpf-netlist") {
    o.dpf_flags = static_cast<uint8_t>(o.dpf_flags | DPF_NETLIST);
    return true;
  }
  if (args[i] != "--dpf-units" || i + 1 >= args.size()) return false;
  const std::string& v = args[++i];
  if (v == "inch") o.dpf_units = DPF_UNITS_INCH;
  else if (v == "mil") o.dpf_units = DPF_UNITS_MIL;
  else if (v == "mm") o.dpf_units = DPF_UNITS_MM;
  else return false;
  return true;
}

// The page settings the arguments name, stored as the pages store them on OK.
void confirm_page_settings(int format, bool omit_g74_g75, bool two_digit_fields, bool nc_units_line) {
  static const int commands[] = {ID_EXPORT_BASIC, ID_EXPORT_EXTENDED, ID_EXPORT_MDA};
  if (format <= EXPORT_MDA && (omit_g74_g75 || two_digit_fields)) {
    int32_t& options = export_settings.export_options();
    EXPORT_FIELDS_VALUES fields = load_export_fields(options, export_settings.flash_style);
    fields.omit_g74_g75 |= omit_g74_g75;
    fields.two_digits |= two_digit_fields;
    options = store_export_fields(fields, commands[format], options);
  }
  if (nc_units_line) {
    NC_EXPORT_VALUES nc = load_nc_export_values();
    nc.flags |= NCO_UNITS_LINE;
    store_nc_export_values(nc);
  }
}

}  // namespace

int cmd_export(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string layers, format_name, path;
  ARGS inputs;
  // The output settings this command asks for; the process keeps its own afterwards.
  const RESTORE_ON_EXIT<NC_FORMAT> restore_nc_options(nc_output_options);
  struct RESTORE_ROUT_OPTIONS {
    const ROUT_OUTPUT_OPTIONS saved = rout_output_options();
    ~RESTORE_ROUT_OPTIONS() { set_rout_output_options(saved); }
  } restore_rout_options;
  ROUT_ARGUMENTS rout_arguments{restore_rout_options.saved};
  const RESTORE_ON_EXIT<DPF_OPTIONS> restore_dpf_options(dpf_options);
  const RESTORE_ON_EXIT<int32_t> restore_export_options(export_settings.export_options());
  const RESTORE_ON_EXIT<uint8_t> restore_hpgl_pads(export_page_settings.hpgl_pads);
  bool omit_g74_g75 = false, two_digit_fields = false, nc_units_line = false;
  NC_FORMAT& nc_options = nc_output_options;
  bool per_layer = false;
  int format = -1;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      export_help(out);
      return 0;
    }
    if (in.is("--layers")) {
      const std::string& text = in.value();
      layers = layer_set_argument(in.current(), text);
    } else if (in.is("--format")) {
      format_name = in.value();
      if (format_name == "extended") format = EXPORT_EXTENDED;
      else if (format_name == "basic") format = EXPORT_BASIC;
      else if (format_name == "mda") format = EXPORT_MDA;
      else if (format_name == "dpf") format = EXPORT_DPF;
      else if (format_name == "hpgl") format = EXPORT_HPGL;
      else if (const int dialect = nc_dialect_of(format_name); dialect >= 0) {
        format = EXPORT_NC;
        nc_options.dialect = static_cast<int8_t>(dialect);
      } else {
        in.refuse("the format is extended, basic, mda, dpf, hpgl, excellon, wessel or sieb-meyer");
      }
    } else if (in.is("--out")) {
      path = in.value();
    } else if (in.is("--per-layer")) {
      per_layer = true;
    } else if (in.is("--omit-g74-g75")) {
      omit_g74_g75 = true;
    } else if (in.is("--two-digit-fields")) {
      two_digit_fields = true;
    } else if (in.is("--nc-units-line")) {
      nc_units_line = true;
    } else if (in.is("--hpgl-pads")) {
      export_page_settings.hpgl_pads = static_cast<uint8_t>(in.choice_value({"none", "pen-down", "circles"}));
    } else if (in.is_option() && in.arg().rfind("--dpf-", 0) == 0) {
      in.read_option([&](const ARGS& a, size_t& i) { return read_dpf_option(a, i, dpf_options); });
    } else if (in.is_option() && in.arg().rfind("--nc-", 0) == 0) {
      in.read_option([&](const ARGS& a, size_t& i) { return read_nc_option(a, i, nc_options); });
    } else if (in.is_option() && in.arg().rfind("--rout-", 0) == 0) {
      in.read_option([&](const ARGS& a, size_t& i) { return read_rout_option(a, i, rout_arguments); });
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      inputs.push_back(in.arg());
    }
  }
  if (layers.empty()) refuse_missing("--layers SET");
  if (format < 0) refuse_missing("--format F");
  if (per_layer && !path.empty()) refuse_argument("--per-layer", "it writes the files the layers name, not --out");
  if (!per_layer && path.empty()) refuse_missing("--out PATH or --per-layer");
  // --out names the one file written: the DPF page's forced ".dpf" is for the names the layers give.
  if (!path.empty()) dpf_options.dpf_flags = static_cast<uint8_t>(dpf_options.dpf_flags & ~DPF_FORCE_EXTENSION);
  confirm_page_settings(format, omit_g74_g75, two_digit_fields, nc_units_line);
  // Whatever stops the command is printed as the user would have read it, with its file and line.
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!inputs.empty() && !job.open(inputs, transcript, "export", err)) return 1;
  // A length is in the units of the job it acts on, which only the opened job tells.
  ROUT_OUTPUT_OPTIONS rout_options;
  if (!rout_options_for_job(rout_arguments, rout_options))
    refuse_argument(rout_arguments.chords_argument, "the length is out of range in this job's units");
  set_rout_output_options(rout_options);
  LAYER_SET set;
  if (!layer_set_from_text(set, layers.c_str()) || !set.any()) refuse_argument_error("--layers " + layers, 93);
  MARK_SCOPE marks;
  for (int l = 1; l <= MAX_LAYER; ++l)
    layer_attrs[l].cfg.state = static_cast<uint8_t>(layer_attrs[l].cfg.state & ~LAYER_MARKED);
  // The layers File > Export offers are the visible ones that hold elements; a hidden layer is not
  // written here either.
  LAYER_SET offered = set, hidden = set;
  offered.keep_if(layer_visible_with_elements);
  hidden.keep_if([](int l) { return layer_has_elements(l) && !layer_visible_with_elements(l); });
  // A file of headers only is no export of the layers asked for: none of them holds anything (no
  // job, or a layer the job does not have), or none that holds something is shown.
  if (!offered.any()) {
    const size_t before_refusal = transcript.size();
    show_error_number(hidden.any() ? 148 : 175);
    return transcript.report_failure(err, "export: layers " + layers + (hidden.any() ? " are hidden" : " hold no data"),
                                     before_refusal);
  }
  if (hidden.any()) {
    std::string text;
    err << "camtool: export: hidden layers " << hidden.text(text) << " are not exported\n";
  }
  mark_layers(offered);
  const size_t before_export = transcript.size();
  nc_empty_outputs = 0;
  if (!export_files(path, format)) return transcript.report_failure(err, "export failed", before_export);
  // An NC file without a hole or a path is no drill program, though it was written.
  if (format == EXPORT_NC && nc_empty_outputs > 0)
    return transcript.report_failure(err, "export: nothing to drill", before_export);
  // The messages of the way are told every run, whatever wrote the status line after them (those of
  // the import were told as it ended): the export's without the last file written.
  const std::vector<std::string> exported = transcript.messages(before_export);
  for (size_t i = 0; i + 1 < exported.size(); ++i) err << exported[i] << "\n";
  out << status_line_text << "\n";
  return 0;
}

}  // namespace camtool
