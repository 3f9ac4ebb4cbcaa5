#include "formats/export_driver.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <set>

#include "formats/data_file.h"
#include "formats/dpf_writer.h"
#include "formats/env_file.h"
#include "formats/export_options_pages.h"
#include "formats/gerber_writer.h"
#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/nc_writer.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/walks.h"
#include "platform/file_type/cutter_hpgl.h"
#include "utility/clock.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "version.h"

EXPORT_SETTINGS export_settings;
EXPORT_STATE export_state;

namespace {

const bool registered = register_reset_state("export settings and state", [] {
  export_settings = EXPORT_SETTINGS();
  export_state = EXPORT_STATE();
});

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Whether the file is one a layer of the job was read from: the layer's name taken against the job's
// folder, as an import from the layers' names finds it.
bool is_job_input(const std::string& path) {
  const std::string job_folder = import_shell_hooks::job_folder();
  std::error_code error;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    const std::string& name = layer_attrs[layer].name;
    if (name.empty()) continue;
    std::string source;
    make_absolute_path(source, name.c_str(), job_folder.empty() ? nullptr : job_folder.c_str());
    if (std::filesystem::equivalent(path, source, error)) return true;
  }
  return false;
}

// An existing target is replaced only after the user agreed (once per export). A file the job was
// read from is replaced only on an answer of its own, which defaults to No, so an earlier Yes or a
// run without anyone to ask never costs the customer's file.
bool confirm_overwrite(const std::string& path) {
  if (!file_exists(path)) return true;
  if (is_job_input(path)) {
    const std::string question =
        str_printf("'%s' is a file this job was read from.\nDo you want to overwrite it?", path.c_str());
    return ask_yes_no(question.c_str(), false, false) == 1;
  }
  if (!export_state.overwrite_confirmed) {
    if (!ask_question("Do you want to overwrite file '%s'", path.c_str())) return false;
    export_state.overwrite_confirmed = 1;
  }
  return true;
}

}  // namespace

int32_t& EXPORT_SETTINGS::export_options() { return settings_block.word(SB_EXPORT_OPTIONS); }

NUMBER_FORMAT EXPORT_SETTINGS::gerber_format() const {
  auto byte = [](int i) { return static_cast<uint8_t>(settings_block.word(uint16_t(SB_GERBER_EXPORT_FORMAT + i))); };
  return {byte(0), byte(1), byte(2)};
}

void EXPORT_SETTINGS::set_gerber_format(const NUMBER_FORMAT& format) {
  settings_block.word(SB_GERBER_EXPORT_FORMAT) = format.flags;
  settings_block.word(SB_GERBER_EXPORT_FORMAT + 1) = format.integer_digits;
  settings_block.word(SB_GERBER_EXPORT_FORMAT + 2) = format.decimal_digits;
}

int32_t& EXPORT_SETTINGS::coding() { return settings_block.word(SB_EXPORT_CODING); }
int32_t& EXPORT_SETTINGS::mda_options() { return settings_block.word(SB_MDA_OPTIONS); }
int32_t& EXPORT_SETTINGS::rs274x_options(int byte) { return settings_block.word(uint16_t(SB_RS274X_OPTIONS + byte)); }
int32_t& EXPORT_SETTINGS::small_limit() { return settings_block.word(SB_WARN_DCODE_BELOW); }
int32_t& EXPORT_SETTINGS::large_limit() { return settings_block.word(SB_WARN_DCODE_ABOVE); }
int32_t& EXPORT_SETTINGS::knockout_dimension() { return settings_block.word(SB_KNOCKOUT_DIMENSION); }

// Opens the output through the data-file layer, whose temporary file replaces the target only on a
// clean close.
bool open_output_file(const std::string& path, int coding, const std::string& shown) {
  last_error_number = 0;
  if (!confirm_overwrite(path)) return false;
  if (!open_data_file(path.c_str(), "wb", coding, false)) {
    show_error_number(25, "write", (shown.empty() ? path : shown).c_str());
    return false;
  }
  if (!shown.empty()) name_data_file(shown);
  export_state.file_open = 1;
  export_state.open_path = path;
  return true;
}

// A file with an error recorded is discarded, so the old target stays as it was.
bool close_output_file() {
  export_state.file_open = 0;
  if (last_error_number != 0) {
    discard_data_file();
  } else if (!close_data_file()) {
    if (last_error_number == 0) show_error_number(5);
  }
  clear_progress_text();
  // The cutter code's intermediate Gerber file is no file of the export's.
  if (last_error_number == 0 && export_state.open_path != export_state.temporary_path)
    export_state.written.push_back(export_state.open_path);
  return last_error_number == 0;
}

namespace {

// A refusal met before the target is open names it all the same, as a writer's refusal names the
// file it writes.
class TARGET_NAMED {
 public:
  explicit TARGET_NAMED(const std::string& target) : saved_(data_position) { data_position = {target, 0}; }
  ~TARGET_NAMED() { data_position = saved_; }
  TARGET_NAMED(const TARGET_NAMED&) = delete;
  TARGET_NAMED& operator=(const TARGET_NAMED&) = delete;

 private:
  DATA_POSITION saved_;
};

bool same_path(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The environment beside a Basic Gerber file, written before the file itself replaces its target:
// when it cannot be written the error recorded keeps the old file.
void write_basic_environment() {
  const std::string env = export_state.env_path;
  export_state.env_path.clear();
  const NUMBER_FORMAT& f = export_state.env_format;
  const uint32_t options = f.flags | (uint32_t{f.integer_digits} << 8) | (uint32_t{f.decimal_digits} << 16);
  // The layers name the Basic file as the environment's reader looks for it: beside the environment.
  if (!write_env_file(env.c_str(), ENV_VERSION_LAST, export_state.env_layers, options,
                      file_name_part(export_state.last_file.c_str()))) {
    // Nothing recorded: the user refused to leave out an undefined D code.
    if (last_error_number == 0) last_error_number = -1;
    return;
  }
  export_state.written.push_back(env);
}

bool close_export_file() {
  if (!export_state.file_open || export_state.last_file.empty()) return true;
  if (export_state.open_format < EXPORT_NC) {
    try {
      write_gerber_trailer();
    } catch (const QTR_EXCEPTION& e) {
      report_exception(e);
      if (last_error_number == 0) last_error_number = -1;
    }
  }
  if (export_state.open_format == EXPORT_BASIC && !export_state.env_path.empty() && last_error_number == 0)
    write_basic_environment();
  export_state.env_path.clear();
  output_format.last = COUNT_POINT{};
  output_format.reset_modal();
  return close_output_file();
}

bool open_export_file(LAYER_SET& set, const std::string& path, const NUMBER_FORMAT& format) {
  if (!close_export_file()) return false;
  export_state.last_file = path;
  const int fmt = export_state.current_format;
  if (fmt == EXPORT_HPGL) {
    // The cutter code is made from an Extended Gerber file in millimetres written to a temporary
    // file first. The cutter file replaces an existing one, so that is asked here.
    export_state.format_name = "Cutter Code";
    if (!confirm_overwrite(path)) return false;
    if (!temp_file_name(export_state.temporary_path)) {
      show_error_number(25, "write", path.c_str());
      return false;
    }
    delete_temp_file(export_state.temporary_path.c_str());
    if (!open_output_file(export_state.temporary_path, 0, path)) return false;
    write_hpgl_intermediate_header(set, NUMBER_FORMAT{0x0F, 3, 6});
    return true;
  }
  if (fmt >= EXPORT_NC) {
    // The NC writer sets its own number format and writes its own header.
    export_state.format_name = nc_dialect_name(nc_output_options.dialect);
    return open_output_file(path, export_settings.coding());
  }
  if (fmt == EXPORT_EXTENDED && export_settings.coding() == 2) {
    const TARGET_NAMED named(path);
    show_error_number(190);
    return false;
  }
  // MDA's parameters need ';', '=' and ':', which EIA has not: its numbers would read back wrong.
  if (fmt == EXPORT_MDA && export_settings.coding() == 2) {
    const TARGET_NAMED named(path);
    show_error_number(42, "Character coding is set to EIA.\nEIA does not have enough characters to export MDA");
    return false;
  }
  if (!open_output_file(path, export_settings.coding())) return false;
  if (fmt == EXPORT_BASIC) {
    // The environment beside the file is replaced with it: asked for now, written when it closes.
    const std::string env = basic_environment_path(path);
    // A Basic file named as its own environment would be overwritten by it.
    if (same_path(env, path) || !confirm_overwrite(env)) {
      if (same_path(env, path)) file_write_error(env.c_str());
      discard_data_file();
      export_state.file_open = 0;
      return false;
    }
    export_state.env_path = env;
    export_state.env_layers = set;
    export_state.env_format = format;
  }
  output_format.set_number_format(format);
  gerber_writer.format = fmt;
  if (fmt == EXPORT_EXTENDED) {
    export_state.format_name = "GERBER Extended";
    write_extended_header(set, format);
  } else if (fmt == EXPORT_MDA) {
    write_time_stamp_header("*G04 ", "*");
    if (!write_mda_header(set, format)) return false;
  } else {
    export_state.format_name = "Basic GERBER";
  }
  return true;
}

std::string export_file_name(int layer, const std::string& given) {
  if (layer == 0) {
    if (has_dri_extension(given.c_str())) export_state.current_format = EXPORT_NC;
    return given;
  }
  if (layer_attrs[layer].name.empty()) {
    show_error_number(92, layer);
    abort_operation(-1);
  }
  if (is_drill_layer(layer) || is_rout_layer(layer)) export_state.current_format = EXPORT_NC;
  return layer_output_path(layer);
}

bool layer_negative(int layer) { return layer_attrs[layer].cfg.state & LAYER_NEGATIVE; }

// The layers as Extended Gerber into the open temporary file, which is closed and turned into the
// cutter file; the temporary file is removed either way.
bool write_cutter_file(const LAYER_SET& set, uint8_t options) {
  struct REMOVE_TEMPORARY {
    ~REMOVE_TEMPORARY() {
      delete_temp_file(export_state.temporary_path.c_str());
      export_state.temporary_path.clear();
    }
  } remove_temporary;
  export_state.current_format = export_state.open_format = EXPORT_EXTENDED;
  write_gerber_layers(set, options);
  if (last_error_number != 0 || !close_export_file()) return false;
  if (OutputCutterHPGLFile(export_state.temporary_path, export_state.last_file, export_page_settings.hpgl_pads)) {
    export_state.written.push_back(export_state.last_file);
    return true;
  }
  show_error_number(25, "write", export_state.last_file.c_str());
  return false;
}

bool export_one_file(int layer, int format, const std::string& file_name, uint8_t options) {
  check_user_cancel();
  export_state.current_format = format;
  try {
    LAYER_SET set;
    if (layer == 0) {
      set = LAYER_SET(is_marked);
    } else {
      set.set(layer, true);
      if (format == EXPORT_MDA && (export_settings.mda_options() & MDA_MERGE)) {
        int next = layer;
        if (LAYER_SET(is_marked).next(next)) set.set(next, true);
      }
    }
    const std::string path = export_file_name(layer, file_name);
    if (!same_path(path, export_state.last_file)) {
      if (layer != 0) make_layer_output_folders(layer);
      if (!open_export_file(set, path, export_settings.gerber_format())) return false;
    } else if (layer != 0) {
      if (export_state.open_format != export_state.current_format) {
        show_error_number(56, layer);
        return false;
      }
      if (format == EXPORT_EXTENDED && layer_negative(layer) != (export_state.open_negative != 0)) {
        show_error_number(85);
        return false;
      }
      if (format == EXPORT_EXTENDED) write_added_apertures(set);
      if (!export_state.env_path.empty()) export_state.env_layers.set(layer, true);
    }
    export_state.open_format = export_state.current_format;
    if (last_error_number != 0) return false;
    if (export_state.current_format == EXPORT_HPGL) return write_cutter_file(set, options);
    if (export_state.current_format >= EXPORT_NC)
      return WriteNCFile(export_state.last_file, set) && last_error_number == 0;
    write_gerber_layers(set, options);
    return last_error_number == 0;
  } catch (const OPERATION_ABORT& a) {
    if (a.code > 0) show_error_number(a.code);
    else if (last_error_number == 0) last_error_number = -1;
    return false;
  }
}

// Step-and-repeat blocks, and polygons in a group that switches polarity, need polygons written as
// strips.
bool group_needs_strips(const LAYER_SET& set) {
  for (int layer = set.first; set.next(layer);) {
    bool first_polarity_seen = false, first_clear = false, other_seen = false;
    for (const SUBLAYER* s : layer_levels(layer)) {
      if (!first_polarity_seen) {
        first_polarity_seen = true;
        first_clear = s->is_clear();
      } else if (s->is_clear() != first_clear) {
        other_seen = true;
      }
      for (EL_BUCKET* b = s->first; b; b = b->next) {
        if (b->type == EL_SR_BLOCK) return true;
        if (other_seen && b->type == EL_POLYGON) return true;
      }
    }
  }
  return false;
}

// A file has one image polarity, that of its first layer: a layer of the other one would read back
// inverted.
bool group_has_one_image_polarity(const LAYER_SET& set) {
  int first = 0;
  for (int layer = set.first; set.next(layer);) {
    if (layer < 1) continue;
    if (first == 0) first = layer;
    if (layer_negative(layer) != layer_negative(first)) {
      show_error_number(85);
      return false;
    }
  }
  return true;
}

}  // namespace

bool clear_levels_erase_only_their_layer(const LAYER_SET& set) {
  lRECT drawn = lRECT::empty();  // what the layers before drew, apertures included
  const auto box_of = [](const SUBLAYER* s) {
    lRECT box = lRECT::empty();
    bucket_list_bbox(s, box, true, false);
    return box;
  };
  for (int layer = set.first; set.next(layer);) {
    if (layer < 1) continue;
    const std::vector<SUBLAYER*> levels = layer_levels(layer);
    // A layer of the scratch attribute clears what lies under it by design (as Separate leaves a
    // clear level and Combine takes it back); the clear levels of any other layer are its own, and
    // they may not reach what the layers before drew.
    if (!(layer_attrs[layer].cfg.state & LAYER_SCRATCH) && drawn.is_ordered()) {
      for (const SUBLAYER* s : levels) {
        if (!s->is_clear()) continue;
        const lRECT box = box_of(s);
        if (!box.is_ordered() || box.xmin > drawn.xmax || drawn.xmin > box.xmax || box.ymin > drawn.ymax ||
            drawn.ymin > box.ymax)
          continue;
        show_error_number(42, str_printf("Layer %d has clear levels, which would erase the layers before it in the "
                                         "same file\nPlease export it to a file of its own.",
                                         layer)
                                  .c_str());
        return false;
      }
    }
    for (const SUBLAYER* s : levels) drawn.add(box_of(s));
  }
  return true;
}

namespace {

// Basic Gerber and MDA have no polarity switches: a file reads back as one level of one layer with
// the negative attribute of its first layer, dark, or clear where the scratch attribute of that layer
// comes with the file (in Basic Gerber's environment, in MDA's MRGE of a merged file). A clear level
// among dark ones, or layers of other attributes in the same file, would read back otherwise. A
// layer's levels are taken selected and unselected together: a selection makes no polarity change.
bool group_has_one_polarity(int format, const LAYER_SET& set) {
  if (!group_has_one_image_polarity(set)) return false;
  const bool scratch_carried = format == EXPORT_BASIC || (export_settings.mda_options() & MDA_MERGE);
  int first = 0;
  for (int layer = set.first; set.next(layer);) {
    if (layer < 1) continue;
    if (first == 0) first = layer;
    const bool clear = scratch_carried && (layer_attrs[first].cfg.state & LAYER_SCRATCH);
    for (const SUBLAYER* s : layer_levels(layer)) {
      if (s->is_clear() == clear) continue;
      if (format == EXPORT_MDA) show_error_number(160);
      else
        show_error_number(42,
                          "Basic Gerber does not permit polarity switches in the same file\nPlease do a 'Separate "
                          "All' command before exporting.");
      return false;
    }
  }
  return true;
}

bool collect_used_aperture(EL_BUCKET* b, void* used) {
  if (b->type <= EL_ARC) static_cast<std::set<int32_t>*>(used)->insert(aperture_at(b->aperture).dcode);
  return true;
}

// A Basic Gerber file takes its apertures from the environment beside it, which names a custom
// aperture without its primitives: every road would read it back as a placeholder, so the export
// is refused naming them, as the D codes without a shape are (the other writers refuse those too).
bool basic_apertures_carried(const LAYER_SET& set) {
  std::set<int32_t> used;
  for (int db = 0; db < 2; ++db)
    if (element_dbs[db].is_shown()) walk_layer_set_buckets(db, set, collect_used_aperture, &used);
  std::string customs;
  for (const int32_t dcode : used) {
    const APERTURE_SHAPE& shape = aperture_at(dcode_index(dcode)).shape;
    if (shape.type == SHAPE_UNDEFINED) {
      show_error_number(50, dcode);
      return false;
    }
    if (shape.real_type() == SHAPE_CUSTOM) customs += str_printf("%sD%d", customs.empty() ? "" : ", ", dcode);
  }
  if (customs.empty()) return true;
  const std::string text = "Basic Gerber cannot carry the shapes of the custom apertures " + customs +
                           "\nPlease export as Gerber Extended, or transform their flashes to polygons before export.";
  show_error_number(42, text.c_str());
  return false;
}

bool check_export_group(int format, const LAYER_SET& set, uint8_t& options) {
  if (format == EXPORT_EXTENDED && !group_has_one_image_polarity(set)) return false;
  if (format == EXPORT_EXTENDED && !clear_levels_erase_only_their_layer(set)) return false;
  if (format == EXPORT_BASIC && !basic_apertures_carried(set)) return false;
  if (format == EXPORT_BASIC || format == EXPORT_MDA) {
    if (!group_has_one_polarity(format, set)) return false;
    if (format == EXPORT_MDA) return true;
  }
  if (options & EXPORT_STRIPS) return true;
  if (group_needs_strips(set)) options |= EXPORT_STRIPS;
  return true;
}

void make_layer_names_unique() {
  const LAYER_SET marked(is_marked);
  int count = 0;
  for (int l = marked.first; marked.next(l);) ++count;
  if (count < 2) return;
  for (int l = marked.first; marked.next(l);) {
    std::string& name = layer_attrs[l].name;
    const std::string tag = str_printf(".L%d", l);
    if (name.find(tag) != std::string::npos) continue;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    name += tag;
  }
}

// `file_name` is the one target of a combined export; empty layer by layer, where each group of
// layers of one name is checked as the file it goes to.
bool prepare_export_options(int format, const std::string& file_name, uint8_t& options) {
  if (format == EXPORT_BASIC) options |= EXPORT_STRIPS;
  else options &= static_cast<uint8_t>(~EXPORT_OMIT_G74_G75);
  const LAYER_SET marked(is_marked);
  if (!file_name.empty()) {
    const TARGET_NAMED named(file_name);
    return check_export_group(format, marked, options);
  }
  if (format == EXPORT_MDA && (export_settings.mda_options() & MDA_MERGE) &&
      (export_settings.mda_options() & MDA_UNIQUE_NAMES))
    make_layer_names_unique();
  LAYER_SET group;
  std::string group_name;
  int group_first = 0;
  const auto check_group = [&] {
    const TARGET_NAMED named(layer_output_path(group_first));
    return check_export_group(format, group, options);
  };
  for (int l = marked.first; marked.next(l);) {
    const std::string& name = layer_attrs[l].name;
    if (group_first != 0 && !same_path(name, group_name)) {
      if (!check_group()) return false;
      group = LAYER_SET();
      group_first = 0;
    }
    group.set(l, true);
    group_name = name;
    if (group_first == 0) group_first = l;
  }
  return group_first == 0 || check_group();
}

// Layer by layer: the refusals the layers would meet on the way (a layer without a name, a file
// that would hold two output formats or both polarities), found before any file is written, and the
// files the export is to write.
bool check_layer_units(int format) {
  export_state.planned.clear();
  std::vector<int> planned_layers;  // the first layer of each planned file
  const LAYER_SET marked(is_marked);
  std::string file;
  int file_format = -1;
  bool file_negative = false;
  for (int l = marked.first; marked.next(l);) {
    if (layer_attrs[l].name.empty()) {
      show_error_number(92, l);
      return false;
    }
    const std::string path = layer_output_path(l);
    const int unit_format = is_drill_layer(l) || is_rout_layer(l) ? EXPORT_NC : format;
    if (!export_state.planned.empty() && same_path(path, file)) {
      const TARGET_NAMED named(path);
      // The cutter code is made from its own Gerber file: a second layer cannot join it.
      if (unit_format != file_format || unit_format == EXPORT_HPGL) {
        show_error_number(56, l);
        return false;
      }
      if (format == EXPORT_EXTENDED && layer_negative(l) != file_negative) {
        show_error_number(85);
        return false;
      }
      continue;
    }
    // A file of earlier layers that a later one would reopen would lose what it holds.
    for (size_t i = 0; i < export_state.planned.size(); ++i)
      if (same_path(export_state.planned[i], path)) return refuse_shared_file(planned_layers[i], l, path);
    file = path;
    file_format = unit_format;
    file_negative = layer_negative(l);
    export_state.planned.push_back(path);
    planned_layers.push_back(l);
  }
  return true;
}

// Layer by layer, an empty layer has nothing to export: its mark is set aside for the export. When
// every marked layer was empty, there is no data to export.
class EMPTY_LAYERS_PASSED_OVER {
 public:
  explicit EMPTY_LAYERS_PASSED_OVER(bool active) {
    if (!active) return;
    for (int l = 1; l <= MAX_LAYER; ++l) {
      if (!is_marked(l) || layer_has_elements(l)) continue;
      layer_attrs[l].cfg.state = static_cast<uint8_t>(layer_attrs[l].cfg.state & ~LAYER_MARKED);
      passed_over_.set(l, true);
    }
  }
  ~EMPTY_LAYERS_PASSED_OVER() {
    for (int l = passed_over_.first; passed_over_.next(l);) layer_attrs[l].cfg.state |= LAYER_MARKED;
  }
  bool any() const { return passed_over_.any(); }
  EMPTY_LAYERS_PASSED_OVER(const EMPTY_LAYERS_PASSED_OVER&) = delete;
  EMPTY_LAYERS_PASSED_OVER& operator=(const EMPTY_LAYERS_PASSED_OVER&) = delete;

 private:
  LAYER_SET passed_over_{false};
};

// After a layer-by-layer export that stopped on the way: which files are there and which are not.
void show_written_and_not_written() {
  if (export_state.written.empty()) return;
  auto quoted_list = [](const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& p : paths) text += (text.empty() ? "'" : ", '") + p + "'";
    return text;
  };
  std::vector<std::string> missing;
  for (const std::string& p : export_state.planned) {
    bool done = false;
    for (const std::string& w : export_state.written) done = done || same_path(p, w);
    if (!done) missing.push_back(p);
  }
  std::string text = "Written before the export stopped: " + quoted_list(export_state.written);
  if (!missing.empty()) text += ". Not written: " + quoted_list(missing);
  show_info_text(text.c_str());
}

bool check_visibility_before_export() {
  static const struct {
    uint8_t type;
    const char* noun;
  } types[] = {{EL_PAD, "Pad"}, {EL_TRACE, "Trace"}, {EL_POLYGON, "Polygon"}};
  for (const auto& t : types)
    if (!element_type_shown(t.type) && !warning_number(11, WARN_YES_NO, t.noun)) return false;
  static const char* const tables[2] = {"Unselected element", "Selected element"};
  for (int db = 0; db < 2; ++db)
    if (!element_dbs[db].is_shown() && !element_dbs[db].is_empty() && !warning_number(11, WARN_YES_NO, tables[db]))
      return false;
  return true;
}

}  // namespace

std::string header_file_folder() {
  std::string folder = export_settings.header_folder;
  if (folder.empty()) app_data_folder(folder);
  std::string out;
  CFolderUtils::StandardName(out, folder.c_str());
  return out;
}

std::string time_stamp_text() {
  return str_printf("Output by %s V%s  Quenterra", APPLICATION_FOLDER_NAME, LUMORA_VERSION_TEXT);
}

void write_time_stamp_header(const char* prefix, const char* suffix) {
  data_printf_line("%s%s%s", prefix, time_stamp_text().c_str(), suffix);
  data_printf_line("%s%s%s", prefix, ctime_text(clock_now()).c_str(), suffix);
}

std::string basic_environment_path(const std::string& basic_path) {
  std::string env;
  with_extension(env, basic_path.c_str(), "env");
  return env;
}

namespace {

// A layer name that is a relative path which never climbs (a zip member's path in its archive, say):
// its parts joined by '/'. Empty for any other name: an absolute one, one with a drive, a ".." or an
// empty part could land outside the folder the files go to.
std::string name_below_output_folder(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return {};
  std::string out;
  for (size_t start = 0;;) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return {};
    out += part;
    if (end == std::string::npos) return out;
    out += '/';
    start = end + 1;
  }
}

std::string output_folder() {
  std::string folder;
  CFolderUtils::StandardName(folder, export_state.layer_folder.c_str());
  return folder;
}

}  // namespace

std::string layer_output_path(int layer) {
  const std::string& name = layer_attrs[layer].name;
  if (name.empty()) return name;
  // Layers of one file name from two folders stay two files: the folders of a name that stays below
  // the output folder are kept.
  const std::string below = name_below_output_folder(name);
  if (export_state.layer_folder.empty()) return below.empty() ? name : below;
  return output_folder() + (below.empty() ? std::string(file_name_part(name.c_str())) : below);
}

void make_layer_output_folders(int layer) {
  const std::string below = name_below_output_folder(layer_attrs[layer].name);
  const size_t slash = below.rfind('/');
  if (slash == std::string::npos) return;
  // A folder that cannot be made fails the file's open, which says so.
  std::error_code ec;
  std::filesystem::create_directories(output_folder() + below.substr(0, slash), ec);
}

bool refuse_shared_file(int first, int later, const std::string& path) {
  show_error_number(42, str_printf("Layers %d and %d would both be written to the file '%s', the second over the "
                                   "first\nPlease give them names of their own in Setup/Layers.",
                                   first, later, path.c_str())
                            .c_str());
  return false;
}

bool export_files(const std::string& file_name, int format, const std::string& folder) {
  if (!check_visibility_before_export()) return false;
  MESSAGE_SCOPE scope;
  export_state.open_format = 0;
  export_state.last_file.clear();
  export_state.overwrite_confirmed = 0;
  export_state.file_open = 0;
  export_state.env_path.clear();
  export_state.combined = file_name.empty() ? 0 : 1;
  export_state.planned.clear();
  export_state.written.clear();
  const bool layer_by_layer = file_name.empty();
  struct LAYER_FOLDER_SCOPE {
    explicit LAYER_FOLDER_SCOPE(const std::string& f) { export_state.layer_folder = f; }
    ~LAYER_FOLDER_SCOPE() { export_state.layer_folder.clear(); }
    LAYER_FOLDER_SCOPE(const LAYER_FOLDER_SCOPE&) = delete;
    LAYER_FOLDER_SCOPE& operator=(const LAYER_FOLDER_SCOPE&) = delete;
  } layer_folder_scope(layer_by_layer ? folder : std::string());
  const EMPTY_LAYERS_PASSED_OVER passed_over(layer_by_layer);
  if (passed_over.any() && !LAYER_SET(is_marked).any()) {
    show_error_number(32);
    return false;
  }
  // The points of the Gerber-side writers pass through the current point transform, which the
  // number format installs; the caller's transform comes back afterwards.
  XFORM_SCOPE transform_scope;
  const OUTPUT_FORMAT saved_format = output_format;
  // NC files follow the Origin page their sheet shows too; the cutter code and DPF, whose options
  // have no such page, are written from (0, 0).
  output_format.origin = export_settings.origin_is_absolute || format > EXPORT_NC
                             ? OUTPUT_POINT{}
                             : OUTPUT_POINT{export_settings.cursor.x, export_settings.cursor.y};
  output_format.cursor = OUTPUT_POINT{export_settings.cursor.x, export_settings.cursor.y};
  PROGRESS_REPORTER progress;
  last_error_number = 0;
  bool ok = true;
  std::optional<bool> dpf_result;
  try {
    // The cutter code's Gerber file has both coordinates in every block, line ends and no polygon
    // holes.
    uint8_t options =
        format == EXPORT_HPGL ? EXPORT_BOTH_XY | EXPORT_LINE_ENDS | EXPORT_STRIPS : export_settings.export_options();
    // Refused before any file: the status line tells why, with the target, as after a failed write.
    if ((format != EXPORT_DPF && format != EXPORT_HPGL && !prepare_export_options(format, file_name, options)) ||
        (layer_by_layer && format != EXPORT_DPF && !check_layer_units(format))) {
      output_format = saved_format;
      show_recorded_error();
      return false;
    }
    set_block_texts(options & EXPORT_TWO_DIGITS, options & EXPORT_LINE_ENDS);
    if (format == EXPORT_DPF) {
      // The DPF writer opens and closes its files itself.
      dpf_result = export_dpf(file_name);
    } else if (!file_name.empty()) {
      ok = export_one_file(0, format, file_name, options);
    } else {
      const LAYER_SET marked(is_marked);
      for (int l = marked.first; ok && marked.next(l);) ok = export_one_file(l, format, "", options);
    }
  } catch (const USER_CANCEL_EXCEPTION&) {
    drop_staging();
    last_error_number = -1;
    forget_recorded_error();
    show_aborted();
    ok = false;
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
    if (last_error_number == 0) last_error_number = -1;
    ok = false;
  } catch (const DEBUG_EXCEPTION& e) {
    if (!e.text.empty()) show_error("%s", e.text.c_str());
    if (last_error_number == 0) last_error_number = -1;
    ok = false;
  } catch (const std::bad_alloc&) {
    report_database_exception();
    if (last_error_number == 0) last_error_number = -1;
    ok = false;
  }
  const bool closed = close_export_file();
  const bool result =
      dpf_result ? ok && *dpf_result : closed && ok && last_error_number == 0 && !export_state.last_file.empty();
  if (!result) {
    if (!show_recorded_error()) show_aborted_if_working();
    if (layer_by_layer) show_written_and_not_written();
  } else if (!export_state.last_file.empty()) {
    std::string absolute;
    make_absolute_path(absolute, export_state.last_file.c_str(), nullptr);
    show_info_text(("Last file written: \"" + absolute + "\"").c_str());
  }
  const OUTPUT_POINT origin = output_format.origin, cursor = output_format.cursor;
  output_format = saved_format;
  output_format.origin = origin;
  output_format.cursor = cursor;
  return result;
}
