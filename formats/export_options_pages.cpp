/*
 * Converts stored export settings into the values the option pages show, and edited values back
 * into their stored form. A page loads a copy, edits it and stores it. Flag bytes are changed one
 * bit at a time, so bits a page does not show pass through unchanged. The NC values are read from
 * and written to nc_output_options, while the other conversions work on their arguments alone.
 */
#include "formats/export_options_pages.h"

#include <cstdint>

#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/nc_writer.h"
#include "utility/file_dialogs.h"
#include "utility/process_state.h"
#include "utility/text_units.h"

EXPORT_PAGE_SETTINGS export_page_settings;

namespace {

// The constant exists for its initializer, which registers the callback at program start;
// assigning a default-built object also resets fields added to the struct later.
const bool registered =
    register_reset_state("export page settings", [] { export_page_settings = EXPORT_PAGE_SETTINGS(); });

const EXPORT_COMMAND export_commands[] = {
    {ID_EXPORT_BASIC, EXPORT_BASIC, "Export Basic Gerber Files"},
    {ID_EXPORT_EXTENDED, EXPORT_EXTENDED, "Export RS-274X Files"},
    {ID_EXPORT_MDA, EXPORT_MDA, "Export MDA Files"},
    {ID_EXPORT_DRILL, EXPORT_NC, "Export Drill Files"},
    {ID_EXPORT_HPGL, EXPORT_HPGL, "Export Cutter Code (HPGL)"},
    {ID_EXPORT_DPF, EXPORT_DPF, "Export Barco DPF Files"},
    {ID_EXPORT_DXF, EXPORT_DXF, "Export Autodesk DXF Files"},
};

uint8_t with_bit(uint8_t flags, uint8_t bit, bool on) { return static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }

}  // namespace

const EXPORT_COMMAND* find_export_command(int command) {
  for (const EXPORT_COMMAND& c : export_commands)
    if (c.command == command) return &c;
  return nullptr;
}

void export_command_filter(int command, std::string& out) {
  out.clear();
  switch (command) {
    case ID_EXPORT_DRILL: build_filter_string(out, 1, {{"Drill files", "dr?"}}); break;
    case ID_EXPORT_DPF: build_filter_string(out, -1, {{"Barco DPF files", "dpf"}}); break;
    case ID_EXPORT_DXF: build_filter_string(out, -1, {{"DXF files", "dxf"}}); break;
    default: build_filter_string(out, 1, {}); break;
  }
}

// Indexes 0 and 1 equal their stored bytes. A stored 2 also gives index 2, so it comes back from
// dpf_units_byte as DPF_UNITS_MM.
int dpf_units_index(uint8_t stored) { return stored >= int{DPF_UNITS_MM} ? 2 : int{stored}; }

uint8_t dpf_units_byte(int index) {
  return index >= 2 ? uint8_t{DPF_UNITS_MM} : static_cast<uint8_t>(index < 0 ? 0 : index);
}

bool fields_show_omit_g74_g75(int command) { return command == ID_EXPORT_BASIC; }

EXPORT_FIELDS_VALUES load_export_fields(uint8_t o, int flash_style) {
  EXPORT_FIELDS_VALUES v;
  v.both_xy = o & EXPORT_BOTH_XY;
  v.g54 = o & EXPORT_G54;
  v.two_digits = o & EXPORT_TWO_DIGITS;
  v.d_every_block = o & EXPORT_D_EVERY_BLOCK;
  v.new_line = o & EXPORT_LINE_ENDS;
  v.omit_g74_g75 = o & EXPORT_OMIT_G74_G75;
  v.final_move = !(o & EXPORT_NO_FINAL_MOVE);
  v.flash_style = flash_style;
  return v;
}

// Starts from the old byte, so a bit without a box here, such as EXPORT_STRIPS, survives. From
// 0x60, with only final_move set, a Basic command gives 0x20 and an Extended one keeps 0x60.
// flash_style has no bit in this byte, so the caller must store it.
uint8_t store_export_fields(const EXPORT_FIELDS_VALUES& v, int command, uint8_t o) {
  o = with_bit(o, EXPORT_BOTH_XY, v.both_xy);
  o = with_bit(o, EXPORT_G54, v.g54);
  o = with_bit(o, EXPORT_TWO_DIGITS, v.two_digits);
  o = with_bit(o, EXPORT_D_EVERY_BLOCK, v.d_every_block);
  o = with_bit(o, EXPORT_LINE_ENDS, v.new_line);
  if (fields_show_omit_g74_g75(command)) o = with_bit(o, EXPORT_OMIT_G74_G75, v.omit_g74_g75);
  return with_bit(o, EXPORT_NO_FINAL_MOVE, !v.final_move);
}

bool r_repeat_ticked(uint8_t nc_flags) { return !(nc_flags & NCO_NO_R_REPEATS); }

uint8_t store_r_repeat(uint8_t nc_flags, bool ticked) { return with_bit(nc_flags, NCO_NO_R_REPEATS, !ticked); }

// 1 m/min is 1000 mm in 60 s, hence the factor: a stored 50 shows as 3, and sam_feed_stored turns
// 3 back into 50.
double sam_feed_shown(double stored, bool metric_display) { return metric_display ? stored / SAM_FEED_FACTOR : stored; }

double sam_feed_stored(double shown, bool metric_display) { return metric_display ? shown * SAM_FEED_FACTOR : shown; }

const char* excellon_feed_unit(bool metric_display) { return metric_display ? "mm/sec" : "inch/min"; }

const char* sam_feed_unit(bool metric_display) { return metric_display ? "m/min" : "inch/min"; }

// out is written after the text has parsed and passed the range check, so a refused entry leaves
// the caller's value as it was.
bool read_page_distance(const std::string& text, int32_t& out) {
  int value = 0;
  if (!parse_length_checked(text, value) || value < 0 || value > DISTANCE_MAX) return false;
  out = value;
  return true;
}

NC_EXPORT_VALUES load_nc_export_values() {
  const NC_FORMAT& o = nc_output_options;
  NC_EXPORT_VALUES v;
  v.dialect = static_cast<uint8_t>(o.dialect);
  v.flags = o.nc_flags;
  v.format = o.format.flags;
  v.left_digits = o.format.int_digits;
  v.right_digits = o.format.dec_digits;
  v.zero_set_offset = o.zero_set;
  v.g90_g91_m71_m72 = o.modes_line;
  v.extra_m_top = static_cast<uint32_t>(o.top_m_code);
  v.extra_m_bottom = static_cast<uint32_t>(o.bottom_m_code);
  v.feed_enabled = o.feed_on;
  v.excellon_format1_out = o.excellon_format;
  v.feed_rate = o.feed_rate;
  return v;
}

// The casts mirror those of load_nc_export_values, so the dialect and M codes survive a load and
// store. The braces must keep the order flags, integer digits, decimal digits.
void store_nc_export_values(const NC_EXPORT_VALUES& v) {
  NC_FORMAT& o = nc_output_options;
  o.dialect = static_cast<int8_t>(v.dialect);
  o.nc_flags = v.flags;
  o.format = {v.format, v.left_digits, v.right_digits};
  o.zero_set = v.zero_set_offset;
  o.modes_line = v.g90_g91_m71_m72;
  o.top_m_code = static_cast<int32_t>(v.extra_m_top);
  o.bottom_m_code = static_cast<int32_t>(v.extra_m_bottom);
  o.feed_on = v.feed_enabled;
  o.excellon_format = v.excellon_format1_out;
  o.feed_rate = v.feed_rate;
}

std::string m_command_text(uint32_t value) { return value == 0 ? std::string() : std::to_string(value); }

// Takes the leading digits and ignores the rest: "12a" gives 12, while empty text or a leading
// space gives 0.
uint32_t read_m_command(const std::string& text) {
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    // With 429496729 read so far, a next digit 5 still fits and gives 4294967295; a 6 lowers the
    // limit to 429496728, so reading stops and 429496729 is returned.
    if (value > (UINT32_MAX - digit) / 10) break;  // stop before it wraps
    value = value * 10 + digit;
  }
  return value;
}
