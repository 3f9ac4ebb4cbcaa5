#pragma once
// The export driver: which layers go into which file, opening each output file (the overwrite
// question, the safe replacement of an existing file through the data-file layer), the header,
// body and trailer of the Gerber writers, and the catching of every failure of a writer so that a
// failed export never replaces a file.
//
// Formats: 0 Basic Gerber, 1 Extended Gerber (RS-274X), 2 MDA Autoplot; 3 NC drill and rout and
// 5 DPF have writers of their own; 4 HPGL cutter code is made from an Extended Gerber file.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/output_format.h"
#include "geometry/point.h"
#include "utility/layer_set.h"

enum : int {
  EXPORT_BASIC = 0,
  EXPORT_EXTENDED = 1,
  EXPORT_MDA = 2,
  EXPORT_NC = 3,
  EXPORT_HPGL = 4,
  EXPORT_DPF = 5,
  EXPORT_DXF = 6,
};

// EXPORT_OPTIONS bits.
enum : uint8_t {
  EXPORT_BOTH_XY = 0x01,
  EXPORT_D_EVERY_BLOCK = 0x02,
  EXPORT_LINE_ENDS = 0x04,
  EXPORT_G54 = 0x08,
  EXPORT_TWO_DIGITS = 0x10,
  EXPORT_STRIPS = 0x20,
  EXPORT_OMIT_G74_G75 = 0x40,
  EXPORT_NO_FINAL_MOVE = 0x80,
};

// First RS-274X option byte.
enum : uint8_t {
  RS274X_NEGATIVE_SWAP = 0x01,
  RS274X_WARN_SMALL = 0x02,
  RS274X_KNOCKOUT = 0x04,
  RS274X_THERMAL_PRIMITIVE = 0x08,
  RS274X_ENVIRONMENT = 0x10,
  RS274X_STEP_REPEAT = 0x20,
  RS274X_TIME_STAMP = 0x40,
  RS274X_WARN_LARGE = 0x80,
};
// Second RS-274X option byte.
enum : uint8_t { RS274X_LAYER_NAME = 0x01 };

// MDA option bits.
enum : uint8_t {
  MDA_MILS = 0x01,
  MDA_CRLF = 0x02,
  MDA_MERGE = 0x04,
  MDA_FRAME_SIZE = 0x08,
  MDA_UNIQUE_NAMES = 0x10,
  MDA_CURSOR_OFFSET = 0x20,
  MDA_ENVIRONMENT = 0x40,
};

// The export options the settings block holds, by the offsets of their fields there. The block is
// their one home: the option pages store into it, the writers read from it, the settings file saves
// it and the units switch rescales the three lengths in place.
enum : uint16_t {
  SB_KNOCKOUT_DIMENSION = 108,    // database units
  SB_MDA_OPTIONS = 113,           // MDA option bits
  SB_RS274X_OPTIONS = 114,        // the two RS-274X option bytes
  SB_GERBER_EXPORT_FORMAT = 461,  // three bytes: flags, integer digits, decimal digits
  SB_EXPORT_OPTIONS = 552,        // EXPORT_OPTIONS
  SB_WARN_DCODE_ABOVE = 840,      // database units
  SB_EXPORT_CODING = 1108,        // 0 ASCII, 1 EBCDIC, 2 EIA
  SB_WARN_DCODE_BELOW = 1240,     // database units
};

// The export settings: the settings block's export options, seen in place, and the choices that
// last for the run only.
struct EXPORT_SETTINGS {
  int32_t& export_options();  // EXPORT_OPTIONS
  NUMBER_FORMAT gerber_format() const;
  void set_gerber_format(const NUMBER_FORMAT& format);
  int32_t& coding();  // 0 ASCII, 1 EBCDIC, 2 EIA
  int32_t& mda_options();
  int32_t& rs274x_options(int byte);  // byte 0 or 1
  int32_t& small_limit();             // aperture size warnings, database units
  int32_t& large_limit();
  int32_t& knockout_dimension();  // no writer reads it

  bool origin_is_absolute = true;  // the origin is (0, 0); else the cursor location
  lPOINT cursor;                   // the present cursor location
  int8_t flash_style = 0;          // 0 "D3*", 1 "D2*D3*", 2 "D2*G55D3*", 3 "D3*D3*"
  // The file-level open and close of every writer. The open asks before it replaces an existing file
  // (once per export) and writes through a temporary file; the close discards it when an error was
  // recorded during the export, so a failed file never replaces its target.
  bool open_output_file(const std::string& path, int coding);
  bool close_output_file();

  // The folder of the header include files "GBX_HDR.ADD" and "MDA_HDR.ADD"; empty: the per-user
  // settings folder. Never the current directory, so an export does not depend on where the
  // program was started.
  std::string header_folder;
};
extern EXPORT_SETTINGS export_settings;

struct EXPORT_STATE {
  std::string export_path;
  int32_t combined = 0;
  int32_t open_format = 0;
  int32_t current_format = 0;
  uint8_t open_negative = 0;
  std::string last_file;
  std::string format_name;
  uint8_t overwrite_confirmed = 0;
  uint8_t file_open = 0;
  std::string temporary_path;        // the Gerber file the HPGL cutter code is made from
  std::string layer_folder;          // layer by layer: the folder the files go to; empty: the names as they are
  std::string open_path;             // the file open_output_file opened last
  std::vector<std::string> planned;  // layer by layer: the files the export is to write, in order
  std::vector<std::string> written;  // the files this export has written, in order
  // The open Basic Gerber file cannot state its format nor its apertures: the environment file
  // written beside it when it is closed, with the layers that went into it and its number format.
  std::string env_path;
  LAYER_SET env_layers{false};
  NUMBER_FORMAT env_format;
};
extern EXPORT_STATE export_state;

// The driver: an empty file name writes layer by layer (each marked layer that holds elements into
// the file its name gives, in `folder` when one is given (layer_output_path)), a non-empty
// one writes every marked layer into that file. True when every file was written; the status line
// then shows "Last file written: " and the path. Layer by layer, a refusal that a layer meets
// (no name, two formats or polarities in one file) stops the export before any file is written; a
// failure on the way names the files written and those not written.
bool export_files(const std::string& file_name, int format, const std::string& folder = {});

// In one file a clear level erases whatever the file drew before it, the layers before its own too:
// a layer's own clear levels may not reach what the layers before it in the file drew (a layer of the
// scratch attribute is meant to clear what lies under it). False, with the refusal shown, when one
// does.
bool clear_levels_erase_only_their_layer(const LAYER_SET& set);

// The environment file written beside a Basic Gerber file: its path with the extension "env".
std::string basic_environment_path(const std::string& basic_path);

// Layer by layer: the file a layer is written to. A name that is a relative path and never climbs
// keeps its folders below the output folder; any other name is written as it stands, or in a given
// folder under its file part.
std::string layer_output_path(int layer);
// Makes the folders that the layer's kept relative path needs below the output folder.
void make_layer_output_folders(int layer);
// Error 42 for two layers of different names whose files would be one: the later would replace the
// earlier's file. Returns false.
bool refuse_shared_file(int first, int later, const std::string& path);

// The file-level open and close of every writer. The open asks before it replaces an existing file
// (once per export) and writes through a temporary file; the close discards it when an error was
// recorded during the export, so a failed file never replaces its target. A file written for another
// target (`shown`, not empty) is named as that target in every message.
bool open_output_file(const std::string& path, int coding, const std::string& shown = {});
bool close_output_file();

// The folder of the header include files, ending in a separator.
std::string header_file_folder();
// "Output by %s V%s  Quenterra" with the application's name and version.
std::string time_stamp_text();
void write_time_stamp_header(const char* prefix, const char* suffix);
