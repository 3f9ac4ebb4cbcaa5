#pragma once
// The job file: the system's own binary file of a whole job. This file holds its framing (the header
// line and its versions, the one open job file with its little-endian read and write primitives, the
// record framing, the version check before an older version loses data, the probe) and the tagged
// records of the record section. The element section is job_elements.h; the operations that save,
// load and import whole files are job_load_save.h.
//
// Reading treats the file as hostile: every fixed read is checked against the end of the file and,
// inside a record that carries a length, against the end of that record.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/point.h"

struct EL_BUCKET;
class LAYER_SET;
class REPLACING_FILE;

constexpr int JOB_FILE_VERSION = 12;
constexpr const char* JOB_HEADER_FORMAT = "Morvast Technology K4170 JOB V%d\r\n";
constexpr int JOB_HEADER_MAX = 80;
constexpr uint32_t JOB_STREAM_BUFFER = 0x80000;
constexpr uint32_t ALL_NETS_MARK = 0x7FFFFFFF;

enum : uint8_t {
  TAG_LAYER_TABLE = 0,
  TAG_APERTURES = 1,
  TAG_TOOL_TYPES = 2,
  TAG_JOB_SETTINGS = 3,
  TAG_MARKED_POSITION = 4,
  TAG_FILTER_LAYER = 5,
  TAG_CARRIED_WORDS = 6,
  TAG_CORRUPT = 7,
  TAG_OLD_SIX_BYTES = 8,
  TAG_VIEW_WINDOW = 10,
  TAG_GERBER_SETTINGS = 12,
  TAG_OPTION_VALUES = 14,
  TAG_DESIGN_RULES = 15,
  TAG_CARRIED_BLOCK = 16,
  TAG_LONG_LAYER_NAME = 17,
  TAG_PLOTTER_RESOLUTION = 18,
  TAG_DEFAULT_FRAME = 19,
  TAG_NET_NAMES = 20,
  TAG_LAST_IMPORT = 21,
  TAG_FILE_FLAGS = 22,
  TAG_LAYER = 23,
  TAG_PROPERTY_NAMES = 24,
  TAG_PROPERTY_VALUES = 25,
  TAG_BLANKOUTS = 26,
  TAG_TOOL_SIZES = 27,
  TAG_COLOURS = 28,
  TAG_LAYER_TEXT = 29,
  TAG_END = 100,
  TAG_END_WITH_NETS = 101,
};

// Payload sizes of the fixed records.
constexpr uint32_t LAYER_ENTRY_BYTES = 35;
constexpr uint32_t OLD_LAYER_COUNT = 100;
constexpr uint32_t JOB_SETTINGS_BYTES = 123;
constexpr uint32_t GERBER_SETTINGS_BYTES = 16;
constexpr uint32_t OPTION_VALUES_BYTES = 12;
constexpr uint32_t DESIGN_RULES_BYTES = 52;
constexpr uint32_t CARRIED_BLOCK_BYTES = 64;
constexpr uint32_t VIEW_WINDOW_BYTES = 24;
constexpr uint32_t MARKED_POSITION_BYTES = 8;
constexpr uint32_t FILTER_LAYER_BYTES = 3;
constexpr uint32_t CARRIED_WORDS_BYTES = 8;
constexpr uint32_t OLD_SIX_BYTES = 6;
constexpr uint32_t PLOTTER_RESOLUTION_BYTES = 1;
constexpr uint32_t DEFAULT_FRAME_BYTES = 16;
constexpr uint32_t SHAPE_RECORD_BYTES = 16;
constexpr uint32_t THERMAL_PAYLOAD_BYTES = 16;
constexpr uint32_t PROPERTY_RECORD_BYTES = 16;
constexpr uint32_t DISPLAY_COLOUR_COUNT = 17;

// Content flags of the version check.
enum : uint32_t {
  CONTENT_POLYGONS = 0x20,
  CONTENT_TEXT_BLOCKS = 0x100,
  CONTENT_PATHS = 0x200,
  CONTENT_EVEN_LEVELS = 0x400,
};

// Save options.
enum : uint8_t {
  SAVE_NETS = 0x01,
  SAVE_KEEP_BLOCKS = 0x02,
  SAVE_SINGLE_LAYER = 0x04,
  SAVE_SELECTED_ONLY = 0x08,
  SAVE_VISIBLE_ONLY = 0x10,
  SAVE_NO_SETTINGS = 0x20,
  SAVE_SCALE = 0x40,
  SAVE_KEEP_HIGH_LAYERS = 0x80,
};

// Read options.
enum : uint8_t {
  READ_IMPORT = 0x01,
  READ_INTO_STAGING = 0x02,
  READ_KEEP_SETTINGS = 0x04,
  READ_KEEP_COLOURS = 0x08,
  READ_NET_WORDS = 0x10,
};

// Bit 0 of record 22: coordinates in the job's database units (else hundredths of them).
constexpr uint32_t FILE_HIGH_RESOLUTION = 1;

// The one job file open at a time, with what its readers and writers share.
struct JOB_FILE_STATE {
  FILE* in = nullptr;                   // open for reading
  std::unique_ptr<REPLACING_FILE> out;  // open for writing
  std::string name;                     // the file's name in messages
  int8_t version = JOB_FILE_VERSION;
  uint32_t byte_counter = 0;  // of the size-counting writer
  uint32_t content_flags = 0;
  EL_BUCKET* found_bucket = nullptr;  // where the content scan found its flag
  uint8_t save_options = 0;
  uint8_t read_options = 0;
  uint32_t file_flags = 0;

  // Reading: the position, the end of the file and the end of the record being read.
  uint64_t position = 0;
  uint64_t file_size = 0;
  uint64_t limit = 0;

  // Writing: bytes waiting for the file, and the position of the next byte written.
  std::vector<uint8_t> buffer;
  uint64_t written = 0;
};

extern JOB_FILE_STATE job_file;

// ---- Framing ---------------------------------------------------------------------------------------

// Reading: opens, reads and checks the header against the highest version (errors 61 and 88).
// Writing: a version of 0 or below goes through check_job_version with its negation; the file is
// written to a temporary file that close_job_file puts in place of the target.
bool open_job_file(bool reading, const std::string& path, int version);
// Closes the file; for a written one every write is checked and the target replaced only when all
// went well (error 25 otherwise, with the path or "job file"). False on any failure.
bool close_job_file(const char* path);
// Closes without keeping anything written (the target stays as it was).
void discard_job_file();
// The header's version, -1 when the text does not match.
int read_job_header();
// By the header, whatever the file's name: 0 job file, 1 cannot be opened (reported), 2 not a job file.
int probe_job_file(const std::string& path);
// The version to write, or -1 when the user declined; in the Batch and Background messages modes,
// where every question takes its default, the version is raised instead of dropping data.
int check_job_version(int requested);

// ---- Reading ---------------------------------------------------------------------------------------

// Exactly n bytes: past the end of the file error 100, past the end of the record error 95.
void job_read(void* buffer, uint32_t n);
uint32_t job_read_u32();
int32_t job_read_i32();
uint32_t job_read_u16();
uint8_t job_read_u8();
double job_read_f64();
// The next byte, or -1 at the end of the file (never fails).
int job_read_byte();
bool job_skip(uint64_t n);
// u32 length counting the NUL, then the bytes; a length below 1 or beyond the record is error 95.
void job_read_string(std::string& out);
lPOINT job_read_point();
lRECT job_read_rect();
// Reads n bytes into the destination, or skips them when the read keeps the current settings.
bool job_read_setting(void* destination, uint32_t n);
// Bytes left before the current limit.
uint64_t job_bytes_left();
// Record framing: the end of the payload that begins here (limit), and back to the file's end.
void job_enter_record(uint32_t length);
void job_leave_record();

// Reports error `number` with the file's name and abandons the read (an empty QTR_EXCEPTION).
[[noreturn]] void job_corrupt(int number);
[[noreturn]] void job_read_abandon();

// ---- Writing ---------------------------------------------------------------------------------------

using JOB_WRITER = void (*)(const void* data, uint32_t n);
void job_write(const void* data, uint32_t n);
// The size counter: with data or not it only counts; job_count_total returns and resets the count.
void job_count_bytes(const void* data, uint32_t n);
uint32_t job_count_total();
void job_write_byte(uint8_t v);
void job_write_u16(uint32_t v);
void job_write_u32(uint32_t v);
void job_write_i32(int32_t v);
void job_write_f64(double v);
void job_write_string(const std::string& s);
// Points pass through the save's scaling when it scales coordinates.
void job_write_point(int32_t x, int32_t y);
void job_write_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void write_record_header(uint8_t tag, uint32_t length);
void write_record(uint8_t tag, const void* data, uint32_t n);
void write_record_if_set(uint8_t tag, const void* data, uint32_t n);
void write_u32_record_if_set(uint8_t tag, uint32_t value);
uint32_t string_record_size(const std::string& s);
// Writes the tag and a zero length word; returns the position of the length word.
uint64_t begin_sized_record(uint8_t tag);
// Patches the length word with the bytes written after it.
void end_sized_record(uint64_t position);

// ---- The save's scaling ---------------------------------------------------------------------------

// The factor of old-format files and imports; the point transform that scales by it and rounds.
extern double job_scale_factor;
void job_scale_point(dPOINT* p);
// Installs (factor != 1) or removes the scaling transform.
void set_job_scale(double factor);
int32_t job_scaled(int32_t value);

// ---- Job values the file carries ------------------------------------------------------------------

// The view's and the shell's values that a job file saves and restores. Those subsystems keep their
// live values here.
struct VIEW_WINDOW_RECORD {
  int32_t centre_x = 0, centre_y = 0;
  double zoom = 0;
  int32_t crosshair_x = 0x7FFFFFFF, crosshair_y = 0x7FFFFFFF;
  bool operator==(const VIEW_WINDOW_RECORD&) const = default;
};

struct JOB_DISPLAY_STATE {
  lRECT frame{0, 0, 20000000, 16000000};
  lPOINT grid_step{1000, 1000};
  bool position_marked = false;
  lPOINT marked_position;
  bool has_view_window = false;
  VIEW_WINDOW_RECORD view;
  bool blankouts_shown = false;
  std::vector<lRECT> blankouts;
  uint32_t colours[DISPLAY_COLOUR_COUNT] = {0x000000, 0x8F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F,
                                            0x007F7F, 0x4F4F4F, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x0000FF, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x303030};
  bool operator==(const JOB_DISPLAY_STATE&) const = default;
};
extern JOB_DISPLAY_STATE job_display;

// The colour a layer is drawn in (0x00BBGGRR): the job's table entry at the layer's colour index. An
// index outside the table (a damaged attribute) gives the background colour rather than a stray read.
uint32_t layer_color(int layer);

// Values of the job that only job files read and write.
extern int8_t plotter_resolution_code;
extern int32_t job_carried_words[2];
// Record 16; its first two u16 words are the job-file option words.
extern uint8_t job_carried_block[CARRIED_BLOCK_BYTES];
// The first two u16 words of record 16: the job-file option words the settings file also keeps.
constexpr uint32_t JOB_OPTION_WORD_BYTES = 4;
uint16_t job_file_option_word(int which);

// The default job frame of the settings (Setup > Frame > Make Default): a new job starts with it.
lRECT default_job_frame();

// The job-import record: the first layer and title of the last job imported above layer 1.
struct JOB_IMPORT_RECORD {
  int32_t first_layer = 0;
  std::string title;
};
extern JOB_IMPORT_RECORD last_job_import;

// ---- Records -----------------------------------------------------------------------------------------

// Layers that need saving: they hold elements in any table or their attributes are not the default.
bool layer_needs_saving(int layer);

void write_layer_records();
void write_setting_records(const LAYER_SET& set);

// What a read keeps between the records and the element section.
struct JOB_READ_STATE {
  bool tool_types_read = false;
  bool tool_sizes_read = false;
  uint8_t tool_types[256] = {};
  uint32_t tool_sizes[256] = {};
  bool job_settings_read = false;
  int32_t layer_offset = 0;
  double import_factor = 1.0;
  bool view_read = false;
  VIEW_WINDOW_RECORD view;
  // Property names by their index in record 24, and the records of 25 sorted by element ordinal
  // with the next one to hand out.
  std::vector<const struct NAME*> property_names;
  struct PROPERTY_RECORD {
    uint32_t ordinal;
    uint32_t name_index;
    uint8_t value[8];
  };
  std::vector<PROPERTY_RECORD> properties;
  size_t next_property = 0;
  // D codes of an imported file to the job's aperture indexes.
  std::unordered_map<int32_t, uint32_t> aperture_map;
  // Named nets of an imported file to the job's numbers.
  std::unordered_map<int32_t, int32_t> net_map;
};
extern JOB_READ_STATE job_read_state;
void reset_job_read_state();

// Reads the record of the tag whose payload follows (its length word already read, when it has
// one). Unknown tags are skipped by their length.
void read_record(uint8_t tag, uint32_t length);
// The aperture table: scaled by the current factor when asked; defined through the transcoding of an
// import when asked.
void read_apertures(bool scale, bool transcode);

// The property records of the element with the ordinal, as a new list (false Booleans dropped).
// Elements are asked in ascending ordinals; records of ordinals passed over are skipped.
struct CUST_PROP* properties_of_ordinal(uint32_t ordinal);
