#include "formats/import_dispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include <strings.h>

#include "formats/env_file.h"
#include "formats/import_commands.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/file_type/aperture_conversion.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

GUESS_OFFSET guess_offset;

namespace {

const bool offset_registered = register_reset_state("guessed data offset", [] { guess_offset = GUESS_OFFSET(); });

constexpr const char* TRANSCODE_REPORT_FILE = "Transcode Report.txt";

struct WAIT_CURSOR {
  WAIT_CURSOR() { model_hooks::begin_wait_cursor(); }
  ~WAIT_CURSOR() { model_hooks::end_wait_cursor(); }
  WAIT_CURSOR(const WAIT_CURSOR&) = delete;
  WAIT_CURSOR& operator=(const WAIT_CURSOR&) = delete;
};

// The transcoding log of an import of several files: one report in the files' folder, closed when
// the import ends however it ends. A folder named among a list of files logs into the list's report.
struct TRANSCODE_LOG_SCOPE {
  explicit TRANSCODE_LOG_SCOPE(const std::string& folder) : inner_(!transcode_report_name().empty()) {
    if (inner_) return;
    transcode_set_report_name((folder + TRANSCODE_REPORT_FILE).c_str());
    transcode_begin(folder.c_str());
  }
  ~TRANSCODE_LOG_SCOPE() {
    if (inner_) return;
    transcode_clear_report_name();
    transcode_begin(nullptr);
  }
  TRANSCODE_LOG_SCOPE(const TRANSCODE_LOG_SCOPE&) = delete;
  TRANSCODE_LOG_SCOPE& operator=(const TRANSCODE_LOG_SCOPE&) = delete;

 private:
  bool inner_;
};

uint8_t guessed_format_flags(const GUESS_RESULT& r) {
  uint8_t flags = 0;
  if (r.zeros != GUESS_TRAILING_OMITTED) flags |= CF_LEADING_ZEROS_OMITTED;
  if (r.absolute) flags |= CF_ABSOLUTE;
  if (!r.inch) flags |= CF_METRIC;
  if (r.all_quadrant) flags |= CF_ALL_QUADRANT;
  return flags;
}

uint8_t digits(int32_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 9 ? 9 : n); }

void copy_guessed_gerber_format(const GUESS_RESULT& r) {
  import_options.coord_format = {guessed_format_flags(r), digits(r.integer_digits), digits(r.decimal_digits)};
  import_options.end_of_block = r.asterisk_ends_block ? 0 : 1;
  import_options.character_coding = static_cast<uint8_t>(r.coding >= 0 && r.coding <= 2 ? r.coding : 0);
}

// The import kind a guessed kind is read as; -1 when there is no reader for it here.
int32_t reader_kind(int32_t guessed) {
  switch (guessed) {
    case GUESS_GERBER_X:
    case GUESS_GERBER_D:
    case GUESS_GERBER_MDA: return import_readers::gerber ? IMPORT_GERBER : -1;
    case GUESS_EXCELLON:
    case GUESS_WESSEL:
    case GUESS_SIEB_MEYER: return IMPORT_NC;
    case GUESS_HPGL: return IMPORT_HPGL;
    case GUESS_DPF: return IMPORT_DPF;
    case GUESS_BITMAP: return IMPORT_BITMAP;
    case GUESS_CONVERTER_GERBER: return import_readers::gerber ? IMPORT_CONVERTER_GERBER : -1;
    default: return -1;
  }
}

// What import_guess_record refuses as of no importable kind (its -1).
bool is_unknown_kind(const GUESS_RESULT& entry) {
  return entry.kind != GUESS_DRC_ERRORS && entry.kind != GUESS_ENVIRONMENT && entry.kind != GUESS_APERTURE_LIST &&
         entry.kind != GUESS_JOB && reader_kind(entry.kind) < 0;
}

int nc_dialect_code(int32_t guessed) {
  return guessed == GUESS_WESSEL       ? IMPORT_NC_WESSEL
         : guessed == GUESS_SIEB_MEYER ? IMPORT_NC_SIEB_MEYER
                                       : IMPORT_NC_EXCELLON;
}

// The board layer number of an empty layer: one above that of the nearest lower layer with elements.
void number_empty_layer(int layer) {
  if (layer_has_elements(layer)) return;
  int bnum = 1;
  for (int l = layer - 1; l >= 1; --l) {
    if (layer_has_elements(l)) {
      bnum = layer_attrs[l].cfg.bnum + 1;
      break;
    }
  }
  layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(bnum > MAX_LAYER ? MAX_LAYER : bnum);
}

// Data beyond the coordinate range is shifted by the centre of its extents, once per import, when the
// user agrees.
bool choose_guessed_offset(const GUESS_RESULT& r, double& offset_x, double& offset_y) {
  if (r.needs_offset && !guess_offset.chosen) {
    const double cx = std::floor((r.extents[0] + r.extents[2]) / 2);
    const double cy = std::floor((r.extents[1] + r.extents[3]) / 2);
    if (cx != 0 || cy != 0) {
      // Whole units, every digit of them, and no "-0" for an axis that stays.
      const std::string shift = "(" + ftoa_trim(-cx, 1) + ", " + ftoa_trim(-cy, 1) + ") " + (r.inch ? "inches" : "mm");
      if (!warning_number(62, WARN_ASK_ALWAYS, r.path.c_str(), max_extent_text(), shift.c_str())) return false;
      double factor = r.inch ? 1e6 : 1e5;
      if (r.inch && job_metric) factor *= 2.54;
      else if (!r.inch && !job_metric) factor /= 2.54;
      guess_offset.chosen = true;
      guess_offset.x = cx * factor;
      guess_offset.y = cy * factor;
    }
  }
  offset_x = guess_offset.chosen ? guess_offset.x : 0;
  offset_y = guess_offset.chosen ? guess_offset.y : 0;
  return true;
}

// The folder of the path; a bare file name lies in the current directory, which names the job and
// holds the transcoding report as a folder given in full would.
std::string folder_part(const char* path) {
  std::string absolute, folder;
  make_absolute_path(absolute, path, nullptr);
  folder_of(folder, absolute.c_str());
  return folder;
}

// A file of a list or folder that failed after its message was shown, and that the files after it
// do not depend on (an aperture list that cannot be converted): the import goes on without it, and
// the recorded error must not stop the next file. Passed over without a question (the Batch and
// Background modes) it counts with the errors passed over: the import's result says it was not whole.
void pass_over_told_failure() {
  last_error_number = 0;
  forget_recorded_error();
  if (messages_mode < MESSAGES_INTERACTIVE) ++errors_passed_over;
}

// The members left out, each with its reason. When other members come in, this is no failure of the
// import: they are imported as the files of a folder are (a recorded error would stop them all).
void report_refused_entries(const char* archive, const std::vector<std::string>& refused, bool others_follow) {
  if (refused.empty()) return;
  std::string text = str_printf("These files of '%s' were not imported:", archive);
  for (const std::string& r : refused) text += "\n" + r;
  show_error_number(42, text.c_str());
  if (others_follow) pass_over_told_failure();
}

// A named input that is not there is said as such (not as a file of unknown type); false then.
bool input_present(const char* path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return true;
  file_read_error(path);
  return false;
}

// Whether the guess found an environment file beside a file that cannot state its own format and
// apertures (our Basic Gerber export writes one): its second name.
bool has_environment_beside(const GUESS_RESULT& r) {
  return !r.second_name.empty() && has_extension(r.second_name.c_str(), "env");
}

// The environment beside a file, as far as the file's import takes it: its apertures come in before
// the file is read, so that the file's D codes get their shapes; the layer record that names the file
// (the first one, as the environment's own import loads a file named by several layers once) gives
// the file's layer its setup afterwards, its polarity among it, so that the file and its environment
// import as one layer. An environment whose layers all name one other file (the pair renamed)
// describes that file all the same.
struct ENVIRONMENT_BESIDE {
  ENV_CONTENT content;
  size_t index = SIZE_MAX;  // the layer record that describes the file

  // The layers the file went into (none when it held nothing) take the record's setup.
  void apply_to(const std::set<int>& layers) const {
    if (index >= content.layers.size()) return;
    for (int l : layers) apply_env_layer_setup(content, content.layers[index], l);
  }
};

bool load_environment_beside(const GUESS_RESULT& r, ENVIRONMENT_BESIDE& beside) {
  if (!has_environment_beside(r)) return true;
  ENV_CONTENT& content = beside.content;
  if (!read_env_file(r.second_name.c_str(), true, content)) return false;
  const char* file = file_name_part(r.path.c_str());
  const std::string written = env_name_text(file, 0);
  for (size_t i = 0; i < content.layers.size() && beside.index == SIZE_MAX; ++i) {
    const std::string& name = content.layers[i].name;
    if (strcasecmp(file_name_part(name.c_str()), file) == 0 || strcasecmp(name.c_str(), written.c_str()) == 0)
      beside.index = i;
  }
  const bool one_file = std::all_of(content.layers.begin(), content.layers.end(), [&](const ENV_LAYER& l) {
    return strcasecmp(l.name.c_str(), content.layers.front().name.c_str()) == 0;
  });
  if (beside.index == SIZE_MAX && !content.layers.empty() && one_file) beside.index = 0;
  // The layer table is the environment's own import's to set: here only the apertures.
  ENV_CONTENT apertures_only = content;
  apertures_only.with_layers = false;
  if (!apply_environment(apertures_only, false)) return false;
  show_info("Apertures imported from '%s'", r.second_name.c_str());
  return true;
}

bool is_folder_or_archive(const GUESS_RESULT& r) { return r.kind == GUESS_FOLDER || r.kind == GUESS_ZIP; }

bool has_subfolder(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (!name.empty() && name[0] != '.' && it->is_directory(type_ec)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File lists

int CFile_List::name_layers(int first_layer, const char* folder) const {
  int layer = first_layer;
  for (const std::string& name : names) {
    if (layer > MAX_LAYER) break;
    layer_attrs[layer++].set_name(relative_to_directory(name.c_str(), folder));
  }
  return layer;
}

// ---------------------------------------------------------------------------------------------
// Guessing

int guess_verbosity() {
  if (messages_mode == MESSAGES_BACKGROUND || messages_mode == MESSAGES_BATCH) return 1;
  return messages_mode == MESSAGES_DETAILED ? 2 : 0;
}

bool guess_file_type(IMPORT_GUESSFILE& record, const char* path, int verbose) {
  record.path = path ? path : "";
  show_progress("%s", "Guessing");
  const bool found = GuessFileType(&record, verbose, nullptr, 0) != nullptr;
  clear_progress_text();
  return found;
}

void set_guessed_gerber_options(const GUESS_RESULT& result) {
  import_kind = IMPORT_GERBER;
  ResetImportOptions(import_options, false);
  import_options.flags |= IMPF_FORMAT_FIXED;
  copy_guessed_gerber_format(result);
}

void set_guessed_nc_options(const GUESS_RESULT& result, int dialect_code) {
  import_kind = IMPORT_NC;
  NC_FORMAT& f = import_options.nc_format;
  f.dialect = static_cast<int8_t>(dialect_code - IMPORT_NC_EXCELLON);
  f.format.int_digits = digits(result.integer_digits);
  f.format.dec_digits = digits(result.decimal_digits);
  const int zeros = result.zeros;
  set_nc_zero_mode(f, zeros == 0 || zeros == 2 || zeros == 3 ? zeros : 1);
  if (result.nc_tool_units_opposite) f.nc_flags |= 0x80;
  else f.nc_flags &= static_cast<uint8_t>(~0x80);
  f.format.flags = static_cast<uint8_t>((f.format.flags & ~(CF_ABSOLUTE | CF_METRIC)) |
                                        (result.absolute ? CF_ABSOLUTE : 0) | (result.inch ? 0 : CF_METRIC));
}

// ---------------------------------------------------------------------------------------------
// File > Open of a data file

bool start_guessed_import(int32_t kind, const char* path) {
  import_kind = kind;
  if (kind != IMPORT_GERBER && kind != IMPORT_NC) ResetImportOptions(import_options, false);
  if (!import_file_by_name(path)) return false;
  show_info("Data loaded from '%s'", path);
  return true;
}

bool import_guessed_file(const char* path) {
  if (!input_present(path)) return false;
  IMPORT_GUESSFILE record;
  if (!guess_file_type(record, path, guess_verbosity())) {
    show_error_number(28, path);
    return false;
  }
  const GUESS_RESULT& r = record.result;
  switch (r.kind) {
    case GUESS_HPGL: return start_guessed_import(IMPORT_HPGL, path);
    case GUESS_GERBER_X:
    case GUESS_GERBER_D:
    case GUESS_GERBER_MDA: {
      set_guessed_gerber_options(r);
      ENVIRONMENT_BESIDE beside;
      if (!load_environment_beside(r, beside)) return false;
      if (!start_guessed_import(IMPORT_GERBER, path)) return false;
      beside.apply_to(import_run.imported_layers);
      return true;
    }
    case GUESS_EXCELLON:
    case GUESS_SIEB_MEYER:
      ResetImportOptions(import_options, false);
      set_guessed_nc_options(r, nc_dialect_code(r.kind));
      return start_guessed_import(IMPORT_NC, path);
    case GUESS_FOLDER:
    case GUESS_ZIP: {
      std::string result;
      return !import_directory_files(result, path, r.kind == GUESS_ZIP).empty();
    }
    case GUESS_DPF: return start_guessed_import(IMPORT_DPF, path);
    case GUESS_CONVERTER_GERBER: return start_guessed_import(IMPORT_CONVERTER_GERBER, path);
    case GUESS_ENVIRONMENT:
    case GUESS_APERTURE_LIST:
      // An environment file brings its apertures, layers and data files; other aperture lists
      // cannot be opened on their own.
      if (has_extension(path, "env")) return start_guessed_import(IMPORT_GERBER, path);
      show_error_number(28, path);
      return false;
    default:
      // The other kinds are not opened on this road.
      show_error_number(28, path);
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Lists and folders

int import_guess_record(const GUESS_RESULT& result, const char* folder, int& out_layer, int layer,
                        bool file_name_only) {
  out_layer = result.layer;
  if (result.kind == GUESS_DRC_ERRORS) {
    show_info("'%s' is an error file", result.path.c_str());
    return 1;
  }
  if (result.kind == GUESS_ENVIRONMENT || result.kind == GUESS_APERTURE_LIST) {
    return convert_aperture_file(result.path.c_str(), layer) ? 1 : GUESS_RECORD_PASSED_OVER;
  }
  if (result.kind == GUESS_JOB) {
    // A job among the files is merged at the origin from the layer on; its layers keep their names.
    import_run.imported_layers.clear();
    return import_job_file(result.path, layer, 0, 0, false, false) ? 1 : 0;
  }
  const int32_t kind = reader_kind(result.kind);
  if (kind < 0) return -1;

  ResetImportOptions(import_options, false);
  if (!(result.format_known && result.second_name.empty())) import_options.flags |= IMPF_FORMAT_FIXED;
  if (file_name_only) import_options.flags |= IMPF_FILE_NAME_ONLY;
  import_options.flags &= ~IMPF_AUTO_APERTURES;
  import_kind = kind;
  if (kind == IMPORT_GERBER) copy_guessed_gerber_format(result);
  else if (kind == IMPORT_NC) set_guessed_nc_options(result, nc_dialect_code(result.kind));

  model_hooks::set_filter_layer(layer, false);
  number_empty_layer(layer);
  import_options.character_coding = static_cast<uint8_t>(result.coding >= 0 && result.coding <= 2 ? result.coding : 0);
  import_shell_hooks::set_job_name((std::string(folder ? folder : "") + file_name_part(result.path.c_str())).c_str());

  double offset_x = 0, offset_y = 0;
  if (!choose_guessed_offset(result, offset_x, offset_y)) return 0;
  ENVIRONMENT_BESIDE beside;
  if (!load_environment_beside(result, beside)) return 0;
  layer_attrs[0].name = result.path;
  if (!run_import(0, 0, nullptr, false, offset_x, offset_y)) return 0;
  beside.apply_to(import_run.imported_layers);
  return 1;
}

bool import_listed_file(const char* path, int layer) {
  if (!input_present(path)) return false;
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(2);
  IMPORT_GUESSFILE record;
  const bool known = guess_file_type(record, path, guess_verbosity());
  guess_offset = GUESS_OFFSET();
  int suggested = -1;
  const int r = known ? import_guess_record(record.result, folder_part(path).c_str(), suggested, layer, false) : -1;
  if (r < 0) {
    show_error_number(28, path);
    return false;
  }
  if (r != 1) return false;
  shorten_layer_names(import_run.imported_layers);
  show_info_text(count_found_text(1, "file", "imported").c_str());
  return true;
}

namespace {

int import_directory_counted(std::string& result, const char* folder_or_zip, bool is_zip);

// What a name of a list is; kind -1 when the guess knew nothing of it.
int32_t guessed_kind(const std::string& name, IMPORT_GUESSFILE& record) {
  return guess_file_type(record, name.c_str(), guess_verbosity()) ? record.result.kind : -1;
}

}  // namespace

bool import_file_list_guessed(const CFile_List& list) {
  if (list.names.empty()) return false;
  if (list.names.size() == 1) {
    // One file is File > Import of it; a folder or archive goes on below with its files.
    IMPORT_GUESSFILE record;
    const std::string& only = list.names[0];
    std::error_code ec;
    if (!std::filesystem::exists(only, ec) || guessed_kind(only, record) < 0 || !is_folder_or_archive(record.result))
      return import_listed_file(only.c_str(), model_hooks::filter_layer());
  }
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(2);
  MESSAGE_SCOPE scope;
  TRANSCODE_LOG_SCOPE log(folder_part(list.names[0].c_str()));
  guess_offset = GUESS_OFFSET();
  std::set<int> layers;
  int imported = 0;
  bool ok = true;
  for (const std::string& name : list.names) {
    // A missing file fails the list: the job would be one layer short.
    if (!input_present(name.c_str())) {
      ok = false;
      break;
    }
    IMPORT_GUESSFILE record;
    const int32_t kind = guessed_kind(name, record);
    if (kind >= 0 && is_folder_or_archive(record.result)) {
      // A folder or archive among the files brings all of its files, as opening it does.
      std::string names;
      const int n = import_directory_counted(names, name.c_str(), kind == GUESS_ZIP);
      if (n == 0) {
        ok = false;
        break;
      }
      imported += n;
      continue;
    }
    int suggested = -1;
    const int layer = first_empty_layer(model_hooks::filter_layer());
    const int r =
        kind >= 0 ? import_guess_record(record.result, folder_part(name.c_str()).c_str(), suggested, layer, false) : -1;
    if (r == 1) {
      ++imported;
      layers.insert(import_run.imported_layers.begin(), import_run.imported_layers.end());
      continue;
    }
    if (r == GUESS_RECORD_PASSED_OVER) {
      pass_over_told_failure();
      continue;
    }
    if (r < 0 && warning_number(6, WARN_ASK_ALWAYS, name.c_str())) continue;
    ok = false;
    break;
  }
  shorten_layer_names(layers);
  if (ok && imported == 0) {
    // Every file was passed over: an empty job is no import.
    show_error_number(42, "No file was imported");
    ok = false;
  }
  if (ok) {
    std::string text = count_found_text(imported, "file", "imported");
    if (last_message_code != 0) text += paren_suffix("with warnings");
    show_info_text(text.c_str());
  } else if (!show_recorded_error()) {
    show_aborted();
  }
  return ok;
}

std::string& import_directory_files(std::string& result, const char* folder_or_zip, bool is_zip) {
  import_directory_counted(result, folder_or_zip, is_zip);
  return result;
}

namespace {

int import_directory_counted(std::string& result, const char* folder_or_zip, bool is_zip) {
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(2);
  MESSAGE_SCOPE scope;
  result.clear();
  const std::string path = folder_or_zip ? folder_or_zip : "";
  IMPORT_DIR_INFO info;
  info.request = std::string(is_zip ? "Zip=" : "Directory=") + path;
  const std::string listed = GetImportDirectoryInformation(&info);
  // Only our own private folder is ever removed, whatever the archive held.
  struct REMOVE_UNPACKED {
    const std::string& folder;
    ~REMOVE_UNPACKED() {
      if (!folder.empty()) delete_temp_folder(folder.c_str());
    }
  } remove_unpacked{info.unpacked_folder};
  // A damaged part of an archive leaves what came out before it: the reason goes with the members
  // left out, said once the others are in (an error shown before them would stop their import).
  // Only an archive that gave nothing at all cannot be read.
  std::vector<std::string> refused = info.refused;
  if (is_zip && !info.error.empty()) {
    if (!listed.empty() || !refused.empty()) refused.push_back("(the rest of the archive): " + info.error);
    else file_read_error(path.c_str());
  }
  if (listed.empty()) {
    report_refused_entries(path.c_str(), refused, false);
    // Nothing to import is a refusal too, said with the folder's or archive's name: an empty one,
    // one of hidden files only, or an archive whose directory names no member.
    if (last_error_number == 0) {
      if (!is_zip && !is_directory(path.c_str())) show_error_number(189, path.c_str());
      else show_error_number(42, str_printf("There is no file to import in '%s'", path.c_str()).c_str());
    }
    show_recorded_error();
    return 0;
  }

  std::string folder;
  if (is_zip) folder = folder_part(path.c_str());
  else CFolderUtils::StandardName(folder, path.c_str());
  const bool job_was_empty = highest_used_layer() == 0;
  TRANSCODE_LOG_SCOPE log(folder);
  // A member's messages name the archive and the member, not the folder it was unpacked into.
  const SHOWN_FOLDER_SCOPE shown_members(is_zip ? info.unpacked_folder : std::string(), path + "/");
  guess_offset = GUESS_OFFSET();
  std::set<int> layers;
  std::map<int, std::string> member_layers;  // the layers of a zip's members, by the member's path
  std::string imported;
  int count = 0;
  bool ok = true;
  const auto member_name = [&](const GUESS_RESULT& entry) {
    return is_zip ? entry.path.c_str() + info.unpacked_folder.size() : file_name_part(entry.path.c_str());
  };
  // Our own report of an earlier import of this folder is no customer file.
  std::erase_if(info.entries, [](const GUESS_RESULT& entry) {
    return strcasecmp(file_name_part(entry.path.c_str()), TRANSCODE_REPORT_FILE) == 0;
  });
  // An environment that a data file of the folder takes its apertures from comes in with that file.
  std::set<std::string> beside;
  for (const GUESS_RESULT& entry : info.entries)
    if (has_environment_beside(entry)) beside.insert(entry.second_name);
  std::erase_if(info.entries, [&](const GUESS_RESULT& entry) {
    return entry.kind == GUESS_ENVIRONMENT && beside.count(entry.path) != 0;
  });
  // The files of no importable kind (read-me files, notes, other programs' projects) are asked about
  // once, all together, before any file is read: No imports nothing.
  std::string unknown;
  for (const GUESS_RESULT& entry : info.entries)
    if (is_unknown_kind(entry)) unknown += (unknown.empty() ? "" : "', '") + std::string(member_name(entry));
  if (!unknown.empty() && !warning_number(6, WARN_ASK_ALWAYS, unknown.c_str())) {
    ok = false;
    info.entries.clear();
  }
  for (const GUESS_RESULT& entry : info.entries) {
    if (is_unknown_kind(entry)) continue;
    int suggested = -1;
    const int layer = first_empty_layer(model_hooks::filter_layer());
    // An archive's members are named by their file names (the unpacked files go); a folder's files
    // are named as the File Path Options say, once all are in.
    const int r = import_guess_record(entry, folder.c_str(), suggested, layer, is_zip);
    const char* name = member_name(entry);
    // A data file read right that holds nothing (a paste layer of a board without paste) is
    // imported as it is when named alone: it leaves its layer as it was, to the next file.
    if (r == 1) {
      ++count;
      layers.insert(import_run.imported_layers.begin(), import_run.imported_layers.end());
      // A member's layer is named by its path in the archive: members of one name in two folders
      // stay two files to a layer-by-layer export.
      if (is_zip)
        for (int l : import_run.imported_layers)
          if (layer_attrs[l].name == file_name_part(entry.path.c_str())) member_layers[l] = name;
      if (!imported.empty()) imported += ", ";
      imported += name;
      continue;
    }
    if (r == GUESS_RECORD_PASSED_OVER) {
      pass_over_told_failure();
      continue;
    }
    ok = false;
    break;
  }
  if (is_zip) {
    // The layers must not keep names of files that are about to disappear.
    for (int layer : layers) {
      const auto member = member_layers.find(layer);
      layer_attrs[layer].name =
          member != member_layers.end() ? member->second : std::string(file_name_part(layer_attrs[layer].name.c_str()));
    }
  } else {
    shorten_layer_names(layers);
  }
  report_refused_entries(path.c_str(), refused, ok && !imported.empty());
  if (ok && !imported.empty()) {
    result = imported;
    if (job_was_empty) {
      std::string bare;
      strip_trailing_slash(bare, folder.c_str());
      import_shell_hooks::set_job_name(bare.empty() ? "Import" : bare.c_str());
      // The title bar names what was read, as when the command line opens it.
      const std::string named = is_zip ? path : bare;
      if (!named.empty()) import_shell_hooks::name_document_after_folder(named.c_str());
    }
    show_info("Imported: %s", quote_text(result).c_str());
  } else if (ok && last_error_number == 0) {
    // Every file was passed over: say so, and why a release package's top folder gives nothing.
    std::string text = str_printf("There is no file to import in '%s'", path.c_str());
    if (!is_zip && has_subfolder(path)) text += "\nThe folders in it are not read: import each of them";
    show_error_number(42, text.c_str());
    show_recorded_error();
  } else if (!show_recorded_error()) {
    show_aborted();
  }
  return result.empty() ? 0 : count;
}

}  // namespace

bool import_directory(std::string& result, bool normalise, const char* path) {
  std::string folder = path ? path : "";
  if (normalise) CFolderUtils::StandardName(folder, path ? path : "");
  return !import_directory_files(result, folder.c_str(), false).empty();
}

bool import_zip(std::string& result, const char* path) { return !import_directory_files(result, path, true).empty(); }

// ---------------------------------------------------------------------------------------------
// Aperture conversion

bool run_aperture_conversion(const std::string& settings, const char* macro_text, int layer) {
  APERTURE_CONVERSION request;
  request.verbose = guess_verbosity();
  request.aperture_options = import_options.flags & IMPF_AUTO_TRANSCODE;
  request.settings = settings;
  request.layer[2] = static_cast<uint8_t>(layer >= 1 && layer <= MAX_LAYER ? layer : 255);
  // A fixed name in the working folder could be raced or left behind: every conversion gets a new
  // private file, and only that file is removed.
  if (!temp_file_name(request.output_path)) return false;
  struct REMOVE_OUTPUT {
    const std::string& path;
    ~REMOVE_OUTPUT() { delete_temp_file(path.c_str()); }
  } remove_output{request.output_path};
  const size_t file_key = settings.find("FileName=");
  std::string named = file_key == std::string::npos ? std::string() : settings.substr(file_key + 9);
  named = named.substr(0, named.find(", "));
  bool ok;
  if (macro_text) {
    make_absolute_path(request.macro_text, macro_text, nullptr);
    ok = AutoKelvane(&request);
  } else {
    ok = Kelvane(&request);
    if (!ok && !named.empty()) show_error_number(122, named.c_str());
  }
  if (!ok) return false;
  std::error_code ec;
  if (macro_text && std::filesystem::file_size(request.output_path, ec) == 0) return true;
  if (request.result_is_environment) {
    ResetImportOptions(import_options, false);
    return import_data_or_env_file(request.output_path.c_str(), 0, 0);
  }
  return LoadEnvironment(request.output_path.c_str(), !macro_text, false);
}

bool convert_aperture_file(const char* path, int layer) {
  if (has_extension(path, "env")) return LoadEnvironment(path, false, false);
  std::string absolute;
  make_absolute_path(absolute, path, nullptr);
  for (char& c : absolute)
    if (c == ',') c = '\t';
  return run_aperture_conversion(str_printf("%s=%s, AutoLoad=False", "FileName", absolute.c_str()), nullptr, layer);
}

bool needs_aperture_file(const char* path) {
  // Asked in the middle of an import: no progress text of its own.
  IMPORT_GUESSFILE record;
  record.path = path ? path : "";
  if (!GuessFileType(&record, 0, nullptr, 0)) return true;
  // The environment beside the file brings its apertures.
  if (has_environment_beside(record.result)) return false;
  return record.result.kind != GUESS_GERBER_X && record.result.kind != GUESS_GERBER_MDA;
}

// ---------------------------------------------------------------------------------------------
// NC dialect pre-scan

namespace {

// The dialect one non-blank line declares, 12 none.
int nc_dialect_of_line(const char* p) {
  if (p[0] == '%' && p[1] == '%') {
    char* end = nullptr;
    const long v = std::strtol(p + 2, &end, 10);
    if (end != p + 2 && v >= 1000) return 8;
  } else if (std::strncmp(p, "M48", 3) == 0) {
    return 6;
  } else if (std::strncmp(p, "M20", 3) == 0 && std::strchr(p, 'X')) {
    return 7;
  } else if (std::strncmp(p, "[Singulation Data]", 18) == 0 || std::strncmp(p, "[Tab]", 5) == 0) {
    return 9;
  }
  return 12;
}

// The first eight non-blank pieces of at most 100 characters, as the pre-scan reads lines.
template <class NEXT_PIECE>
int nc_dialect_of_pieces(NEXT_PIECE next_piece) {
  int code = 12;
  char line[128];
  for (int n = 0; n < 8 && code == 12 && next_piece(line);) {
    // A longer line is read on as the next piece.
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\r' || *p == '\n' || *p == '\0') continue;
    ++n;
    code = nc_dialect_of_line(p);
  }
  return code;
}

}  // namespace

int prescan_nc_dialect(FILE* file) {
  if (!file) return 12;
  const int code = nc_dialect_of_pieces([&](char* line) { return std::fgets(line, 101, file) != nullptr; });
  std::rewind(file);
  return code;
}

int prescan_nc_dialect_text(const std::string& text) {
  size_t at = 0;
  return nc_dialect_of_pieces([&](char* line) {
    if (at >= text.size()) return false;
    size_t n = 0;
    // As fgets: up to 100 characters, a line end included; a NUL of the text ends the piece early.
    while (n < 100 && at < text.size()) {
      const char c = text[at++];
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = '\0';
    return true;
  });
}
