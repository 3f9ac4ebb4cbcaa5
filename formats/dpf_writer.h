#pragma once
// The DPF writer: the elements of the marked layers as DPF text files (aperture definitions, element
// records in absolute coordinates, step-and-repeat blocks, text records and optional net numbers).
// The export driver hands format 5 to export_dpf, which decides the files itself: every marked
// layer into one file, or layer by layer into the files the layer names give.
//
// A line collects whole items and is written once it passes 100 characters, so a line never splits
// an item. Numbers are written in database units divided by the output unit's factor, trimmed.

#include <cstdint>
#include <set>
#include <string>

struct BUCKET_HEAD;
struct lPOLY;
class LAYER_SET;

// dpf_units: 0 inch, 1 mil, anything else millimetre.
enum : uint8_t { DPF_UNITS_INCH = 0, DPF_UNITS_MIL = 1, DPF_UNITS_MM = 3 };
// dpf_flags
enum : uint8_t {
  DPF_NETLIST = 0x01,          // net numbers on the records and a net-name table in the header
  DPF_FORCE_EXTENSION = 0x02,  // the files get the extension "dpf"
};

struct DPF_OPTIONS {
  uint8_t dpf_units = DPF_UNITS_INCH;
  uint8_t dpf_flags = DPF_FORCE_EXTENSION;
};
extern DPF_OPTIONS dpf_options;

struct DPF_WRITER {
  std::string line;         // the line being built
  int32_t line_length = 0;  // its length in characters
  double unit_factor = 1000000.0;
  int32_t decimals = 6;
  int32_t net_base = 0;  // named nets are numbered from here up (set by a header with the netlist flag)
};
extern DPF_WRITER dpf_writer;

// The whole DPF export of the marked layers; an empty file name writes layer by layer. No marked
// layer: true and no file. A No to a question, or an unnamed layer the user does not ignore, gives
// false. Exceptions (cancel, errors 50 and 127, memory) go on to the export driver's guard after the
// open file was discarded; files finished before stay.
bool export_dpf(const std::string& file_name);

// Starts a file: the writer state from the options, the "dpf" extension rule (appended when
// append_extension, else replacing the path's), then the driver's open with its overwrite question.
bool open_dpf_file(bool append_extension, std::string& path);
// The unit and box line, the time stamp lines and, with the netlist flag, the net-name table.
void write_dpf_header(const LAYER_SET& layers);
void write_dpf_layer(int layer);
// " M" and the first vertex, then one " D" or " C" item per joined segment.
void write_dpf_outline(const lPOLY& outline);
// The negative net numbers of the list (its blocks included) into the set; plain numbers above
// dpf_writer.net_base raise it.
void collect_dpf_nets(const BUCKET_HEAD* list, std::set<int32_t>& nets);

// Case-insensitive order of the name parts of two paths.
int compare_file_name_parts(const std::string& a, const std::string& b);
// The names without extension are equal ignoring case and the extensions differ ignoring case.
bool same_name_other_extension(const std::string& a, const std::string& b);
