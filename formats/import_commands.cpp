/*
 * Loads data files into the job's layers and moves the import options between the settings block
 * and the live option set. The commands at the end choose options and layers and call run_import,
 * which builds import_file_list and hands its entries one by one to import_one_file_desc. That
 * function has a layer picked, runs the reader for the entry's kind, and commits the staged
 * elements or drops them. Meanwhile the reader calls back through installed hooks that open the
 * next layer or bucket. import_run, import_layer_current and current_import_file carry the state
 * between these steps. Options must be set before run_import, which uses them as they stand.
 */
#include "formats/import_commands.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "formats/aperture_defs.h"
#include "formats/aperture_lists.h"
#include "formats/bitmap_import.h"
#include "formats/converter_extras.h"
#include "formats/converter_markers.h"
#include "formats/data_file.h"
#include "formats/env_file.h"
#include "formats/gerber_reader.h"
#include "formats/hpgl_reader.h"
#include "formats/import_dispatcher.h"
#include "formats/import_odb.h"
#include "formats/nc_reader.h"
#include "formats/reader_sink.h"
#include "formats/report_file.h"
#include "geometry/intersection_tests.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/transcode.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

// The work list of the running import. It can grow while the run walks it, because files linked
// from a loaded file are inserted behind that file, so references into it do not survive an
// insertion.
std::vector<FILE_NDESC> import_file_list;
// Started afresh by run_import and kept after it: the commands read imported_layers from here once
// the run is over.
IMPORT_RUN_STATE import_run;

namespace import_shell_hooks {
namespace {
// These do-nothing defaults keep the hook pointers callable, so the import code calls them without
// a null check.
std::string no_folder() { return {}; }
void no_name(const char*) {}
void nothing() {}
void no_refresh(bool) {}
void no_components_text(const std::string&) {}
// Goes through the job_file_name hook rather than a fixed value, so a shell that sets that hook
// alone gets a matching title as well.
std::string file_name_as_title() { return job_file_name(); }
bool profile_default_off() { return false; }
}  // namespace
std::string (*job_folder)() = no_folder;
bool (*from_layers_uses_current_directory)() = profile_default_off;
void (*environment_opened)(const char*) = no_name;
std::string (*job_file_name)() = no_folder;
std::string (*job_title)() = file_name_as_title;
void (*set_job_name)(const char*) = no_name;
void (*name_document_after_import)() = nothing;
void (*name_document_after_folder)(const char*) = no_name;
void (*refresh_after_import)(bool) = no_refresh;
void (*keep_components_text)(const std::string&) = no_components_text;
// Must name the same default for a hook as its definition above; a new hook needs a line in both
// places.
void reset_all() {
  job_folder = no_folder;
  from_layers_uses_current_directory = profile_default_off;
  environment_opened = no_name;
  job_file_name = no_folder;
  job_title = file_name_as_title;
  set_job_name = no_name;
  name_document_after_import = nothing;
  name_document_after_folder = no_name;
  refresh_after_import = no_refresh;
  keep_components_text = no_components_text;
}
}  // namespace import_shell_hooks

namespace import_readers {
// May be set to null: read_gerber then reports error 97 instead of calling it.
bool (*gerber)(bool (*)(), double, double) = ReadGerberFile;
void reset_all() { gerber = ReadGerberFile; }
}  // namespace import_readers

namespace {

// What a run leaves behind is its result by design: the options stay as the last reset left them and
// the run's notes stay until the next run.
const bool leftovers_registered = register_reset_state("import options and run state", [] {
  import_kind = IMPORT_GERBER;
  import_options = IMPORT_OPTIONS();
  import_file_list.clear();
  current_import_file = IMPORT_FILE();
  import_layer = import_polarity = 0;
  import_layer_current = 1;
  import_start_point = lPOINT();
  pending_layer_name.clear();
  import_run = IMPORT_RUN_STATE();
  import_shell_hooks::reset_all();
});

const bool readers_registered = register_reset_state("import readers", import_readers::reset_all);

// The error_code overload reports a failed lookup as false instead of throwing. A folder is not a
// regular file, so it gives false too.
bool path_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// An ODB++ job may be a folder as well as an archive.
bool input_exists(const std::string& path, int32_t kind) {
  std::error_code ec;
  return path_exists(path) || (kind == IMPORT_CONVERTER_GERBER && std::filesystem::is_directory(path, ec));
}

// The entry being loaded; a reader running outside a run (a converter file) gets a blank one.
FILE_NDESC& current_entry() {
  // The blank entry is wiped on each use, so nothing one caller wrote to it reaches the next. With
  // an emptied import_file_list the index test fails for whatever index is left, which gives this
  // entry after a run's list has been cleared.
  static FILE_NDESC outside;
  if (import_run.index < import_file_list.size()) return import_file_list[import_run.index];
  outside = FILE_NDESC();
  return outside;
}

// Moves the filter layer and import_layer_current together, as prepare_import_layer reads its
// layer back from the filter layer. A number outside 1..MAX_LAYER is reported and changes nothing.
// The polarity restarts at -1, which import_start_in_run counts as an odd word.
bool make_import_layer(int layer) {
  if (layer < 1 || layer > MAX_LAYER) {
    show_error_number(158, layer);
    return false;
  }
  model_hooks::set_filter_layer(layer, false);
  import_layer_current = layer;
  import_run.polarity_word = -1;
  return true;
}

// Keeps the first snapshot for a layer. A second call for the same layer comes after its name or
// setup may have been replaced, and saving again would lose the values restore_saved_layer has to
// bring back. An entry holds one snapshot, so saving another layer replaces it.
void save_layer_attributes(FILE_NDESC& e, int layer) {
  if (e.saved_layer == layer) return;
  e.saved_layer = layer;
  e.saved_name = layer_attrs[layer].name;
  e.saved_colour = layer_attrs[layer].colour;
  e.saved_cfg = layer_attrs[layer].cfg;
}

// The bnum value goes one way or the other: an entry without a layer of its own takes it from the
// layer, while a layer's entry or a converted one imposes its own. A type of LAYER_TYPE_NONE
// leaves the layer's type alone.
void apply_layer_setup(FILE_NDESC& e, int layer) {
  LAYER_ATTR& a = layer_attrs[layer];
  if (e.layer == 0 && e.kind != IMPORT_CONVERTER_GERBER) e.layer_cfg.bnum = a.cfg.bnum;
  else a.cfg.bnum = e.layer_cfg.bnum;
  if (e.layer_cfg.type != LAYER_TYPE_NONE) {
    a.cfg.type = e.layer_cfg.type;
    if (e.kind == IMPORT_CONVERTER_GERBER && e.layer_cfg.type == 34) a.set_colour(7);
  }
}

// True when the layer was empty and now carries the file's name.
bool prepare_import_layer(FILE_NDESC& e) {
  // Works on the filter layer, so a caller that wants another layer must call make_import_layer
  // first. An empty layer is saved before it is renamed; an entry made from a layer keeps the name
  // it already has. A layer with data is used only after the user agrees, and then keeps its name
  // and setup because the result is false. Refusal throws, which ends the load of the file.
  const int layer = model_hooks::filter_layer();
  import_layer_current = layer;
  import_run.polarity_word = -1;
  set_layer_visible(layer);
  import_run.new_layer_state = 0;
  if (!layer_has_elements(layer)) {
    save_layer_attributes(e, layer);
    if (e.layer == 0) {
      const std::string& source = current_import_file.display_name.empty() ? e.path : current_import_file.display_name;
      const bool name_only = !current_import_file.display_name.empty() || (import_options.flags & IMPF_FILE_NAME_ONLY);
      layer_attrs[layer].set_name(name_only ? file_name_part(source.c_str()) : source.c_str());
    }
    import_run.imported_layers.insert(layer);
    return true;
  }
  if (!warning_number(16, WARN_YES_NO, layer)) throw QTR_EXCEPTION();
  return false;
}

// Steps at most one layer up. With data on layer 3 it goes to 4; if 4 holds data too,
// prepare_import_layer asks about it instead of searching on. On MAX_LAYER the step fails with a
// message and the result is false. Clearing current_element makes the next element look for a
// bucket on the new layer.
bool choose_next_layer(FILE_NDESC& e) {
  if (layer_has_elements(import_layer_current) && !make_import_layer(import_layer_current + 1)) return false;
  if (prepare_import_layer(e)) apply_layer_setup(e, import_layer_current);
  current_element = DBP();
  return true;
}

// After a failed or empty load the layer gets back what it had.
void restore_saved_layer(const FILE_NDESC& e) {
  // A layer that holds elements is left alone, so this must run after the commit or the drop of
  // the staged elements. Taking the layer out of imported_layers also keeps shorten_layer_names
  // from touching the restored name.
  if (e.saved_layer < 1 || e.saved_layer > MAX_LAYER || layer_has_elements(e.saved_layer)) return;
  LAYER_ATTR& a = layer_attrs[e.saved_layer];
  a.name = e.saved_name;
  a.colour = e.saved_colour;
  a.cfg = e.saved_cfg;
  import_run.imported_layers.erase(e.saved_layer);
}

// Passes end_of_program_action along as the reader's callback, which is how the end-of-program
// option takes effect during the read.
bool read_gerber(double offset_x, double offset_y) {
  if (!import_readers::gerber) {
    show_error_number(97, current_import_file.path.c_str());
    return false;
  }
  return import_readers::gerber(end_of_program_action, offset_x, offset_y);
}

// A file of no bytes, for the readers that would read it as no data at all.
bool holds_no_bytes(const FILE_NDESC& e) {
  // Kinds not listed give false and go to their reader whatever their size. A missing file gives
  // false as well, since it is not a regular file, and so is not reported as empty.
  switch (e.kind) {
    case IMPORT_GERBER:
    case IMPORT_NC:
    case IMPORT_NC_EXCELLON:
    case IMPORT_NC_WESSEL:
    case IMPORT_NC_SIEB_MEYER:
    case IMPORT_HPGL: break;
    default: return false;
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(e.path, ec) && std::filesystem::file_size(e.path, ec) == 0 && !ec;
}

// The reader of the entry's kind; the file's elements are staged in table 2.
bool run_reader(FILE_NDESC& e, double offset_x, double offset_y) {
  import_layer = 0;
  import_polarity = 0;
  // Refused as a file of no kind, as the guess refuses it, not read into an empty layer.
  if (holds_no_bytes(e)) {
    show_error_number(28, e.path.c_str());
    return false;
  }
  // An entry for a higher layer jumps straight to it. A negative new_layer_state means the current
  // layer is taken as it is, with a question if it holds data. Otherwise the next layer with room
  // is chosen: if the file for layer 1 spread over layers 1 and 2, the entry for layer 2 finds 2 <
  // 2 false, sees data on 2 and goes to 3, so the two files do not mix.
  if (import_layer_current < e.layer) {
    if (!make_import_layer(e.layer)) return false;
    if (prepare_import_layer(e)) apply_layer_setup(e, e.layer);
  } else if (import_run.new_layer_state < 0) {
    if (prepare_import_layer(e)) apply_layer_setup(e, import_layer_current);
  } else if (!choose_next_layer(e)) {
    return false;
  }
  switch (e.kind) {
    case IMPORT_GERBER:
      // Autoload serves the files that need an aperture file: one that defines its apertures reads
      // as it does without the option, and no conversion can replace them.
      if ((import_options.flags & IMPF_AUTO_APERTURES) && needs_aperture_file(e.path.c_str()) &&
          !convert_aperture_file(e.path.c_str(), import_layer_current))
        return false;
      return read_gerber(offset_x, offset_y);
    case IMPORT_NC:
    case IMPORT_NC_EXCELLON:
    case IMPORT_NC_WESSEL:
    case IMPORT_NC_SIEB_MEYER:
      // A layer that already has a drill type keeps it; others become type 2. The type is copied
      // back to the entry because apply_layer_setup reads it from there when the same file goes on
      // to a further layer.
      if (!layer_attrs[import_layer_current].cfg.is_drill_type()) layer_attrs[import_layer_current].cfg.type = 2;
      e.layer_cfg.type = layer_attrs[import_layer_current].cfg.type;
      return ReadNCFile(offset_x, offset_y);
    case IMPORT_HPGL: return ReadHpglFile();
    case IMPORT_DPF: return import_dpf();
    case IMPORT_BITMAP: return ImportBitmap(e.path.c_str());
    default: break;
  }
  show_error_number(97, e.path.c_str());
  return false;
}

// Ignores the case of ASCII letters, so names that differ in case alone count as one file.
bool same_path_nocase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Options

int nc_zero_mode(const NC_FORMAT& f) {
  // Bit 0x04 is tested before 0x08, and both before the format flag. The order matters: mode 2
  // also sets CF_LEADING_ZEROS_OMITTED, so testing that flag first would read mode 2 back as mode
  // 1.
  if (f.nc_flags & 0x04) return 2;
  if (f.nc_flags & 0x08) return 3;
  return (f.format.flags & CF_LEADING_ZEROS_OMITTED) ? 1 : 0;
}

// The inverse of nc_zero_mode. Both mode bits are cleared first, so that a change from mode 2 to
// mode 3 does not leave 0x04 behind and read back as 2. Mode 3 and unknown modes leave
// CF_LEADING_ZEROS_OMITTED as it was; after an unknown mode that flag alone decides between 0 and
// 1.
void set_nc_zero_mode(NC_FORMAT& f, int mode) {
  f.nc_flags &= static_cast<uint8_t>(~0x0C);
  switch (mode) {
    case 0: f.format.flags &= static_cast<uint8_t>(~CF_LEADING_ZEROS_OMITTED); break;
    case 1: f.format.flags |= CF_LEADING_ZEROS_OMITTED; break;
    case 2:
      f.nc_flags |= 0x04;
      f.format.flags |= CF_LEADING_ZEROS_OMITTED;
      break;
    case 3: f.nc_flags |= 0x08; break;
    default: break;
  }
}

namespace {

// Where the settings block keeps the import settings.
enum : uint16_t {
  // Offsets count words of the block. A coordinate format takes three words in a row, so
  // SB_DRILL_FORMAT covers SB_DRILL_IMPORT + 2 to + 4. import_settings and store_import_settings
  // share these offsets, and an entry changed here changes both directions.
  SB_GERBER_FORMAT = SB_GERBER_INPUT_FORMAT,  // flags, digits left, digits right
  SB_IMPORT_CODING = 397,
  SB_AUTOLOAD_APERTURES = 398,
  SB_APERTURE_AUTO_FLAGS = 368,
  SB_DRILL_DIALECT = SB_DRILL_IMPORT,
  SB_DRILL_FLAGS = SB_DRILL_IMPORT + 1,
  SB_DRILL_FORMAT = SB_DRILL_IMPORT + 2,  // flags, digits left, digits right
  SB_DRILL_FIRST_DCODE = SB_DRILL_IMPORT + 8,
  SB_DRILL_IGNORE_ZERO_SET = 464,
  SB_EXCELLON_BLOCK_DELETE = 604,
  SB_RS274X_IMPORT = 818,  // bit 0 clockwise macro rotation, bit 1 LN names the layer
  SB_MACRO_ROTATION_CENTRE = 820,
  SB_NEGATIVE_LAYER_START = 822,
  SB_EXCELLON_M00 = 823,
  SB_ZERO_LENGTH_DRAWS = 1109,  // 0 make pads, 1 ask, 2 ignore
  SB_END_OF_BLOCK = 1110,
  SB_POLYGON_CORRECTION = 1224,
  SB_EXCELLON_FORMAT2 = 1300,
  SB_DATA_AFTER_M02 = 1360,
  SB_MISSING_D_IS_MOVE = 1472,
};
// Bits of SB_GERBER_INTERPRETATION.
enum : int32_t {
  SB_GI_D03_MODAL = 0x01,
  SB_GI_D04_D09 = 0x02,
  SB_GI_ISOLATED_D01 = 0x04,
  // Set in the block's defaults: keeping a repeated flash loses nothing, dropping one can.
  SB_GI_KEEP_ALL_FLASHES = 0x20,
  SB_GI_INEXACT_ARC_MOVES_CENTRE = 0x40,
};
constexpr int32_t SB_GENERAL_AUTOTRANSCODE = 0x08;

// Keeps the low eight bits of the word: a stored 300 reads as 44.
uint8_t block_byte(uint16_t offset) { return static_cast<uint8_t>(settings_block.word(offset)); }

COORD_FORMAT block_format(uint16_t offset) {
  return {block_byte(offset), block_byte(static_cast<uint16_t>(offset + 1)),
          block_byte(static_cast<uint16_t>(offset + 2))};
}

// Writes the three words in the order block_format reads them: flags, digits left, digits right.
void store_format(uint16_t offset, const COORD_FORMAT& f) {
  settings_block.word(offset) = f.flags;
  settings_block.word(static_cast<uint16_t>(offset + 1)) = f.int_digits;
  settings_block.word(static_cast<uint16_t>(offset + 2)) = f.dec_digits;
}

}  // namespace

// Takes a snapshot of the block and changes neither the block nor import_options. A setting added
// here needs its counterpart in store_import_settings, or a read followed by a store will lose
// changes to it.
IMPORT_SETTINGS import_settings() {
  IMPORT_SETTINGS s;
  const auto bit = [](uint16_t offset, int32_t mask) { return settings_block.bit(offset, mask); };
  s.gerber_format = block_format(SB_GERBER_FORMAT);
  s.character_coding = block_byte(SB_IMPORT_CODING);
  // The dialect is signed but stored as an unsigned byte: -1 is written as 255, and the cast turns
  // 255 back into -1.
  s.drill_format.dialect = static_cast<int8_t>(block_byte(SB_DRILL_DIALECT));
  s.drill_format.nc_flags = block_byte(SB_DRILL_FLAGS);
  s.drill_format.format = block_format(SB_DRILL_FORMAT);
  s.drill_format.first_new_dcode = settings_block.word(SB_DRILL_FIRST_DCODE);
  s.macro_rotation_clockwise = bit(SB_RS274X_IMPORT, 0x01);
  s.ln_names_layer = bit(SB_RS274X_IMPORT, 0x02);
  s.d03_modal = bit(SB_GERBER_INTERPRETATION, SB_GI_D03_MODAL);
  s.d04_to_d09 = bit(SB_GERBER_INTERPRETATION, SB_GI_D04_D09);
  s.isolated_d01_draws = bit(SB_GERBER_INTERPRETATION, SB_GI_ISOLATED_D01);
  s.keep_repeated_flashes = bit(SB_GERBER_INTERPRETATION, SB_GI_KEEP_ALL_FLASHES);
  s.inexact_arcs_move_centre = bit(SB_GERBER_INTERPRETATION, SB_GI_INEXACT_ARC_MOVES_CENTRE);
  s.autoload_aperture_files = settings_block.word(SB_AUTOLOAD_APERTURES) != 0;
  s.autotranscode = bit(SB_GENERAL_FLAGS, SB_GENERAL_AUTOTRANSCODE);
  s.end_of_program_mode = settings_block.word(SB_DATA_AFTER_M02);
  s.nc_m00 = block_byte(SB_EXCELLON_M00);
  // The block counts the other way round from the options: 0 (make pads) becomes 2, 1 (ask) stays
  // 1, and 2 (ignore) becomes 0. Values out of range are clamped first, so a stored 5 counts as 2
  // and gives 0.
  s.zero_length_draws = 2 - std::clamp(settings_block.word(SB_ZERO_LENGTH_DRAWS), 0, 2);
  s.discard_path_in_layer_names = bit(SB_PREFERENCES, SB_PREF_DISCARD_PATH);
  s.end_of_block = block_byte(SB_END_OF_BLOCK);
  s.missing_d_is_move = block_byte(SB_MISSING_D_IS_MOVE);
  s.macro_rotation_centre = block_byte(SB_MACRO_ROTATION_CENTRE);
  s.negative_layer_start = block_byte(SB_NEGATIVE_LAYER_START);
  s.aperture_auto_flags = block_byte(SB_APERTURE_AUTO_FLAGS);
  s.drill_ignore_zero_set = block_byte(SB_DRILL_IGNORE_ZERO_SET);
  s.excellon_block_delete = block_byte(SB_EXCELLON_BLOCK_DELETE);
  s.excellon_format2 = block_byte(SB_EXCELLON_FORMAT2);
  s.nonzero_fill = settings_block.word(SB_POLYGON_CORRECTION) != 0 ? 1 : 0;
  return s;
}

// Changes the block alone. The live import_options keep their values until ResetImportOptions
// reads the block again.
void store_import_settings(const IMPORT_SETTINGS& s) {
  SETTINGS_BLOCK& b = settings_block;
  store_format(SB_GERBER_FORMAT, s.gerber_format);
  b.word(SB_IMPORT_CODING) = s.character_coding;
  b.word(SB_DRILL_DIALECT) = static_cast<uint8_t>(s.drill_format.dialect);
  b.word(SB_DRILL_FLAGS) = s.drill_format.nc_flags;
  store_format(SB_DRILL_FORMAT, s.drill_format.format);
  b.word(SB_DRILL_FIRST_DCODE) = s.drill_format.first_new_dcode;
  b.set_bit(SB_RS274X_IMPORT, 0x01, s.macro_rotation_clockwise);
  b.set_bit(SB_RS274X_IMPORT, 0x02, s.ln_names_layer);
  b.set_bit(SB_GERBER_INTERPRETATION, SB_GI_D03_MODAL, s.d03_modal);
  b.set_bit(SB_GERBER_INTERPRETATION, SB_GI_D04_D09, s.d04_to_d09);
  b.set_bit(SB_GERBER_INTERPRETATION, SB_GI_ISOLATED_D01, s.isolated_d01_draws);
  b.set_bit(SB_GERBER_INTERPRETATION, SB_GI_KEEP_ALL_FLASHES, s.keep_repeated_flashes);
  b.set_bit(SB_GERBER_INTERPRETATION, SB_GI_INEXACT_ARC_MOVES_CENTRE, s.inexact_arcs_move_centre);
  b.word(SB_AUTOLOAD_APERTURES) = s.autoload_aperture_files ? 1 : 0;
  b.set_bit(SB_GENERAL_FLAGS, SB_GENERAL_AUTOTRANSCODE, s.autotranscode);
  b.word(SB_DATA_AFTER_M02) = s.end_of_program_mode;
  b.word(SB_EXCELLON_M00) = s.nc_m00;
  // Undoes the reversal made by import_settings; as 2 - x is its own inverse, a value of 0..2
  // survives the round trip.
  b.word(SB_ZERO_LENGTH_DRAWS) = 2 - std::clamp(s.zero_length_draws, 0, 2);
  b.set_bit(SB_PREFERENCES, SB_PREF_DISCARD_PATH, s.discard_path_in_layer_names);
  b.word(SB_END_OF_BLOCK) = s.end_of_block;
  b.word(SB_MISSING_D_IS_MOVE) = s.missing_d_is_move;
  b.word(SB_MACRO_ROTATION_CENTRE) = s.macro_rotation_centre;
  b.word(SB_NEGATIVE_LAYER_START) = s.negative_layer_start;
  b.word(SB_APERTURE_AUTO_FLAGS) = s.aperture_auto_flags;
  b.word(SB_DRILL_IGNORE_ZERO_SET) = s.drill_ignore_zero_set;
  b.word(SB_EXCELLON_BLOCK_DELETE) = s.excellon_block_delete;
  b.word(SB_EXCELLON_FORMAT2) = s.excellon_format2;
  b.word(SB_POLYGON_CORRECTION) = s.nonzero_fill ? 1 : 0;
}

// With factory set, the options return to their constructed values but keep both number formats;
// load_converter_gerber uses this to read converted files free of the user's interpretation
// switches. Otherwise the settings block fills them. Either way, flags a caller set by hand are
// gone, so such changes belong after this call.
void ResetImportOptions(IMPORT_OPTIONS& options, bool factory) {
  const IMPORT_OPTIONS defaults;
  if (factory) {
    // Both formats have to be copied before the assignment below overwrites them.
    const COORD_FORMAT keep_coord = options.coord_format;
    const NC_FORMAT keep_nc = options.nc_format;
    options = defaults;
    options.coord_format = keep_coord;
    options.nc_format = keep_nc;
    return;
  }
  const IMPORT_SETTINGS s = import_settings();
  options = defaults;
  options.coord_format = s.gerber_format;
  options.character_coding = s.character_coding;
  // The drill format's output fields are the writer's: the import starts them as constructed.
  options.nc_format.dialect = s.drill_format.dialect;
  options.nc_format.nc_flags = s.drill_format.nc_flags;
  options.nc_format.format = s.drill_format.format;
  // A number outside 10..9999 is not copied, which leaves the constructed default in place.
  if (s.drill_format.first_new_dcode >= 10 && s.drill_format.first_new_dcode <= 9999)
    options.nc_format.first_new_dcode = s.drill_format.first_new_dcode;
  // Pairs a setting with its option flag. The last entry comes from a shell hook and not from the
  // settings block.
  const struct {
    bool on;
    uint32_t flag;
  } switches[] = {
      {s.macro_rotation_clockwise, IMPF_MACRO_ROTATION_CW},
      {s.isolated_d01_draws, IMPF_ISOLATED_D01_IS_DRAW},
      {s.keep_repeated_flashes, IMPF_KEEP_REPEATED_FLASHES},
      {s.d03_modal, IMPF_D03_MODAL},
      {s.d04_to_d09, IMPF_LOW_DCODES_ALLOWED},
      {s.inexact_arcs_move_centre, IMPF_INEXACT_ARC_MOVES_CENTRE},
      {s.autoload_aperture_files, IMPF_AUTO_APERTURES},
      {s.autotranscode, IMPF_AUTO_TRANSCODE},
      {s.ln_names_layer, IMPF_LN_NAMES_LAYER},
      {import_shell_hooks::from_layers_uses_current_directory(), IMPF_FROM_LAYERS_CURRENT_DIR},
  };
  // Emptied first, so that the table alone decides: a flag set in the constructed defaults stays
  // off unless its switch is on.
  options.flags = 0;
  for (const auto& sw : switches)
    if (sw.on) options.flags |= sw.flag;
  options.end_of_program_mode = s.end_of_program_mode;
  options.nc_m00 = s.nc_m00;
  options.zero_length_draws = s.zero_length_draws;
  options.end_of_block = s.end_of_block;
  options.missing_d_is_move = s.missing_d_is_move;
  options.macro_rotation_centre = s.macro_rotation_centre;
  options.negative_layer_start = s.negative_layer_start;
  options.nonzero_fill = s.nonzero_fill;
}

// ---------------------------------------------------------------------------------------------
// File descriptors

FILE_NDESC FILE_NDESC::from_path(const char* path) {
  // Depends on import_kind at the time of the call. NC files get layer type 2; for Gerber the type
  // comes from the file name, with a negative answer turned into 0. A null path gives an entry
  // with an empty path.
  FILE_NDESC e;
  e.path = path ? path : "";
  e.kind = import_kind;
  if (e.kind == IMPORT_NC) {
    e.layer_cfg.type = 2;
  } else if (e.kind == IMPORT_GERBER) {
    const int t = layer_type_from_file_name(e.path.c_str());
    e.layer_cfg.type = static_cast<uint8_t>(t < 0 ? 0 : t);
  } else {
    e.layer_cfg.type = 0;
  }
  return e;
}

// An explicit folder wins over the job folder, and the job folder is skipped when
// IMPF_FROM_LAYERS_CURRENT_DIR is set. The slash is added if missing, so "/jobs/a" becomes
// "/jobs/a/" before the name is joined to it. With no base left, null is passed on.
std::string layer_file_path(int layer, const char* folder) {
  std::string base;
  if (folder) base = folder;
  else if (!(import_options.flags & IMPF_FROM_LAYERS_CURRENT_DIR)) base = import_shell_hooks::job_folder();
  if (!base.empty() && base.back() != '/') base += '/';
  std::string path;
  make_absolute_path(path, layer_attrs[layer].name.c_str(), base.empty() ? nullptr : base.c_str());
  return path;
}

// Unlike from_path, the entry carries the layer's number and whole setup. A drill-type layer is
// read as NC whatever import_kind says, so one run can mix Gerber and drill files, and the layer's
// type must be right before this call.
FILE_NDESC FILE_NDESC::from_layer(int layer, const char* folder) {
  FILE_NDESC e;
  const LAYER_ATTR& a = layer_attrs[layer];
  e.path = layer_file_path(layer, folder);
  e.layer = layer;
  e.layer_cfg = a.cfg;
  e.kind = a.cfg.is_drill_type() ? IMPORT_NC : import_kind;
  return e;
}

// ---------------------------------------------------------------------------------------------
// The run

bool run_import(int32_t start_x, int32_t start_y, const LAYER_SET* layers, bool show_result, double offset_x,
                double offset_y, const char* layer_files_folder) {
  // Paired with the destructor of end_wait, so the cursor is given back on an early return or an
  // exception too.
  model_hooks::begin_wait_cursor();
  struct END_WAIT {
    ~END_WAIT() { model_hooks::end_wait_cursor(); }
  } end_wait;
  MESSAGE_SCOPE scope;
  // An import is not undone step by step: the history is emptied whatever the outcome.
  model_hooks::undo_clear();
  // Must come before the first reader runs, since readers reach the layer and bucket logic through
  // these hooks.
  install_import_hooks();
  import_run = IMPORT_RUN_STATE();
  // Routing paths read in this run are numbered on after the job's own.
  compute_rout_path_number_base();
  import_start_point = {start_x, start_y};
  block_scanner.reset(200);
  // Forgets the bucket of earlier work; otherwise the first element of this run could be added to
  // it.
  current_el_handle.reset();
  current_element = DBP();
  import_file_list.clear();
  next_file_queue.clear();
  next_file_chain.clear();
  // A folder or list import keeps its own log open across its files.
  if (transcode_report_name().empty()) transcode_begin(nullptr);
  // Removes the ODB++ conversion's folder, whatever the outcome.
  ODB_CONVERSION_RUN odb;

  bool ok = true;
  if (layers) {
    // Starting at layer 1 lets run_reader move upwards to the layer of each entry.
    ok = make_import_layer(1);
    int layer = 0;
    while (ok && layers->next(layer)) {
      FILE_NDESC e = FILE_NDESC::from_layer(layer, layer_files_folder);
      // Consecutive layers that name one file load it once.
      if (!import_file_list.empty() && same_path_nocase(import_file_list.back().path, e.path)) continue;
      import_file_list.push_back(e);
    }
  } else {
    // Without a layer set, the name of layer 0 is the file to load; callers put the path there
    // before the call.
    std::string path;
    make_absolute_path(path, layer_attrs[0].name.c_str(), nullptr);
    ok = make_import_layer(model_hooks::filter_layer());
    // Checked before a layer is renamed or set up, so a wrong path leaves the layers as they were.
    if (ok && !input_exists(path, import_kind)) {
      file_read_error(path.c_str());
      ok = false;
    }
    if (ok && import_kind == IMPORT_CONVERTER_GERBER) {
      odb.info.path = path;
      ok = import_odb(odb.info, import_file_list);
    } else if (ok) {
      import_file_list.push_back(FILE_NDESC::from_path(path.c_str()));
      // The snapshot has to precede the setup. When prepare_import_layer later saves the same
      // layer again, that call does nothing, so a failed load brings back the state from before
      // this point.
      if (!layer_has_elements(import_layer_current)) {
        save_layer_attributes(import_file_list.back(), import_layer_current);
        apply_layer_setup(import_file_list.back(), import_layer_current);
      }
    }
  }

  // Layer numbers, with 0 for none loaded yet; the converter extras below need the span of layers
  // that received data.
  int first_loaded = 0, last_loaded = 0;
  // The converted layers are private temporary files: messages name them inside the user's job.
  std::optional<SHOWN_FOLDER_SCOPE> shown_odb;
  if (ok && import_kind == IMPORT_CONVERTER_GERBER && !odb.info.output_folder.empty())
    shown_odb.emplace(odb.info.output_folder, odb.info.path + "/");
  if (ok) {
    BUSY_SCOPE busy(1);
    // The size is read anew on each pass because linked files join the list during the loop. The
    // first failure stops the run, but files loaded before it stay committed.
    for (import_run.index = 0; import_run.index < import_file_list.size(); ++import_run.index) {
      if (!import_one_file_desc(offset_x, offset_y)) {
        ok = false;
        break;
      }
      // Fetched after the load, as inserting linked files can move the vector's storage and would
      // leave an earlier reference dangling.
      const FILE_NDESC& e = import_file_list[import_run.index];
      // A converted layer that brought nothing keeps the layer as it was.
      if (e.kind != IMPORT_CONVERTER_GERBER || !layer_has_elements(import_layer_current)) continue;
      if (first_loaded == 0) first_loaded = import_layer_current;
      last_loaded = import_layer_current;
      layer_attrs[import_layer_current].set_name(e.layer_name.c_str());
      note_loaded_layer(odb.info, import_layer_current);
    }
  }

  drop_current_bucket_if_empty();
  // On a stop the index still points at the failed file, so it equals the number of files that
  // loaded, linked ones included. With the list emptied, current_entry now gives the blank entry.
  const size_t loaded = import_run.index;
  import_file_list.clear();
  comment_hooks::converter_comment = nullptr;
  block_scanner.reset(200);
  // Runs while odb.info still describes the conversion; the folder is removed and its name cleared
  // right after.
  if (ok && import_kind == IMPORT_CONVERTER_GERBER && first_loaded != 0) {
    import_converter_extras(odb.info, first_loaded, last_loaded);
    if (net_info_seen()) import_run.nets_seen = true;
  }
  remove_conversion_folder(odb.info.output_folder);
  odb.info.output_folder.clear();

  // Capped at the last layer: highest used layer 5 gives 6, while MAX_LAYER gives MAX_LAYER again.
  const int highest = highest_used_layer();
  import_run.next_free_layer = highest + 1 > MAX_LAYER ? MAX_LAYER : highest + 1;
  // Swap, Transfer and Replicate offer the first layer after the imported data.
  destination_layer = import_run.next_free_layer;
  import_shell_hooks::refresh_after_import(import_run.nets_seen);

  if (ok && show_result && progress_text_shown) {
    std::string text = import_kind == IMPORT_CONVERTER_GERBER
                           ? "Imported " + odb.info.description
                           : count_found_text(static_cast<int>(loaded), "file", "imported");
    if (last_message_code != 0) text += paren_suffix("with warnings");
    clear_progress_text();
    // A recorded error is shown in preference; the aborted notice is tried when there is none to
    // show.
    set_status_text(text.c_str());
  } else if (!ok && !show_recorded_error()) {
    show_aborted_if_working();
  }
  return ok;
}

bool import_one_file_desc(double offset_x, double offset_y) {
  // Good until the linked files are inserted at the end, which may move the list; nothing may use
  // it after that.
  FILE_NDESC& e = import_file_list[import_run.index];
  clear_aperture_flags(0x322);
  // Starts from a blank record, so a display name left by the previous file cannot become the name
  // of this one's layer.
  current_import_file = IMPORT_FILE();
  current_import_file.path = e.path;
  current_import_file.kind = e.kind;
  bool result = false;
  try {
    if (e.kind == IMPORT_CONVERTER_GERBER) {
      comment_hooks::converter_comment = odb_marker_handler;
      current_import_file.converter = 1;
      if (choose_next_layer(e)) {
        // Set after the layer was chosen: prepare_import_layer prefers a display name to the
        // entry's path when it names a layer.
        current_import_file.display_name = e.path;
        result = load_converter_gerber();
      }
    } else {
      result = run_reader(e, offset_x, offset_y);
    }
  } catch (USER_CANCEL_EXCEPTION&) {
    drop_staging_aborted();
    forget_recorded_error();  // a cancel says "Aborted", not why an earlier question was asked
  } catch (QTR_EXCEPTION& x) {
    report_exception(x);
  } catch (DEBUG_EXCEPTION& x) {
    show_error_text(x.text.c_str());
  } catch (OPERATION_ABORT&) {
    // The reader reported the error already.
  } catch (std::bad_alloc&) {
    report_database_exception();
  }
  // A file either arrives whole or not at all: a failed reader's staged elements would otherwise be
  // committed with the next file.
  if (result) {
    // Moves the staged elements into the job. It has to precede restore_saved_layer, which would
    // otherwise find the layer still empty and put the old name back.
    commit_new_elements_quiet(false, true);
  } else {
    drop_staging();
    // Marks the failure even when no error number was recorded, as after a cancel, without hiding
    // a real number.
    if (last_error_number == 0) last_error_number = -1;
  }
  // Committed or dropped, the staged bucket this handle referred to must not receive further
  // elements.
  current_element = DBP();
  close_data_file();
  restore_saved_layer(e);
  if (result) {
    // The files that NEXT keys linked to follow on the next layers.
    const int32_t kind = e.kind;
    // The position advances with each insertion, which keeps the links in order: with the current
    // file at index 2, links A and B land at 3 and 4, ahead of what was already waiting. They
    // inherit this file's kind, replacing what from_path took from import_kind.
    size_t at = import_run.index + 1;
    for (const std::string& path : next_file_queue) {
      FILE_NDESC next = FILE_NDESC::from_path(path.c_str());
      next.kind = kind;
      import_file_list.insert(import_file_list.begin() + static_cast<ptrdiff_t>(at++), next);
    }
  }
  // Emptied after a failure as well, so links found in a failed file do not attach themselves to a
  // later one.
  next_file_queue.clear();
  return result;
}

namespace {

// Called through import_hooks::import_start when an element begins. It makes sure current_element
// refers to a staging bucket that fits the element's type, aperture, layer and polarity, and opens
// one if not. Layers are opened here and not at the end of a program, so a layer is taken up only
// once there is something to put on it.
bool import_start_in_run(int element_type, int32_t polarity_word) {
  current_el_handle.type = static_cast<uint8_t>(element_type);
  const bool name_pending = !pending_layer_name.empty() && (import_options.flags & IMPF_LN_NAMES_LAYER);
  // Either a pending change of layer or a pending name moves the element to a fresh layer. If none
  // can be had, the exception abandons the whole file.
  if (import_run.new_layer_state != 0 || name_pending) {
    if (!choose_next_layer(current_entry())) throw QTR_EXCEPTION();
  }
  // Must follow choose_next_layer, which may name the layer after the file; the name from the data
  // then replaces that one. Clearing it stops the next element from opening yet another layer.
  if (name_pending) {
    layer_attrs[import_layer_current].set_name(pending_layer_name.c_str());
    pending_layer_name.clear();
  }
  polarity_word = polarity_level_on_layer(import_layer_current, polarity_word);
  // Words are compared by parity alone, and 0 means no change. From the starting -1, which is odd,
  // word 1 stays in the same level; word 2 begins a new one; 4 stays with 2; and 3 begins another.
  // The stored word becomes the ordinal of the bucket, so a change must also drop the current
  // bucket.
  auto even = [](int32_t w) { return w != 0 && (w & 1) == 0; };
  if (polarity_word != 0 && even(polarity_word) != even(import_run.polarity_word)) {
    import_run.polarity_word = polarity_word;
    current_element = DBP();
  }
  // An open bucket is reused when type and layer agree. The aperture must match too, except for
  // polygons and types above EL_PATH.
  EL_BUCKET* b = current_element.bucket;
  if (b && b->type == element_type &&
      (element_type == EL_POLYGON || element_type > EL_PATH || b->aperture == current_el_handle.aperture) &&
      b->layer() == import_layer_current) {
    return true;
  }
  drop_current_bucket_if_empty();
  target_database = 2;
  // All fields of the handle have to be set before target_bucket looks up or makes the bucket from
  // them.
  current_el_handle.database = 2;
  current_el_handle.layer = import_layer_current;
  current_el_handle.ordinal = import_run.polarity_word;
  current_el_handle.target_bucket();
  return true;
}

}  // namespace

// Mode 0 merely notes that a new layer is due; import_start_in_run opens it when another element
// follows, so an end code at the very end of the file costs no layer. A name still pending is
// dropped there, so it does not pass to the next program. Mode 2 is the one case that answers true
// to the reader.
bool end_of_program_action() {
  set_layer_visible(import_layer_current);
  switch (import_options.end_of_program_mode) {
    case 0:
      import_run.new_layer_state = 1;
      pending_layer_name.clear();
      return false;
    case 2: return true;
    default: return false;
  }
}

// Reads a converter's Gerber output under factory options and then puts the user's options back,
// on an exception too. Kind and path are copied first, so the clean-up does not depend on what the
// read leaves in current_import_file. The file of an ODB++ run stays here because the run removes
// its whole folder; one made for another kind is deleted.
bool load_converter_gerber() {
  import_layer = model_hooks::filter_layer();
  import_polarity = 0;
  const int32_t kind = current_import_file.kind;
  const std::string path = current_import_file.path;
  const IMPORT_OPTIONS saved = import_options;
  ResetImportOptions(import_options, true);
  bool result = false;
  try {
    result = read_gerber(0.0, 0.0);
  } catch (...) {
    import_options = saved;
    throw;
  }
  import_options = saved;
  if (kind != IMPORT_CONVERTER_GERBER) delete_temp_file(path.c_str());
  return result;
}

namespace {

// Foretells the layer of the next element without changing anything. If layer 3 has data and a new
// layer is due, the answer is 4; if 3 is still empty, it remains 3. The result is capped at
// MAX_LAYER, where choose_next_layer itself would fail.
int next_layer_of_run() {
  int layer = import_layer_current;
  if (import_run.new_layer_state == 1 && layer_has_elements(layer)) ++layer;
  return layer > MAX_LAYER ? MAX_LAYER : layer;
}

bool prepare_next_layer_of_run() { return choose_next_layer(current_entry()); }

}  // namespace

namespace {

// The test leaves its crossing in last_intersection_point, which must be read before another test
// runs. Without a crossing, the caller's point is not written.
bool group_crossing(const lPOLYGROUP& group, lPOINT& at) {
  if (!is_self_intersecting(group, true)) return false;
  at = last_intersection_point;
  return true;
}

// The local list takes over the chain, and the caller must go on with the returned pointer, since
// the groups may have been rebuilt. The exchange detaches the result, so the list no longer holds
// it when it goes out of scope.
lPOLYGROUP* well_formed_groups(lPOLYGROUP* group, bool nonzero_fill) {
  POLYGROUP_LIST list;
  list.first = group;
  list.make_well_formed(true, true, nonzero_fill);
  return std::exchange(list.first, nullptr);
}

}  // namespace

// Applies the same 10..9999 range as ResetImportOptions, limits included: 10 is accepted, while 9
// gives the constructed default.
int32_t drill_first_new_dcode() {
  const int32_t dcode = settings_block.word(SB_DRILL_FIRST_DCODE);
  return dcode >= 10 && dcode <= 9999 ? dcode : NC_FORMAT().first_new_dcode;
}

void install_import_hooks() {
  model_hooks::nc_first_new_dcode = drill_first_new_dcode;
  sink_hooks::find_self_intersection = group_crossing;
  sink_hooks::make_well_formed = well_formed_groups;
  import_hooks::import_start = import_start_in_run;
  import_hooks::prepare_next_layer = prepare_next_layer_of_run;
  import_hooks::next_import_layer = next_layer_of_run;
  install_aperture_list_hooks();
  install_report_file_hooks();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool import_data_or_env_file(const char* path, int32_t start_x, int32_t start_y) {
  // The environment is read and the user asked before the job is cleared, so an unreadable file or
  // a refusal leaves the data in place. Any other file goes through layer 0's name into
  // run_import, with the kind and options the caller has set.
  if (has_extension(path, "env")) {
    ENV_CONTENT content;
    if (!read_env_file(path, true, content)) return false;
    // An environment starts the job afresh: elements the job holds go only when the user agrees.
    if (highest_used_layer() != 0 &&
        !confirm_warning(WARN_DEFAULT_NO, true, "Importing '%s' clears the data of the job.\nContinue?", path))
      return false;
    clear_database(true, false);
    if (!apply_environment(content, false)) return false;
    show_info("Morvast environment loaded from '%s'", path);
    // Layers take part if they have a name and are visible. With none of them the environment
    // still counts as loaded, hence true after the notice.
    LAYER_SET named(false);
    for (int l = 1; l <= MAX_LAYER; ++l)
      if (!layer_attrs[l].name.empty() && (layer_attrs[l].cfg.state & LAYER_VISIBLE)) named.set(l, true);
    if (!named.any()) {
      warning_number(18, WARN_INFO);
      return true;
    }
    // The reset has to come first, as it rewrites the flags and the coordinate format that the
    // next steps override.
    ResetImportOptions(import_options, false);
    import_options.flags = (import_options.flags & ~IMPF_AUTO_APERTURES) | IMPF_FROM_LAYERS_CURRENT_DIR;
    // The environment's format is that of its data files (a Basic Gerber file and the environment
    // written beside it); a file that states its own format keeps it.
    if (content.options[0] + content.options[1] > 0)
      import_options.coord_format = {static_cast<uint8_t>(content.options[2] & (CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE |
                                                                                CF_METRIC | CF_ALL_QUADRANT)),
                                     content.options[0], content.options[1]};
    // The layers' files lie beside the environment, wherever the command was started.
    std::string absolute, folder;
    make_absolute_path(absolute, path, nullptr);
    folder_of(folder, absolute.c_str());
    return run_import(start_x, start_y, &named, true, 0.0, 0.0, folder.c_str());
  }
  layer_attrs[0].name = path ? path : "";
  return run_import(start_x, start_y, nullptr, true, 0.0, 0.0);
}

bool import_file_by_name(const char* path) {
  if (has_extension(path, "env")) import_shell_hooks::environment_opened(path);
  // Noted before the import, because afterwards the new data would make the job look full.
  const bool job_was_empty = highest_used_layer() == 0;
  if (job_was_empty) layer_attrs[0].name = path ? path : "";
  if (!import_data_or_env_file(path, 0, 0)) return false;
  if (job_was_empty) {
    // The document is named after the import only if no job file of that name exists: for plot.gbr
    // a plot.bin already there prevents it.
    std::string job;
    with_extension(job, path, "bin");
    if (!path_exists(job)) import_shell_hooks::name_document_after_import();
  }
  // Limited to the layers this run named; the user's other layer names stay as they are.
  shorten_layer_names(import_run.imported_layers);
  return true;
}

void shorten_layer_names(const std::set<int>& layers) {
  const std::string folder = import_shell_hooks::job_folder();
  // Read from the settings block, not from import_options, so a change to the live options does
  // not affect it.
  const bool discard_path = import_settings().discard_path_in_layer_names;
  for (int layer : layers) {
    if (layer < 1 || layer > MAX_LAYER) continue;
    std::string& name = layer_attrs[layer].name;
    if (discard_path) name = file_name_part(name.c_str());
    else name = relative_to_directory(name.c_str(), folder.empty() ? nullptr : folder.c_str());
  }
}

bool import_from_layers() {
  LAYER_SET set(false);
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (!layer_attrs[l].name.empty() && (layer_attrs[l].cfg.state & LAYER_VISIBLE)) set.set(l, true);
  if (!set.any()) {
    show_error_number(181);
    return false;
  }
  // Sets the kind for the layers that are not of a drill type; from_layer still reads drill layers
  // as NC.
  import_kind = IMPORT_GERBER;
  ResetImportOptions(import_options, false);
  // Asks run_import for no result text, because the message below names the layers instead.
  if (!run_import(0, 0, &set, false, 0.0, 0.0)) return false;
  std::string text;
  set.text(text);
  show_info("Imported from layer names (%s)", text.c_str());
  return true;
}

namespace {

bool import_chosen_files(const std::vector<std::string>& paths) {
  // One file takes the path that can also load an environment and name the document. Several files
  // each get a layer, counting up from the filter layer.
  if (paths.size() == 1) {
    ResetImportOptions(import_options, false);
    return import_file_by_name(paths[0].c_str());
  }
  LAYER_SET set(false);
  int layer = model_hooks::filter_layer();
  // The layers are named and typed for their files before the run asks about a layer with data: a
  // layer that gets nothing in the run (refused, or after a failed file) gets its setup back.
  struct NAMED_LAYER {
    int layer;
    LAYER_ATTR before;
    uint32_t elements;
  };
  std::vector<NAMED_LAYER> named;
  // The staging tables are empty between commands: the two main tables hold the layer's elements.
  const auto elements_of = [](int l) {
    return element_dbs[UNSELECTED_DATABASE].layers[l].count_elements(UINT32_MAX) +
           element_dbs[SELECTED_DATABASE].layers[l].count_elements(UINT32_MAX);
  };
  for (const std::string& path : paths) {
    if (layer > MAX_LAYER) break;
    LAYER_ATTR& a = layer_attrs[layer];
    // The copy must be taken before the name and type are changed below, as it is what the layer
    // gets back if nothing arrives.
    named.push_back({layer, a, elements_of(layer)});
    a.set_name(path.c_str());
    // from_layer picks the reader by the layer's type. A Gerber file put on a former drill layer
    // would be read as NC, so the drill type is removed; for NC files a layer that has none gets
    // type 2.
    if (import_kind == IMPORT_GERBER || import_kind == IMPORT_DPF || import_kind == IMPORT_CONVERTER_GERBER) {
      if (a.cfg.is_drill_type()) a.cfg.type = 0;
    } else if (import_kind == IMPORT_NC && !a.cfg.is_drill_type()) {
      a.cfg.type = 2;
    }
    set.set(layer++, true);
  }
  ResetImportOptions(import_options, false);
  const bool ok = run_import(0, 0, &set, true, 0.0, 0.0);
  for (const NAMED_LAYER& n : named) {
    // An unchanged element count means that the run brought this layer nothing. A layer with 40
    // elements that still has 40 gets its old name and type back; one that went from 0 to 12 keeps
    // the new ones. This happens after a failed run too, so files loaded before the failure keep
    // their layers.
    if (elements_of(n.layer) != n.elements) continue;
    layer_attrs[n.layer] = n.before;
    import_run.imported_layers.erase(n.layer);
  }
  if (!ok) return false;
  shorten_layer_names(import_run.imported_layers);
  return true;
}

}  // namespace

bool import_selected_files(const std::vector<std::string>& paths) {
  // The empty test comes first and also guards the front() call below. After a failed import the
  // current folder is not changed.
  if (paths.empty() || !import_chosen_files(paths)) return false;
  // Current Directory Is Set On Import: names relative to the current directory (a From Layers run
  // that uses it) then resolve in the folder the files came from.
  if (settings_block.word(SB_PREFERENCES) & SB_PREF_CURRENT_DIR) set_current_folder(paths.front().c_str());
  return true;
}
