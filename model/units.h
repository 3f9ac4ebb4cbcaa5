#pragma once
// The job's unit state and the units switch. All geometry is stored in signed 32-bit database units:
// 1,000,000 per inch in an inch job, 100,000 per millimetre in a metric job. The display unit (inch,
// mil, cm, mm) only changes how numbers are shown; crossing between the inch and the metric system
// rescales every stored coordinate, the aperture and tool tables, the registered length settings and
// the view.

#include <cstdint>
#include <string>

#include "model/element_db.h"
#include "model/settings_block.h"
#include "utility/text_units.h"

// The unit system and the display unit (job_metric, display_unit, display_factor, display_decimals,
// db_units_per, UNIT_VALUE, format_length, format_xy) are the text helpers'; this file keeps them
// current and adds what the switch needs.
extern double units_per_mil;
// The factor of the running units switch (1 outside a switch).
extern double conversion_factor;

// 0x7FFFFFFF for no unit; else the value in database units of the job's system, rounded.
int32_t unit_value_to_db(const UNIT_VALUE& v);
const char* display_unit_name();
const char* max_extent_text();
int unit_decimals(int unit);
void set_unit_globals(int unit);
double db_unit_factor(bool to_metric, bool target_metric);
void to_display_units(double out[2], int32_t x, int32_t y);
// format_length as a value, for any 64-bit length (the sum of many paths passes the int range).
std::string length_text(int64_t value);

bool set_units(int unit, bool ask);
bool convert_database(int unit, const lRECT* data_box);
void scale_point_by_factor(double& x, double& y);
void scale_with_correction(int32_t& value);
void scale_with_correction(int32_t* values, int count);
bool scale_in_range(int64_t value);
// A size (of an aperture or a tool) in the other unit system: of the whole numbers that come back to
// the size when converted back, the one with the most trailing zeros (the exact product counting one
// more), else the nearest. So a size read from a file of the other system comes to what reading the
// file gives (5 mm read into an inch job, 196850 units, is 500000 again, not 499999), and a switch
// and back gives every size back.
double convert_size(int64_t size, double factor);
void rescale_bucket_list(BUCKET_HEAD* head);
void rescale_all_elements();

// The one conversion of element lengths by a factor: the units switch, and every job file of the
// other unit system or of the old format that is loaded, merged or imported, take these, so that each
// road gives the same numbers. A record's arcs keep their direction and get their radius scaled; a
// routing path's lead and entry point go with its line. False when the record degenerated and must go.
bool scale_element_record(uint8_t type, EL_REC* r, double factor);
bool scale_polygon_group(lPOLYGROUP& group, double factor);
void scale_block_step(SR_PARAMS& p, double factor);
struct TEXT_SPEC;
void scale_text_spec(TEXT_SPEC& s, double factor);

// Length settings the units switch converts, registered by the code that owns them. with_data:
// converted only when the job's data is converted; otherwise on every switch between systems.
enum class LENGTH_KIND {
  CORRECTED_INT,   // rounded with the rounding correction (lengths typed by users)
  ROUNDED_INT,     // plain rounding
  SCALED_DOUBLE,   // times the factor
  DIVIDED_DOUBLE,  // divided by the factor
  FEED_DOUBLE,     // times 0.4233333333333333 towards metric, divided by it towards inch
  POINT,           // two 32-bit integers x, y
  RECT,            // four 32-bit integers, re-ordered after the conversion
};
void register_length_setting(LENGTH_KIND kind, void* value, bool with_data);
// Takes a registration back (a value that goes away before the program ends).
void unregister_length_setting(void* value);
// Lists of lengths kept by the layers above the model (the check's violations), converted with the
// job's data by the factor; registered once by their owner.
void register_length_list(void (*rescale)(double factor));

// The members of the settings block the switch converts (with the data), by byte offset of the value
// in the block. The switch converts them, the job frame, grid step and other job values itself;
// registrations are for the values of the layers above the model.
struct SETTINGS_LENGTH_MEMBER {
  uint16_t offset;
  LENGTH_KIND kind;
};
extern const SETTINGS_LENGTH_MEMBER settings_length_members[];
extern const int settings_length_member_count;

// The settings block's lengths at one moment, with the unit system of the job then and the number of
// units switches that had converted the settings by then.
struct UNIT_SETTINGS_SNAPSHOT {
  SETTINGS_BLOCK block;
  bool metric = false;
  uint32_t conversions = 0;
};
UNIT_SETTINGS_SNAPSHOT unit_settings_snapshot();
// When a units switch has converted the settings since the snapshot and the job is in the snapshot's
// unit system again (its job file was loaded back), every length of the block that the switch converts
// takes its value of the snapshot again; the other settings are left as they are. True when it did.
bool restore_unit_settings(const UNIT_SETTINGS_SNAPSHOT& snapshot);
