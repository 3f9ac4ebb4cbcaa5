#include "app/settings/settings_file.h"

#include "model/settings_block.h"

TLK_PARAM_BLOCK netlist_params;

std::string settings_folder() { return {}; }
std::string settings_file_name(const char*) { return {}; }
bool settings_file(int, const char*) { return false; }
const std::string& settings_file_path() {
  static const std::string none;
  return none;
}
bool read_settings_block_file(const std::string&, SETTINGS_BLOCK&) { return false; }
bool write_settings_block_file(const std::string&, const SETTINGS_BLOCK&) { return false; }
int reset_out_of_range_settings(SETTINGS_BLOCK&) { return 0; }
void copy_live_settings_into_block() {}
void apply_settings_block() {}
