#pragma once
// The per-user profile: named values in sections under the application's key, through the
// settings-store port (QSettings INI in the desktop program). Integers are stored as decimal text.
// Also the window placements and the tables of named values the shell loads and saves.

#include <cstdint>
#include <string>
#include <vector>

#include "utility/window_helpers.h"

inline constexpr const char* PROFILE_SETTINGS = "Settings";
inline constexpr const char* PROFILE_PERSISTANCE = "Persistance";
inline constexpr const char* PROFILE_WINDOW_POSITIONS = "WindowPositions";
// A stored integer of this value counts as missing; writing one of it or more writes nothing.
constexpr int32_t PROFILE_MISSING_INT = 32767;

// Sections may hold '\\' for subsections ("Persistance\\NavigationView").
std::string profile_section_key(const char* section);
int32_t get_profile_int(const char* section, const char* name, int32_t default_value);
std::string get_profile_string(const char* section, const char* name, const char* default_value);
bool write_profile_int(const char* section, const char* name, int32_t value);
bool write_profile_string(const char* section, const char* name, const std::string& value);
// Removes the section with its subsections.
bool delete_profile_section(const char* section);

// A window placement as the profile holds it: show command 0 means never filled.
struct PROFILE_PLACEMENT {
  int32_t flags = 0;
  int32_t show_cmd = 0;
  PLACEMENT_RECT normal;
  WINDOW_PLACEMENT window_placement() const { return {show_cmd, normal}; }
  bool operator==(const PROFILE_PLACEMENT& o) const {
    return flags == o.flags && show_cmd == o.show_cmd && normal.left == o.normal.left && normal.top == o.normal.top &&
           normal.right == o.normal.right && normal.bottom == o.normal.bottom;
  }
};
// Load: "flags", "showCmd", "x1", "x2", "y1", "y2" over the placement's values, negative coordinates
// as 0; returns false. Save: nothing for a placement never filled; else the six values, true.
bool profile_window_placement(bool load, PROFILE_PLACEMENT& placement, const char* section);

// One row of a profile table: the value name (a printf format that may take the index), `count`
// values of one kind.
enum PROFILE_KIND : int { PROFILE_INT = 0, PROFILE_STRING = 1 };
struct PROFILE_ENTRY {
  const char* name;
  PROFILE_KIND kind;
  int32_t* ints;
  std::string* strings;
  int count;
};
// True when none of the row's values was missing (an int of 32767, an empty string); a missing value
// leaves its variable unchanged. Writing skips ints of 32767 or more and empty strings.
bool profile_read_entry(const PROFILE_ENTRY& entry, const char* section);
bool profile_write_entry(const PROFILE_ENTRY& entry, const char* section);
// The rows in order; with stop_at_first_missing, none after the first that failed.
void profile_read_table(const char* section, const PROFILE_ENTRY* entries, int count, bool stop_at_first_missing);
void profile_write_table(const char* section, const PROFILE_ENTRY* entries, int count, bool stop_at_first_missing);

// The values the shell keeps in the profile (besides the window placements).
enum : int32_t { PROFILE_REMEMBER_DIRECTORIES = 0x01, PROFILE_FROM_LAYERS_CURRENT_DIR = 0x02 };
enum : uint8_t { VIEW_FLAG_SCROLL_BARS = 0x01 };
struct PROFILE_VALUES {
  std::string startup_directory;
  int32_t flags = 0;
  std::string import_directory;
  std::string export_directory;
  std::string printer_font_name;
  int32_t printer_font_size = 0;
  uint8_t view_flags = 0;
  bool operator==(const PROFILE_VALUES&) const = default;
};
extern PROFILE_VALUES profile_values;

// A list of recent entries kept in its own profile section, the newest first: values named by the
// format with 1, 2, ... and at most `capacity` of them.
struct RECENT_LIST_KEY {
  const char* section;
  const char* entry_format;
  size_t capacity;
};
inline constexpr RECENT_LIST_KEY FAVORITE_DIRECTORIES_KEY{"Favorite Directories", "Dir%d", 5};
inline constexpr RECENT_LIST_KEY FAVORITE_POSITIONS_KEY{"Favorite Positions", "XYZ%d", 6};
// The non-empty entries in order, at most capacity.
std::vector<std::string> read_recent_list(const RECENT_LIST_KEY& key);
// Replaces the section's values with the list's non-empty entries.
void write_recent_list(const RECENT_LIST_KEY& key, const std::vector<std::string>& entries);
// Puts the entry first (moving it up when present), dropping the oldest beyond capacity.
void add_recent_entry(std::vector<std::string>& entries, const std::string& entry, size_t capacity);

// Setup > Favorite Directories and Go > Favorite Positions ("x, y, zoom" texts).
extern std::vector<std::string> favourite_directories;
extern std::vector<std::string> favourite_positions;

// The load: the favourite lists, report file name, startup directory, view flags, the current directory by the startup
// directory mode (settings byte 417), flags, the directories (when remembered) and the printer font.
// The caller posts the scroll-bar action, sets the application stage and queues the update check.
void load_profile_values();
// What the frame hands the save: the screen size, its own and the other windows' placements.
struct PROFILE_SAVE_INPUT {
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  PROFILE_PLACEMENT frame;
  PROFILE_PLACEMENT setup_layers;
  bool navigation_view_open = false;
  const PROFILE_PLACEMENT* navigation_view = nullptr;  // when its window exists
  PROFILE_PLACEMENT quote_dialog;
};
// The save, in the profile's order, then the favourite lists; nothing unless the frame completed its
// first showing.
void save_profile_values(const PROFILE_SAVE_INPUT& input, bool frame_was_shown);
// Restore Factory Defaults at exit: the sections "Settings", "WindowPositions" and "Persistance". The
// user's lists (recent files, favourite directories and positions) are no settings and they
// stay; the exit removes the version's bar layout besides.
void delete_profile_settings();

// Setup > Startup Directory: the mode (0 system default, 1 last used, 2 chosen) of command 33211 + mode.
constexpr int ID_STARTUP_DIRECTORY_FIRST = 33211;
int startup_directory_mode();
void set_startup_directory_mode(int mode);
// Choose...: the chosen folder becomes the startup directory and the current directory.
void choose_startup_directory(const std::string& folder);
// "Current startup directory: " and the folder, the title of the folder dialog.
std::string startup_directory_title();
