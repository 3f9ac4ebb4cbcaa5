#pragma once
// The NC reader's state and the operations its three dialects share (lines, numbers, points, tools,
// elements, patterns, messages). Internal to the NC reader files.

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/import_options.h"
#include "geometry/point.h"

struct APERTURE;
struct pkPOLY_D;

namespace nc {

constexpr int MAX_PATTERN_NESTING = 15;
constexpr size_t MAX_LINE_LENGTH = 3000;
constexpr size_t NO_OFFSET = static_cast<size_t>(-1);
constexpr size_t CANNED_TEXT_LIMIT = 80;
constexpr int64_t COORDINATE_LIMIT = 1000000000;

enum : uint8_t { MIRROR_X = 1, MIRROR_Y = 2, MIRROR_SWAP = 4 };

struct NC_PATTERN {
  lPOINT origin;
  uint8_t mirror = 0;
  size_t start_offset = 0;
  int32_t start_line = 0;
  size_t repeat_offset = NO_OFFSET;
  int32_t repeat_line = 0;
  size_t end_offset = NO_OFFSET;
  int32_t count = 0;
  int64_t copy_start_work = 0;  // the file's work when the pattern's current copy began
};

struct NC_TOOL_ENTRY {
  int32_t size = -1;  // database units; -1 not defined
  uint8_t type = 4;
};

struct NC_READER {
  NC_FORMAT format;
  double offset_x = 0, offset_y = 0;
  std::string text;  // the whole file, translated by the data-file layer
  size_t next_offset = 0;

  std::string line;  // the current line (TAB made blank, control characters dropped)
  size_t line_start = 0;
  size_t pos = 0;  // read cursor into line
  int32_t line_number = 0;

  int32_t units_word = 0;  // 0 none, 1 metric, 2 inch
  bool decimal_tool_sizes = false;
  bool format1 = false;
  uint32_t block_delete = 0;
  bool rout_mode = false;
  uint8_t interpolation = 0;
  uint8_t compensation = 0;
  int32_t last_g = 0;
  bool absolute = true;

  APERTURE* tool_aperture = nullptr;
  int32_t tool_number = 0;
  bool new_bucket_due = true;
  NC_TOOL_ENTRY tools[256];
  uint8_t default_tool_type = 7;

  lPOINT position;
  int64_t abs_x = 0, abs_y = 0;  // the last absolute X and Y words, database units
  lPOINT zero_offset;
  lPOINT base_origin;
  int32_t radius = 0;
  lPOINT centre_offset;
  bool ij_given = false;

  NC_PATTERN patterns[MAX_PATTERN_NESTING + 1];
  int32_t nesting = 0;

  int32_t format_number = 0;  // Sieb & Meyer
  bool header_seen = false;

  // What reading the file has cost so far, in lines read (again, for repeats) and holes made; the
  // repeats are counted against the limit before they are made.
  int64_t work = 0;
  int64_t work_limit = 0;
};

extern NC_READER reader;

// ---- Messages ------------------------------------------------------------------------------------

// Asks error `number` about the current line ("Block will be ignored"); No aborts the file.
void ask_block_ignored(int number, const char* message = nullptr);
// Shows error 170 for the cursor's column and aborts.
[[noreturn]] void digit_expected();
// Aborts the file after the message was shown.
[[noreturn]] void abort_file();

// ---- Lines -------------------------------------------------------------------------------------------

// The next non-empty line from next_offset; false at the end of the file.
bool read_line();
// Positions the reader so that the next read_line starts at the offset.
void seek_line(size_t offset, int32_t line_number);
int peek();  // upper-cased character at the cursor; 0 at the end of the line
int take();
void skip_blanks();
// Case-insensitive: the line continues with the word at the cursor (not consumed).
bool follows(const char* word);

// ---- Numbers and points -------------------------------------------------------------------------

// An optional '+' and up to max digits, then further digits and blanks skipped. Without a digit:
// error 170 (aborts), or -1 when may_be_empty.
int32_t read_unsigned(int max_digits, bool may_be_empty = false);
// A coordinate word in database units: a decimal value in the file's unit, or an implied-decimal
// number by the coordinate format. Saturated far outside the coordinate range.
int64_t read_coordinate_number();
// A plain decimal number (sizes in tool tables); 0 when none.
double read_decimal();
// The X and Y words at the cursor, absolute or incremental by the mode.
lPOINT read_point();
lPOINT read_absolute_point();
// X and Y words (missing ones 0) as an increment, mirrored by the base entry.
lPOINT read_increment();
bool at_xy();
lPOINT mirrored(lPOINT p, uint8_t mirror);
// The database units of one unit of the file's coordinates.
double db_per_file_unit();
// Aborts with error 4 when the point lies outside the coordinate range.
lPOINT checked_point(int64_t x, int64_t y);
// A tool size in database units, to the nearest unit; aborts with error 4 when it lies beyond the
// coordinate range (a NaN included).
int64_t checked_size(double size);

// ---- Format -------------------------------------------------------------------------------------

void make_format_current();
bool format_fixed();

// ---- Tools and elements ----------------------------------------------------------------------------

void select_tool(int32_t number);
void define_tool(int64_t size, int type);
// A hole at the point (no hole in rout mode, where points are rout moves).
void drill_hit(const lPOINT& p);
// A hole at the point whatever the mode (a plunge of the router is a hole too).
void add_hole(const lPOINT& p);
void slot(const lPOINT& p1, const lPOINT& p2);
void drilled_circle(const lPOINT& centre, int64_t diameter);
void hole_row(const lPOINT& start, const lPOINT& delta, int32_t count);
void dual_rows(const lPOINT& p1, const lPOINT& p2, int64_t pitch, int64_t spacing);
void canned_text(const std::string& text, const lPOINT& at, bool vertical, const char* font);
// 0.1 inch in database units.
int64_t tenth_inch();

// ---- Routing (nc_rout_reader.cpp) ---------------------------------------------------------------------

// Drops an open contour and a pending move (a new file).
void discard_rout_contour();
// M15: the tool goes down at the position; an open contour is finished first.
void begin_rout_contour();
// G00: the tool goes up and moves to the point (none: stays); an open contour is finished.
void rapid_to(const lPOINT* p);
// Excellon: the move from the position to the point, made at the block's end (its I, J or A words
// may follow the coordinates); the point becomes the position.
void record_rout_move(const lPOINT& end);
void flush_rout_move();
// Sieb & Meyer: a rout move from the position to the point, made at once.
void rout_move_to(const lPOINT& p);
// The open contour becomes a routing path, or a hole when the tool cut nothing.
void finish_rout_contour();
// M16, M17: the tool comes up; a contour that never cut, or a rapid straight before, leaves a hole.
void retract_rout_tool();
// Canned cycles by G code: circles (Excellon G32, G33; Sieb & Meyer G45 to G48) about the centre with
// the radius word, rectangles (Sieb & Meyer G49, G50) of the I, J or radius size.
void routed_circle(const lPOINT& centre, int g);
void routed_rectangle(const lPOINT& centre, int g);
// Numbers the path, settles its tool and adds it to the import layer (takes ownership).
void add_rout_path(pkPOLY_D* path);
// After a file: a warning (when tell) naming the tools whose paths took the job's size, the file
// giving none; the record is emptied for the next file.
void warn_tools_without_size(bool tell);

// ---- Program state -------------------------------------------------------------------------------

void reset_reader_state();
void end_of_program();
// The base entry takes the current state with the program start at the next line.
void mark_program_start();
// Polls the cancel key every 512 lines.
void poll_cancel();
// Refuses the file with error 43 when `more` work would take it past its limit.
void expect_work(int64_t more);

// ---- Dialects -------------------------------------------------------------------------------------

void read_excellon();
void read_sieb_meyer();
void read_wessel();

}  // namespace nc
