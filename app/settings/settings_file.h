#pragma once
// The settings file: the settings block (model/settings_block.h) saved whole at exit and read back at
// start-up. It lives in the user's configuration folder only, never beside the program or in the
// current directory. The few settings that other subsystems keep in records of their own travel with
// the block: they are copied into it before a save and out of it (and applied) after a load.

#include <cstdint>
#include <string>

class SETTINGS_BLOCK;

inline constexpr const char* SETTINGS_FILE_EXTENSION = "cfg";

enum SETTINGS_FILE_MODE : int { SETTINGS_FILE_SAVE = 0, SETTINGS_FILE_LOAD = 1, SETTINGS_FILE_DELETE = 2 };

// The netlist engine's option block, handed to it by the netlist driver and persisted in the block:
// options at 614, options2 at 616 (bit 7 forced on at load), first at 1104, second at 1100.
struct TLK_PARAM_BLOCK {
  uint16_t options = 0;
  uint16_t options2 = 0x80;
  uint32_t first = 500;
  uint32_t second = 3000;
  bool operator==(const TLK_PARAM_BLOCK&) const = default;
};
extern TLK_PARAM_BLOCK netlist_params;
constexpr uint16_t NETLIST_OPTIONS2_FORCED = 0x80;

// $XDG_CONFIG_HOME (when absolute) or ~/.config, then the maker's folder, with a final '/'.
std::string settings_folder();
// The settings file of a program: settings_folder() + executable name + ".cfg".
std::string settings_file_name(const char* executable_name);

// Load (mode 1) finds the file, remembers its path and reads it over the defaults; whether or not
// anything was read, the live state is then taken from the block and the job model's layer colour
// hooks point at the saved colours. Save (mode 0) copies the
// live state into the block and replaces the remembered file (warning 5 with the path on failure, the old file kept).
// Delete (mode 2) removes the remembered file and forgets the path. Save and delete do nothing before a load. True when
// the mode's work succeeded (a load that kept the defaults: false).
bool settings_file(int mode, const char* executable_name);
// The path the load remembered; empty before it.
const std::string& settings_file_path();

// The bytes of a settings file over the block's defaults: accepted when both magic words and the
// version match; each enumerated field left outside its range then takes its default. False (block
// untouched) when the file does not open or is not accepted.
bool read_settings_block_file(const std::string& path, SETTINGS_BLOCK& block);
// The block's 1476 bytes through a checked temporary file renamed over the path; false (the old file
// untouched) on any failure.
bool write_settings_block_file(const std::string& path, const SETTINGS_BLOCK& block);
// Every enumerated field (display unit, font, print content, messages mode, update interval, layer
// colour indices, ...) whose value is outside its range back to its default. The number of fields reset.
int reset_out_of_range_settings(SETTINGS_BLOCK& block);

// The live records into the block (the save's copy): the display unit, netlist options, job-file
// option words, the NC export options record, the DPF export options, the netlist, HPGL and bitmap
// import options and the layer panel's shortcut switch. The Gerber, RS-274X and MDA export options and the confirmation
// switches need no copy: the block is their home.
void copy_live_settings_into_block();
// The block out to the live state (the load's copy): the records above (the NC export record rebuilt
// from the block, bit 7 of the second netlist option word forced), the undo limit, the messages mode,
// the display unit (without converting any data), the default job frame and the saved colours.
void apply_settings_block();
