#pragma once
// The window-free half of File > Export: the export commands' dialog titles and filters, the
// export dialog's Method rule, and the option pages' values in the encodings the writers read (load
// from the export settings, store back on OK only), with the conversions their controls show.

#include <cstdint>
#include <string>

enum : int {
  ID_EXPORT_BASIC = 32872,
  ID_EXPORT_EXTENDED = 32873,
  ID_EXPORT_MDA = 32874,
  ID_EXPORT_DRILL = 32777,
  ID_EXPORT_HPGL = 33264,
  ID_EXPORT_DPF = 33295,
  ID_EXPORT_DXF = 33818,
  ID_EXPORT_DRILL_FORMAT = 33793,
  ID_EXPORT_GERBER_FORMAT = 33794,
};

struct EXPORT_COMMAND {
  int command;
  int format;  // EXPORT_BASIC ..
  const char* title;
};
const EXPORT_COMMAND* find_export_command(int command);
void export_command_filter(int command, std::string& out);

// The export dialog's Method: typing a file name other than the initial one switches to Combined;
// the radio buttons set it either way afterwards.
struct EXPORT_METHOD {
  std::string initial_name;
  int32_t combined = 0;
  void file_name_changed(const std::string& typed) {
    if (!typed.empty() && typed != initial_name) combined = 1;
  }
};

// DPF units: the radio index shows a stored 3 and more as "MM" (2) and stores "MM" as 3.
int dpf_units_index(uint8_t stored);
uint8_t dpf_units_byte(int index);

// The Fields page: EXPORT_OPTIONS bits and the flash style. "Omit G74/G75" belongs to Basic Gerber
// only; for the other commands its bit stays as it was.
struct EXPORT_FIELDS_VALUES {
  bool both_xy = false, g54 = false, two_digits = false, d_every_block = false, new_line = false;
  bool omit_g74_g75 = false, final_move = true;
  int flash_style = 0;
};
bool fields_show_omit_g74_g75(int command);
EXPORT_FIELDS_VALUES load_export_fields(uint8_t export_options, int flash_style);
uint8_t store_export_fields(const EXPORT_FIELDS_VALUES& v, int command, uint8_t export_options);

// The Excellon page's "R Repeat Blocks" box is the inverse of the no-repeats flag.
bool r_repeat_ticked(uint8_t nc_flags);
uint8_t store_r_repeat(uint8_t nc_flags, bool ticked);

// The Sieb & Meyer feed rate is shown in m/min with metric display units, stored in mm/sec.
constexpr double SAM_FEED_FACTOR = 16.666666666666668;
double sam_feed_shown(double stored, bool metric_display);
double sam_feed_stored(double shown, bool metric_display);
const char* excellon_feed_unit(bool metric_display);
const char* sam_feed_unit(bool metric_display);
constexpr double FEED_RATE_MIN = 1.0, FEED_RATE_MAX = 4000.0;

// A distance typed on the RS-274X page: a number with an optional unit word or letter (the display
// unit when none), 0..1,000,000,000 database units. False when it does not read or is out of range.
constexpr int DISTANCE_MAX = 1000000000;
bool read_page_distance(const std::string& text, int32_t& out);

// The pads choice of the HPGL cutter code (CUTTER_PADS_...), kept for the run only.
struct EXPORT_PAGE_SETTINGS {
  uint8_t hpgl_pads = 0;  // 0 none, 1 pen down, 2 circles
};
extern EXPORT_PAGE_SETTINGS export_page_settings;

// The NC export record the pages edit, with the zero choice as in the import format.
struct NC_EXPORT_VALUES {
  uint8_t dialect = 0, flags = 0x61, format = 0x02, left_digits = 2, right_digits = 4;
  uint8_t zero_set_offset = 0, g90_g91_m71_m72 = 1;
  uint32_t extra_m_top = 0, extra_m_bottom = 0;
  uint8_t feed_enabled = 0, excellon_format1_out = 0;
  double feed_rate = 50.0;
  bool operator==(const NC_EXPORT_VALUES&) const = default;
};
NC_EXPORT_VALUES load_nc_export_values();
void store_nc_export_values(const NC_EXPORT_VALUES& v);
// The extra M command edits: digits only, empty for 0.
std::string m_command_text(uint32_t value);
uint32_t read_m_command(const std::string& text);
