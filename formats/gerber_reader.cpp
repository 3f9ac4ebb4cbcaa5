#include "formats/gerber_reader.h"

QuarterTurnXform input_transform;
namespace {
COORD_FORMAT current_format;
std::string message_name;
}  // namespace

bool ReadGerberFile(bool (*)(), double, double) { return false; }
void SetCoordinateFormat(const COORD_FORMAT& f) { current_format = f; }
void set_nc_coordinate_format(COORD_FORMAT f, bool) { current_format = f; }
void compute_input_scale(QuarterTurnXform&, const COORD_FORMAT&) {}
const COORD_FORMAT& current_coord_format() { return current_format; }
bool open_reader_file(IMPORT_FILE&, int) { return false; }
const char* marker_payload(const char*) { return nullptr; }
bool is_aperture_dcode(int32_t d) { return d >= 10 && d <= 9999; }
void finish_gerber_read(IMPORT_FILE&, bool) {}
void set_parsed_g(int) {}
void end_program() {}
void reset_reader_position() {}
void set_reader_offset(const lPOINT&) {}
lPOINT reader_position() { return {}; }
bool include_file(const std::string&) { return false; }
const std::string& reader_message_name() { return message_name; }
void note_unread_parameter(const std::string&) {}
