/*
 * Keeps the user's settings as text values in the settings store, in sections below the
 * application's registry key. Small typed readers and writers form the base; window placements,
 * tables of entries and numbered lists are built on them. load_profile_values fills the globals
 * from the store and save_profile_values writes them back, so loading must come first or defaults
 * would replace stored values. The startup directory mode is the exception: it lives in the
 * settings block, which must be ready before loading.
 */
#include "app/settings/profile.h"

#include <charconv>

#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/settings_block.h"
#include "platform/settings_store.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/registry.h"

PROFILE_VALUES profile_values;
std::vector<std::string> favourite_directories;
std::vector<std::string> favourite_positions;

namespace {

// The first function tests for the initial state and the second restores it. The constant exists
// so that the registration runs during static initialisation.
const bool registered = register_process_state(
    "profile values", [] { return profile_values == PROFILE_VALUES(); }, [] { profile_values = PROFILE_VALUES(); });
const bool favourites_registered = register_process_state(
    "favourite lists", [] { return favourite_directories.empty() && favourite_positions.empty(); },
    [] {
      favourite_directories.clear();
      favourite_positions.clear();
    });

constexpr uint16_t SB_STARTUP_DIRECTORY_MODE = 417;
// The spelling is part of the stored key; changing it would cut the program off from values
// already saved.
constexpr const char* SECTION_SETUP_LAYERS = "Persistance\\SetupLayers";
constexpr const char* SECTION_NAVIGATION_VIEW = "Persistance\\NavigationView";
constexpr const char* SECTION_QUOTE_DIALOG = "Persistance\\Tenderix";

// A row's value name for an index: the row's name with its "%d", when it has one, replaced.
std::string entry_value_name(const char* name, int index) {
  // "Name%d" with index 3 gives "Name3". A name without "%d" is the same for every index, so such
  // a row needs a count of 1.
  std::string out(name);
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(index));
  return out;
}

// The kind decides which of the two pointers is used; the other stays null. Rows point straight
// into profile_values, so reading a table changes the live values.
PROFILE_ENTRY directory_table[] = {
    {"DirectoryForImport", PROFILE_STRING, nullptr, &profile_values.import_directory, 1},
    {"DirectoryForExport", PROFILE_STRING, nullptr, &profile_values.export_directory, 1},
};
PROFILE_ENTRY printer_font_table[] = {
    {"PrinterFontName", PROFILE_STRING, nullptr, &profile_values.printer_font_name, 1},
    {"PrinterFontSize", PROFILE_INT, &profile_values.printer_font_size, nullptr, 1},
};
// The row counts are kept by hand and must follow the tables above.
constexpr int DIRECTORY_ROWS = 2;
constexpr int PRINTER_FONT_ROWS = 2;

// A folder that is empty or no longer there leaves the current folder as it is.
void enter_directory_if_present(const std::string& folder) {
  if (!folder.empty() && is_directory(folder.c_str())) set_current_folder(folder.c_str());
}

}  // namespace

std::string profile_section_key(const char* section) {
  std::string subkey = APP_REGISTRY_KEY;
  // A null or empty section means the application's own key.
  if (section && *section) subkey += std::string("\\") + section;
  return registry_key_path(REG_ROOT::CURRENT_USER, subkey.c_str());
}

int32_t get_profile_int(const char* section, const char* name, int32_t default_value) {
  const auto text = platform::settings_store().read_string(profile_section_key(section), name);
  if (!text) return default_value;
  int32_t value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  // The whole text must be a decimal number that fits 32 bits; "12 px" or an overflow gives the
  // default, as a missing value does.
  return ec == std::errc() && ptr == end ? value : default_value;
}

std::string get_profile_string(const char* section, const char* name, const char* default_value) {
  const auto text = platform::settings_store().read_string(profile_section_key(section), name);
  // A stored empty text is returned as it is; the default stands in only for a missing value.
  return text ? *text : std::string(default_value);
}

bool write_profile_int(const char* section, const char* name, int32_t value) {
  return platform::settings_store().write_string(profile_section_key(section), name, std::to_string(value));
}

bool write_profile_string(const char* section, const char* name, const std::string& value) {
  return platform::settings_store().write_string(profile_section_key(section), name, value);
}

bool delete_profile_section(const char* section) {
  return platform::settings_store().remove_key(profile_section_key(section));
}

// On loading, the placement passed in supplies the defaults, so the caller must fill it first. The
// result tells only whether something was written and is false for every load.
bool profile_window_placement(bool load, PROFILE_PLACEMENT& placement, const char* section) {
  if (load) {
    placement.flags = get_profile_int(section, "flags", placement.flags);
    placement.show_cmd = get_profile_int(section, "showCmd", placement.show_cmd);
    auto coordinate = [section](const char* name, int& value) {
      value = get_profile_int(section, name, value);
      // Negative coordinates become 0, whether they were stored or came in as defaults: a left
      // edge of -8 loads as 0.
      if (value < 0) value = 0;
    };
    coordinate("x1", placement.normal.left);
    coordinate("x2", placement.normal.right);
    coordinate("y1", placement.normal.top);
    coordinate("y2", placement.normal.bottom);
    return false;
  }
  // With show_cmd 0 nothing is written, and a placement stored earlier remains.
  if (placement.show_cmd == 0) return false;
  write_profile_int(section, "flags", placement.flags);
  write_profile_int(section, "showCmd", placement.show_cmd);
  write_profile_int(section, "x1", placement.normal.left);
  write_profile_int(section, "y1", placement.normal.top);
  write_profile_int(section, "x2", placement.normal.right);
  write_profile_int(section, "y2", placement.normal.bottom);
  return true;
}

bool profile_read_entry(const PROFILE_ENTRY& entry, const char* section) {
  bool complete = true;
  for (int i = 0; i < entry.count; ++i) {
    const std::string name = entry_value_name(entry.name, i);
    if (entry.kind == PROFILE_INT) {
      // The marker serves as the default, so a missing or unreadable number shows up as the marker
      // itself. The entry then keeps the value it had.
      const int32_t value = get_profile_int(section, name.c_str(), PROFILE_MISSING_INT);
      if (value == PROFILE_MISSING_INT) complete = false;
      else entry.ints[i] = value;
    } else {
      // An empty text counts as missing and leaves the string unchanged.
      std::string value = get_profile_string(section, name.c_str(), "");
      if (value.empty()) complete = false;
      else entry.strings[i] = std::move(value);
    }
  }
  return complete;
}

bool profile_write_entry(const PROFILE_ENTRY& entry, const char* section) {
  bool complete = true;
  for (int i = 0; i < entry.count; ++i) {
    const std::string name = entry_value_name(entry.name, i);
    if (entry.kind == PROFILE_INT) {
      // Numbers from the marker upwards are not written, since the marker would read back as
      // missing. What was stored before stays, as it does for an empty string.
      if (entry.ints[i] >= PROFILE_MISSING_INT) complete = false;
      else write_profile_int(section, name.c_str(), entry.ints[i]);
    } else {
      if (entry.strings[i].empty()) complete = false;
      else write_profile_string(section, name.c_str(), entry.strings[i]);
    }
  }
  return complete;
}

// The row that turns out incomplete is still read to its end; stopping affects only the rows after
// it.
void profile_read_table(const char* section, const PROFILE_ENTRY* entries, int count, bool stop_at_first_missing) {
  for (int i = 0; i < count; ++i)
    if (!profile_read_entry(entries[i], section) && stop_at_first_missing) return;
}

void profile_write_table(const char* section, const PROFILE_ENTRY* entries, int count, bool stop_at_first_missing) {
  for (int i = 0; i < count; ++i)
    if (!profile_write_entry(entries[i], section) && stop_at_first_missing) return;
}

std::vector<std::string> read_recent_list(const RECENT_LIST_KEY& key) {
  std::vector<std::string> entries;
  // Value names count from 1. Gaps are closed up: with only values 1 and 3 stored, the list has
  // two entries.
  for (size_t index = 1; index <= key.capacity; ++index) {
    std::string entry =
        get_profile_string(key.section, entry_value_name(key.entry_format, static_cast<int>(index)).c_str(), "");
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

void write_recent_list(const RECENT_LIST_KEY& key, const std::vector<std::string>& entries) {
  // Values of a longer list written before must not come back.
  delete_profile_section(key.section);
  int index = 0;
  for (const std::string& entry : entries) {
    // Empty entries use up no number, so "a", "", "b" are stored as values 1 and 2. The capacity
    // counts written entries only.
    if (entry.empty()) continue;
    if (static_cast<size_t>(index) == key.capacity) break;
    write_profile_string(key.section, entry_value_name(key.entry_format, ++index).c_str(), entry);
  }
}

void add_recent_entry(std::vector<std::string>& entries, const std::string& entry, size_t capacity) {
  // Removing an equal entry first moves it to the front instead of listing it twice. With capacity
  // 3, adding d to a, b, c gives d, a, b; adding b instead gives b, a, c.
  std::erase(entries, entry);
  entries.insert(entries.begin(), entry);
  if (entries.size() > capacity) entries.resize(capacity);
}

void load_profile_values() {
  favourite_directories = read_recent_list(FAVORITE_DIRECTORIES_KEY);
  favourite_positions = read_recent_list(FAVORITE_POSITIONS_KEY);
  // Lists written as paths hold a folder before the position text.
  for (std::string& position : favourite_positions)
    if (const size_t slash = position.rfind('\\'); slash != std::string::npos) position.erase(0, slash + 1);
  set_report_name(get_profile_string(PROFILE_SETTINGS, "ReportFile", "").c_str());
  // Must be read before the switch below, which enters this folder in mode 2.
  profile_values.startup_directory = get_profile_string(PROFILE_SETTINGS, "StartupDirectory", "");
  profile_values.view_flags = static_cast<uint8_t>(get_profile_int(PROFILE_PERSISTANCE, "ViewFlags", 0));
  // Mode 1 returns to the folder last used and mode 2 goes to the chosen one; any other mode
  // leaves the current folder alone.
  switch (startup_directory_mode()) {
    case 1: enter_directory_if_present(get_profile_string(PROFILE_SETTINGS, "LastUsedDirectory", "")); break;
    case 2: enter_directory_if_present(profile_values.startup_directory); break;
    default: break;
  }
  // Read before the directory table, whose loading depends on one of these flags.
  profile_values.flags = get_profile_int(PROFILE_SETTINGS, "Flags", 0);
  if (profile_values.flags & PROFILE_REMEMBER_DIRECTORIES)
    profile_read_table(PROFILE_SETTINGS, directory_table, DIRECTORY_ROWS, false);
  // Stops at the first missing row: without a stored font name the size is not read either, so a
  // size never arrives without its name.
  profile_read_table(PROFILE_SETTINGS, printer_font_table, PRINTER_FONT_ROWS, true);
  // The import reads "From Layers" Uses Current Directory here, where the menu toggles it.
  import_shell_hooks::from_layers_uses_current_directory = [] {
    return (profile_values.flags & PROFILE_FROM_LAYERS_CURRENT_DIR) != 0;
  };
}

void save_profile_values(const PROFILE_SAVE_INPUT& input, bool frame_was_shown) {
  // Without a frame that was shown, nothing at all is written and the stored settings stay as they
  // were.
  if (!frame_was_shown) return;
  write_profile_int(PROFILE_PERSISTANCE, "CXScreen", input.screen_width);
  write_profile_int(PROFILE_PERSISTANCE, "CYScreen", input.screen_height);
  // profile_window_placement takes a reference it may change, while the input is const, so each
  // placement goes through this copy.
  PROFILE_PLACEMENT placement = input.frame;
  profile_window_placement(false, placement, PROFILE_PERSISTANCE);
  placement = input.setup_layers;
  profile_window_placement(false, placement, SECTION_SETUP_LAYERS);
  write_profile_int(SECTION_NAVIGATION_VIEW, "On", input.navigation_view_open ? 1 : 0);
  // A closed view stores only its "On" value of 0, so its last placement is still there when it is
  // opened again.
  if (input.navigation_view_open && input.navigation_view) {
    placement = *input.navigation_view;
    profile_window_placement(false, placement, SECTION_NAVIGATION_VIEW);
  }
  placement = input.quote_dialog;
  profile_window_placement(false, placement, SECTION_QUOTE_DIALOG);
  write_profile_int(PROFILE_PERSISTANCE, "ViewFlags", profile_values.view_flags);
  write_profile_string(PROFILE_SETTINGS, "ReportFile", preset_report_name());
  write_profile_string(PROFILE_SETTINGS, "StartupDirectory", profile_values.startup_directory);
  // In the other modes the folder stored last is left untouched.
  if (startup_directory_mode() == 1)
    write_profile_string(PROFILE_SETTINGS, "LastUsedDirectory", current_directory(false));
  write_profile_int(PROFILE_SETTINGS, "Flags", profile_values.flags);
  if (profile_values.flags & PROFILE_REMEMBER_DIRECTORIES)
    profile_write_table(PROFILE_SETTINGS, directory_table, DIRECTORY_ROWS, false);
  // An empty font name ends the table at once, so the size is not written without it.
  profile_write_table(PROFILE_SETTINGS, printer_font_table, PRINTER_FONT_ROWS, true);
  write_recent_list(FAVORITE_DIRECTORIES_KEY, favourite_directories);
  write_recent_list(FAVORITE_POSITIONS_KEY, favourite_positions);
}

// Only the stored values go. The globals keep theirs, and a later save_profile_values writes them
// again.
void delete_profile_settings() {
  delete_profile_section(PROFILE_SETTINGS);
  delete_profile_section(PROFILE_WINDOW_POSITIONS);
  delete_profile_section(PROFILE_PERSISTANCE);
}

int startup_directory_mode() { return settings_block.word(SB_STARTUP_DIRECTORY_MODE); }

void set_startup_directory_mode(int mode) {
  // A mode outside 0..2 is ignored and the former one stays.
  if (mode >= 0 && mode <= 2) settings_block.word(SB_STARTUP_DIRECTORY_MODE) = mode;
}

// Takes effect at once as the current folder, but reaches the store only with save_profile_values.
// The startup mode is not changed, so the folder is entered at the next load only in mode 2.
void choose_startup_directory(const std::string& folder) {
  profile_values.startup_directory = folder;
  set_current_folder(folder.c_str());
}

std::string startup_directory_title() { return "Current startup directory: " + profile_values.startup_directory; }
