#include "app/settings/settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/settings/colours.h"
#include "edit/layer_panel_logic.h"
#include "edit/trace_edit.h"
#include "formats/dpf_writer.h"
#include "formats/import_options_pages.h"
#include "formats/nc_writer.h"
#include "formats/netlist_import.h"
#include "model/job_file.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/replace_file.h"
#include "utility/text_units.h"

TLK_PARAM_BLOCK netlist_params;

namespace {

std::string remembered_path;

// Offsets of the option records other subsystems keep, as the block holds them.
constexpr uint16_t SB_NETLIST_IMPORT_FLAGS = 419;
constexpr uint16_t SB_LAYER_LIST_SHORTCUTS = 1129;
constexpr uint16_t SB_DPF_UNITS = 553;
constexpr uint16_t SB_DPF_FLAGS = 554;

const bool registered = register_process_state(
    "settings file and netlist options", [] { return remembered_path.empty() && netlist_params == TLK_PARAM_BLOCK(); },
    [] {
      remembered_path.clear();
      netlist_params = TLK_PARAM_BLOCK();
    });

struct FILE_CLOSER {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FILE_PTR = std::unique_ptr<FILE, FILE_CLOSER>;

// An enumerated field: its first offset, how many of it follow (one byte each), the valid range.
struct ENUM_FIELD {
  uint16_t offset;
  uint16_t count;
  int8_t lowest;
  int8_t highest;
};

// The fields that code uses as an index or a choice; anything else read from a file keeps its value.
// The NC export language at 432 is left out on purpose: values 3 and 4 select bare output.
constexpr ENUM_FIELD enumerated_fields[] = {
    {SB_DISPLAY_UNIT, 1, 0, 3},           // inch, mil, cm, mm
    {SB_TEXT_FONT, 1, 0, 7},              // the eight fonts of Add Text
    {188, 1, 0, 1},                       // DRC checks against CPx or MSx
    {397, 1, 0, 2},                       // import character coding
    {417, 1, 0, 2},                       // startup directory mode
    {428, 1, 0, 3},                       // print content
    {SB_MESSAGES_MODE, 1, -1, 2},         // Background .. Detailed
    {SB_DPF_UNITS, 1, 0, 3},              // DPF export units: the options dialog stores millimetres as 3
    {584, 1, 0, 2},                       // align by matching: what matches
    {604, 1, 0, 2},                       // Excellon block delete
    {816, 1, 0, 3},                       // align by matching: the element
    {817, 1, 0, 3},                       // align by matching: the corner
    {820, 1, 0, 2},                       // macro rotation centre
    {821, 1, 0, 2},                       // update check interval
    {822, 1, 0, 2},                       // negative layer start
    {823, 1, 0, 2},                       // Excellon M00
    {SB_LAYER_COLOUR_INDEX, 256, 0, 15},  // saved colour index of each layer
    {1108, 1, 0, 2},                      // export character coding
    {1109, 1, 0, 2},                      // zero-length draws
    {1110, 1, 0, 2},                      // end of block characters
    {1224, 1, 0, 1},                      // polygon correction method
    {1300, 1, 0, 1},                      // Excellon format 1 or 2
    {1360, 1, 0, 2},                      // data after M02
};

}  // namespace

std::string settings_folder() {
  std::string base;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && config_home[0] == '/') {
    base = config_home;
  } else {
    home_folder(base);
    if (base.back() != '/') base += '/';
    base += ".config";
  }
  if (base.back() != '/') base += '/';
  return base + MAKER_FOLDER_NAME + "/";
}

std::string settings_file_name(const char* executable_name) {
  return settings_folder() + executable_name + "." + SETTINGS_FILE_EXTENSION;
}

bool settings_file(int mode, const char* executable_name) {
  switch (mode) {
    case SETTINGS_FILE_LOAD: {
      remembered_path = settings_file_name(executable_name);
      create_folders(settings_folder().c_str());
      const bool read = read_settings_block_file(remembered_path, settings_block);
      // From here on a reset layer takes its saved colour.
      install_colour_hooks();
      apply_settings_block();
      return read;
    }
    case SETTINGS_FILE_SAVE: {
      if (remembered_path.empty()) return false;
      copy_live_settings_into_block();
      if (write_settings_block_file(remembered_path, settings_block)) return true;
      warning_number(5, WARN_INFO, remembered_path.c_str());
      return false;
    }
    case SETTINGS_FILE_DELETE: {
      if (remembered_path.empty()) return false;
      const bool removed = std::remove(remembered_path.c_str()) == 0;
      remembered_path.clear();
      return removed;
    }
    default: return false;
  }
}

const std::string& settings_file_path() { return remembered_path; }

bool read_settings_block_file(const std::string& path, SETTINGS_BLOCK& block) {
  FILE_PTR file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  // The excess of a longer file is ignored, so the block's size is all that is ever read.
  std::vector<uint8_t> bytes(SETTINGS_BLOCK_BYTES);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  if (std::ferror(file.get())) return false;
  SETTINGS_BLOCK loaded = block;
  if (!loaded.load_file_bytes(bytes.data(), bytes.size())) return false;
  reset_out_of_range_settings(loaded);
  block = loaded;
  return true;
}

bool write_settings_block_file(const std::string& path, const SETTINGS_BLOCK& block) {
  const std::vector<uint8_t> bytes = block.to_bytes();
  REPLACING_FILE file;
  return file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit();
}

int reset_out_of_range_settings(SETTINGS_BLOCK& block) {
  static const SETTINGS_BLOCK defaults;
  int reset = 0;
  for (const ENUM_FIELD& f : enumerated_fields) {
    for (uint16_t i = 0; i < f.count; ++i) {
      const auto offset = static_cast<uint16_t>(f.offset + i);
      int32_t& value = block.word(offset);
      if (value >= f.lowest && value <= f.highest) continue;
      value = defaults.word(offset);
      ++reset;
    }
  }
  return reset;
}

void copy_live_settings_into_block() {
  SETTINGS_BLOCK& b = settings_block;
  b.word(614) = netlist_params.options;
  b.word(616) = netlist_params.options2;
  b.word(1104) = static_cast<int32_t>(netlist_params.first);
  b.word(1100) = static_cast<int32_t>(netlist_params.second);
  b.word(SB_JOB_OPTION_WORDS) = job_file_option_word(0);
  b.word(SB_JOB_OPTION_WORDS + 2) = job_file_option_word(1);
  nc_output_options_into_block(nc_output_options, b);
  b.word(SB_NETLIST_IMPORT_FLAGS) = netlist_import_flags;
  // The units switch changes the live unit only; the block's lengths are in its system from then on.
  b.word(SB_DISPLAY_UNIT) = display_unit;
  b.word(SB_DPF_UNITS) = dpf_options.dpf_units;
  b.word(SB_DPF_FLAGS) = dpf_options.dpf_flags;
  b.word(SB_LAYER_LIST_SHORTCUTS) = layer_panel_settings.layer_list_shortcuts;
  int32_t& preferences = b.word(SB_PREFERENCES);
  preferences = arc_chamfer_mode ? preferences | SB_PREF_ARC_CHAMFER : preferences & ~SB_PREF_ARC_CHAMFER;
  reader_options_into_block();
}

void apply_settings_block() {
  const SETTINGS_BLOCK& b = settings_block;
  netlist_params.options = static_cast<uint16_t>(b.word(614));
  netlist_params.options2 = static_cast<uint16_t>(b.word(616) | NETLIST_OPTIONS2_FORCED);
  netlist_params.first = static_cast<uint32_t>(b.word(1104));
  netlist_params.second = static_cast<uint32_t>(b.word(1100));
  le::put_u16(job_carried_block, static_cast<uint16_t>(b.word(SB_JOB_OPTION_WORDS)));
  le::put_u16(job_carried_block + 2, static_cast<uint16_t>(b.word(SB_JOB_OPTION_WORDS + 2)));
  nc_output_options = nc_output_options_from_block(b);
  undo_memory.limit = static_cast<uint32_t>(b.word(SB_UNDO_LIMIT));
  undo_memory.ask_when_exhausted = (b.word(SB_UNDO_PROMPT) & 1) != 0;
  messages_mode = static_cast<int8_t>(b.word(SB_MESSAGES_MODE));
  // No job is loaded at start-up, so the unit is only switched, never converted.
  display_unit = static_cast<int8_t>(b.word(SB_DISPLAY_UNIT));
  set_unit_globals(display_unit);
  job_display.frame = default_job_frame();
  COLOR_SET(COLORS_SAVED).apply(APPLY_CURRENT);
  netlist_import_flags = static_cast<uint8_t>(b.word(SB_NETLIST_IMPORT_FLAGS));
  dpf_options.dpf_units = static_cast<uint8_t>(b.word(SB_DPF_UNITS));
  dpf_options.dpf_flags = static_cast<uint8_t>(b.word(SB_DPF_FLAGS));
  layer_panel_settings.layer_list_shortcuts = static_cast<uint8_t>(b.word(SB_LAYER_LIST_SHORTCUTS));
  arc_chamfer_mode = (b.word(SB_PREFERENCES) & SB_PREF_ARC_CHAMFER) != 0;
  reader_options_from_block();
}
