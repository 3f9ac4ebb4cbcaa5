/*
 * Turns a dropped file into an import on the current layer. The file-type guess is mapped to a
 * keyword, the keyword's position in the table gives the drop kind, and the kind selects the
 * importer. Most importers share one routine that renames the layer, adjusts its type and undoes
 * both if nothing arrives. Layer and import kind travel through shared state, so both must be set
 * before the import runs.
 */
#include "analysis/layer_file_drop.h"

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/netlist_import.h"
#include "model/el_handle.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/selection_filter.h"
#include "platform/file_type/file_type_guess.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

// The order must match DROP_FILE_KIND, because a keyword's index is used directly as the kind:
// "BIN" at index 4 is DROP_JOB.
const char* const DROP_FILE_KEYWORDS[] = {"GERBER",
                                          "MDA",
                                          "EXT. GERBER",
                                          "HPGL",
                                          "BIN",
                                          "IPC-D-356",
                                          "F04",
                                          "APERTURE",
                                          "NC-Excellon",
                                          "NC-Wessel",
                                          "NC-Sieb & Meyer",
                                          "DPF",
                                          "ODB++",
                                          "PAK",
                                          "ZIP",
                                          "ARJ",
                                          "LZH",
                                          "ENVIRONMENT",
                                          nullptr};

namespace {

constexpr int UNKNOWN_FILE_TYPE_ERROR = 97;

// Several guesses can share a keyword, such as the two that give "GERBER"; a guess with no keyword
// gives an empty string.
const char* keyword_of_guess(int kind) {
  switch (kind) {
    case GUESS_GERBER_D:
    case GUESS_CONVERTER_GERBER: return "GERBER";
    case GUESS_GERBER_MDA: return "MDA";
    case GUESS_GERBER_X: return "EXT. GERBER";
    case GUESS_HPGL: return "HPGL";
    case GUESS_JOB: return "BIN";
    case GUESS_IPC_D_356: return "IPC-D-356";
    case GUESS_APERTURE_LIST: return "APERTURE";
    case GUESS_EXCELLON:
    case GUESS_NC_NEEDS_TOOLS: return "NC-Excellon";
    case GUESS_WESSEL: return "NC-Wessel";
    case GUESS_SIEB_MEYER: return "NC-Sieb & Meyer";
    case GUESS_DPF: return "DPF";
    case GUESS_ZIP: return "ZIP";
    case GUESS_ENVIRONMENT: return "ENVIRONMENT";
    default: return "";
  }
}

// The file goes to the current layer, as the import of several selected files places each one: the
// layer names the file, and a drill file makes a signal layer a drill layer (and the other way round).
bool import_with_kind(const std::string& path, int kind) {
  // run_import is not passed the kind, so it has to be in place before the call.
  import_kind = kind;
  const int layer = selection_filter.layer;
  LAYER_ATTR& attr = layer_attrs[layer];
  // Kept so that a failed import can undo the new name and type.
  const LAYER_ATTR saved = attr;
  attr.set_name(path.c_str());
  if (kind == IMPORT_NC || kind >= IMPORT_NC_EXCELLON) {
    // A layer that already has a drill type keeps the one it has.
    if (!attr.cfg.is_drill_type()) attr.cfg.type = 2;
  } else if (attr.cfg.is_drill_type()) {
    attr.cfg.type = 0;
  }
  ResetImportOptions(import_options, false);
  const LAYER_SET target = LAYER_SET::single(layer);
  if (!run_import(0, 0, &target, true, 0.0, 0.0)) {
    // The old attributes return only if the layer is empty. If it holds elements, the new name and
    // type stay even though the import failed.
    if (!layer_has_elements(layer)) attr = saved;
    return false;
  }
  shorten_layer_names(import_run.imported_layers);
  return true;
}

// The dialect goes both into the stored settings, where it remains after the import, and into the
// kind: dialect 2 gives IMPORT_NC_EXCELLON + 2.
bool import_nc(const std::string& path, int8_t dialect) {
  IMPORT_SETTINGS settings = import_settings();
  settings.drill_format.dialect = dialect;
  store_import_settings(settings);
  return import_with_kind(path, IMPORT_NC_EXCELLON + dialect);
}

// The next layer, 255 wrapping to 1 with a warning beep; the status line names it.
void step_current_layer() {
  int next = selection_filter.layer + 1;
  if (next > MAX_LAYER) {
    next = 1;
    beep_warning();
  }
  selection_filter.set_layer(next, true);
}

}  // namespace

std::string FileType(const std::string& path) {
  IMPORT_GUESSFILE record;
  record.path = path;
  if (!GuessFileType(&record, 0, nullptr, 0)) return {};
  return keyword_of_guess(record.result.kind);
}

int drop_file_kind(const std::string& keyword) { return keyword_index(keyword.c_str(), DROP_FILE_KEYWORDS); }

// Kinds that have a keyword but no case here, such as "ZIP" at 14, end in the same error as an
// unknown file. For example, "EXT. GERBER" has index 2 and runs the Gerber import.
bool import_dropped_file(const std::string& path) {
  const int kind = drop_file_kind(FileType(path));
  switch (kind) {
    case DROP_GERBER:
    case DROP_MDA:
    case DROP_EXT_GERBER: return import_with_kind(path, IMPORT_GERBER);
    case DROP_HPGL: return import_with_kind(path, IMPORT_HPGL);
    case DROP_JOB:
      return import_job_file(path, selection_filter.layer, current_flash_position.x, current_flash_position.y, true,
                             false);
    case DROP_IPC_D_356:
    case DROP_F04: return import_dropped_netlist(path, selection_filter.layer);
    case DROP_APERTURE: return convert_aperture_file(path.c_str(), 0);
    case DROP_NC_EXCELLON: return import_nc(path, 0);
    case DROP_NC_WESSEL: return import_nc(path, 1);
    case DROP_NC_SIEB_MEYER: return import_nc(path, 2);
    case DROP_DPF: return import_with_kind(path, IMPORT_DPF);
    case DROP_ODB: return import_with_kind(path, IMPORT_CONVERTER_GERBER);
    default: break;
  }
  show_error_number(UNKNOWN_FILE_TYPE_ERROR, path.c_str());
  return false;
}

// A layer out of range returns 0 and leaves the current layer alone. Three files dropped on layer
// 254 go to 254, 255 and 1.
int drop_files_on_layer(const std::vector<std::string>& paths, int layer) {
  if (layer < 1 || layer > MAX_LAYER) return 0;
  selection_filter.set_layer(layer, true);
  int imported = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Files after the failure are not tried, so the count is also the index of the file that
    // failed.
    if (!import_dropped_file(paths[i])) break;
    ++imported;
    // Stepping only between files leaves the last file's layer current.
    if (i + 1 < paths.size()) step_current_layer();
  }
  return imported;
}
