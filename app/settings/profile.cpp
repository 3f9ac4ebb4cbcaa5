#include "app/settings/profile.h"

PROFILE_VALUES profile_values;

std::string profile_section_key(const char*) { return {}; }
int32_t get_profile_int(const char*, const char*, int32_t default_value) { return default_value; }
std::string get_profile_string(const char*, const char*, const char* default_value) { return default_value; }
bool write_profile_int(const char*, const char*, int32_t) { return false; }
bool write_profile_string(const char*, const char*, const std::string&) { return false; }
bool delete_profile_section(const char*) { return false; }
bool profile_window_placement(bool, PROFILE_PLACEMENT&, const char*) { return false; }
bool profile_read_entry(const PROFILE_ENTRY&, const char*) { return false; }
bool profile_write_entry(const PROFILE_ENTRY&, const char*) { return false; }
void profile_read_table(const char*, const PROFILE_ENTRY*, int, bool) {}
void profile_write_table(const char*, const PROFILE_ENTRY*, int, bool) {}
void load_profile_values() {}
void save_profile_values(const PROFILE_SAVE_INPUT&, bool) {}
void delete_profile_settings() {}
int startup_directory_mode() { return 0; }
void set_startup_directory_mode(int) {}
void choose_startup_directory(const std::string&) {}
std::string startup_directory_title() { return {}; }
