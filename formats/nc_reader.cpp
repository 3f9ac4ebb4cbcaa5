/*
 * Reads an NC drill or rout file into the current import layer. ReadNCFile loads the whole file as
 * text, settles the dialect and lets that dialect's reader work through it with the line, number,
 * tool and element functions of this file. They all share the one global reader, which holds the
 * text position, the format, the current tool and the repeat patterns, so only one file can be
 * read at a time. Errors that end the file are thrown, and ReadNCFile then undoes the staged
 * elements, D codes and tool table. Repeated lines and generated holes count as work against a
 * limit, so that nested repeats cannot grow without bound.
 */
#include "formats/nc_reader.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/data_file.h"
#include "formats/dcode_journal.h"
#include "formats/expansion_bound.h"
#include "formats/gerber_reader.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/nc_reader_state.h"
#include "formats/reader_sink.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dot_fonts.h"
#include "model/el_handle.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/text_block.h"
#include "model/transcode.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

// The order is the dialect number itself: prescanned_dialect yields these indexes and run_dialect
// switches on them. Only the first three have a reader there.
const char* const DIALECT_NAMES[NC_DIALECT_COUNT] = {"Excellon", "Wessel", "Sieb & Meyer", "Tyco SmartRouter", "PMJ"};

// Far outside the coordinate range at any scale, and far from overflowing 64 bits.
constexpr int64_t NUMBER_LIMIT = 100000000000000000LL;  // 1e17
using nc::COORDINATE_LIMIT;

// Rounds to the nearest integer, held within plus and minus NUMBER_LIMIT. The comparisons are
// negated so that a NaN, which fails every comparison, ends in the first branch and never reaches
// the integer cast.
int64_t saturate(double v) {
  if (!(v < static_cast<double>(NUMBER_LIMIT))) return NUMBER_LIMIT;
  if (!(v > -static_cast<double>(NUMBER_LIMIT))) return -NUMBER_LIMIT;
  return static_cast<int64_t>(std::nearbyint(v));
}

// What a failed file gives back: the D codes that existed before it and the tool table.
struct NC_JOURNAL {
  DCODE_JOURNAL dcodes;
  uint32_t sizes[256];
  uint8_t types[256];
  uint8_t changed = 0;

  // The copy is taken on construction, so the object must exist before the reader touches a tool
  // or a D code.
  NC_JOURNAL() {
    std::memcpy(sizes, nc_tool_table.size, sizeof sizes);
    std::memcpy(types, nc_tool_table.type, sizeof types);
    changed = nc_tool_table.changed;
  }

  // After the file's staged elements were dropped: its new apertures are unused and go.
  void restore() const {
    dcodes.restore();
    for (int t = 1; t <= 255; ++t) {
      if (nc_tool_table.size[t] != sizes[t]) nc_tool_table.set_size(t, sizes[t]);
      nc_tool_table.type[t] = types[t];
    }
    // Comes last, so that putting the sizes back cannot leave its own trace in the flag.
    nc_tool_table.changed = changed;
  }
};

// Restores the override of the insertion head when the canned text is done (also on a throw).
class OVERRIDE_SUBLAYER_SCOPE {
 public:
  explicit OVERRIDE_SUBLAYER_SCOPE(BUCKET_HEAD* head) : saved_(override_sublayer) { override_sublayer = head; }
  ~OVERRIDE_SUBLAYER_SCOPE() { override_sublayer = saved_; }
  OVERRIDE_SUBLAYER_SCOPE(const OVERRIDE_SUBLAYER_SCOPE&) = delete;
  OVERRIDE_SUBLAYER_SCOPE& operator=(const OVERRIDE_SUBLAYER_SCOPE&) = delete;

 private:
  BUCKET_HEAD* saved_;
};

// Describes the format in force at the time of the call, for the messages about points and sizes
// out of range.
std::string format_description() {
  const COORD_FORMAT& f = nc::reader.format.format;
  return str_printf("%s, %s zeros omitted, %s, %d.%d", (f.flags & CF_METRIC) ? "mm" : "inch",
                    (f.flags & CF_LEADING_ZEROS_OMITTED) ? "leading" : "trailing",
                    (f.flags & CF_ABSOLUTE) ? "absolute" : "incremental", f.int_digits, f.dec_digits);
}

// The dialect of a pre-scan result, -1 for none.
int prescanned_dialect(int code) {
  switch (code) {
    case IMPORT_NC_EXCELLON: return 0;
    case IMPORT_NC_WESSEL: return 1;
    case IMPORT_NC_SIEB_MEYER: return 2;
    default: return -1;
  }
}

// Fills reader.text with the decoded file and sets the dialect when a pre-scan finds one. A format
// fixed by the user skips both pre-scans and keeps the dialect of the import options. The data
// file is closed again on either result once it was opened.
bool load_file_text() {
  const int coding = data_file_coding(current_import_file.path, import_options.character_coding);
  if (!open_data_file(current_import_file.path.c_str(), "rb", coding, false)) {
    file_read_error(current_import_file.path.c_str());
    return false;
  }
  const bool prescan = !(import_options.flags & IMPF_FORMAT_FIXED);
  int dialect = -1;
  if (prescan) {
    dialect = prescanned_dialect(prescan_nc_dialect(data_file.file));
    // The file's own bytes declare the dialect: it is plain ASCII, whatever coding was asked for.
    if (dialect >= 0) set_character_coding(0);
  }
  std::string& text = nc::reader.text;
  text.clear();
  for (int c = data_getc(); c >= 0; c = data_getc()) text.push_back(static_cast<char>(c));
  // The error state is taken before the file is discarded; a partly read text must not be parsed
  // as if it were whole.
  const bool failed = data_read_error();
  // A file in EBCDIC or EIA declares its dialect in the text it reads as.
  if (prescan && dialect < 0 && data_file.coding != 0) dialect = prescanned_dialect(prescan_nc_dialect_text(text));
  if (dialect >= 0) nc::reader.format.dialect = static_cast<int8_t>(dialect);
  discard_data_file();
  if (failed) {
    file_read_error(current_import_file.path.c_str());
    return false;
  }
  return true;
}

void run_dialect() {
  switch (nc::reader.format.dialect) {
    case 0: nc::read_excellon(); break;
    case 1: nc::read_wessel(); break;
    case 2: nc::read_sieb_meyer(); break;
    default: {
      const char* name = nc_dialect_name(nc::reader.format.dialect);
      // Nothing would be read: say so instead of reporting an empty layer as a success.
      throw QTR_EXCEPTION(
          str_printf("'%s':\nThe NC dialect \"%s\" cannot be read", current_import_file.path.c_str(), name));
    }
  }
}

}  // namespace

// An index outside the table gives "?", so the name can go into a message unchecked.
const char* nc_dialect_name(int index) { return index >= 0 && index < NC_DIALECT_COUNT ? DIALECT_NAMES[index] : "?"; }

// While the text read is parsed the data file is closed: the messages name the file and line from
// here. A question answered for one file of a folder or list is asked again for the next, so that
// each bad file is told.
class NC_FILE_MESSAGES {
 public:
  // Sets the answers given so far aside, so that this file starts with none. The destructor merges
  // them with the new ones: a question answered in either the earlier files or this one counts as
  // asked afterwards.
  NC_FILE_MESSAGES() {
    if (active_message_scope) {
      asked_ = active_message_scope->errors_asked;
      active_message_scope->errors_asked.reset();
    }
  }
  ~NC_FILE_MESSAGES() {
    if (active_message_scope) active_message_scope->errors_asked |= asked_;
    data_position = DATA_POSITION();
  }
  NC_FILE_MESSAGES(const NC_FILE_MESSAGES&) = delete;
  NC_FILE_MESSAGES& operator=(const NC_FILE_MESSAGES&) = delete;

 private:
  std::bitset<ERROR_TEXT_COUNT> asked_;
};

// Returns true when the file was read whole, false after a reported error with everything rolled
// back. An exception of another type is passed on, but only after the same rollback.
bool ReadNCFile(double offset_x, double offset_y) {
  MESSAGE_SCOPE scope;
  const NC_FILE_MESSAGES file_messages;
  // Must be taken before the first tool or D code is changed, since the rollback returns to
  // exactly this state.
  const NC_JOURNAL journal;
  const int32_t rout_path_number = import_run.rout_path_number;
  nc::NC_READER& r = nc::reader;
  r.format = import_options.nc_format;
  r.offset_x = offset_x;
  r.offset_y = offset_y;

  // The order matters: the staged elements are dropped first, because the journal can only remove
  // the new apertures once no element uses them. An error while the equivalences are finished is
  // swallowed here, as the file has failed already and the rest of the rollback still has to run.
  auto failed = [&] {
    discard_pending_elements();
    drop_staging();
    current_element = {};
    try {
      finish_equivalences();
    } catch (...) {}
    drop_staging();
    current_element = {};
    journal.restore();
    nc::discard_rout_contour();
    nc::warn_tools_without_size(false);
    import_run.rout_path_number = rout_path_number;
    r.text.clear();
    r.text.shrink_to_fit();
    // A failure that set no error number still has to be visible to whoever looks at it
    // afterwards.
    if (last_error_number == 0) last_error_number = -1;
  };

  bool ok = false;
  try {
    if (load_file_text()) {
      data_position.path = current_import_file.path;
      const int dialect = r.format.dialect;
      show_progress("Reading %s NC file '%s'", nc_dialect_name(dialect), current_import_file.path.c_str());
      // Has to run before reset_reader_state, which derives the base origin from the absolute flag
      // set here. The text offset and line number below also have to be zeroed first, because the
      // reset records them as the program start.
      nc::make_format_current();
      for (nc::NC_TOOL_ENTRY& t : r.tools) t = nc::NC_TOOL_ENTRY();
      r.next_offset = 0;
      r.line_number = 0;
      r.nesting = 0;
      nc::reset_reader_state();
      r.tool_number = 0;
      r.default_tool_type = 7;
      r.header_seen = false;
      r.format_number = 0;
      // A straight read of the file always fits; its repeats may add the bound.
      r.work = 0;
      // Every line read costs one unit of work, and a text cannot have more lines than bytes. A
      // file of 5000 bytes thus gets 5000 units on top of the fixed allowance.
      r.work_limit = MAX_READER_EXPANSION + static_cast<int64_t>(r.text.size());
      run_dialect();
      // A contour still open at the end of the text becomes elements here, before the staging is
      // closed.
      nc::finish_rout_contour();
      flush_current_dcode();
      drop_current_bucket_if_empty();
      current_element = {};
      // The equivalences are finished only if no error was recorded; a negative result fails the
      // file like any other error.
      ok = last_error_number == 0 && finish_equivalences() >= 0;
    }
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  } catch (...) {
    failed();
    throw;
  }
  if (!ok) {
    failed();
    return false;
  }
  r.text.clear();
  r.text.shrink_to_fit();
  nc::warn_tools_without_size(true);
  return true;
}

namespace nc {

NC_READER reader;

// ---- Messages ------------------------------------------------------------------------------------

void ask_block_ignored(int number, const char* message) {
  if (!confirm_error_number("Block will be ignored", number, reader.line_number, reader.line.c_str(),
                            message ? message : ""))
    abort_file();
}

void digit_expected() {
  // The position is counted from 0 and shown as a column counted from 1.
  show_error_number(170, reader.line_number, reader.line.c_str(), static_cast<int>(reader.pos) + 1);
  abort_file();
}

// Never returns. The exception carries no text, as the functions here show their message first;
// ReadNCFile catches it and rolls the file back.
void abort_file() { throw QTR_EXCEPTION(); }

// ---- Lines -------------------------------------------------------------------------------------------

bool read_line() {
  const std::string& text = reader.text;
  for (;;) {
    size_t p = reader.next_offset;
    if (p >= text.size()) {
      reader.line.clear();
      reader.pos = 0;
      return false;
    }
    reader.line_start = p;
    reader.line.clear();
    bool too_long = false;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') {
      const auto c = static_cast<unsigned char>(text[p++]);
      // The rest of an overlong line is passed over without being stored, so that the next call
      // starts at the following line.
      if (too_long) continue;
      if (c == '\t') reader.line.push_back(' ');
      else if (c >= 32) reader.line.push_back(static_cast<char>(c));
      if (reader.line.size() >= MAX_LINE_LENGTH) too_long = true;
    }
    while (p < text.size() && (text[p] == '\r' || text[p] == '\n')) {
      // One line end: CR LF, LF or CR; empty lines are skipped below.
      ++p;
    }
    reader.next_offset = p;
    reader.pos = 0;
    if (reader.line.empty()) continue;
    ++reader.line_number;
    data_position.line = static_cast<uint32_t>(reader.line_number);
    ++reader.work;
    poll_cancel();
    if (too_long) {
      if (!confirm_error_number("Block will be ignored", 91, reader.line_number, reader.line.c_str())) abort_file();
      // The user chose to drop the block, so reading goes on with the next line; the dropped one
      // keeps its number.
      reader.line.clear();
      continue;
    }
    return true;
  }
}

// The line number is that of the last line before the offset, since read_line adds one. The work
// done is not set back: lines read again by a repeat count again, which is what bounds the
// repeats.
void seek_line(size_t offset, int32_t line_number) {
  reader.next_offset = offset;
  reader.line_number = line_number;
  reader.line.clear();
  reader.pos = 0;
}

// The next character in upper case without moving on, or 0 at the end of the line. The 0 is
// unambiguous because read_line stores no character below 32.
int peek() {
  return reader.pos < reader.line.size() ? std::toupper(static_cast<unsigned char>(reader.line[reader.pos])) : 0;
}

int take() {
  const int c = peek();
  if (c) ++reader.pos;
  return c;
}

void skip_blanks() {
  while (peek() == ' ') ++reader.pos;
}

// The word must be given in upper case, as only the line's characters are converted. The position
// stays where it is, so a caller that accepts the word has to step over it.
bool follows(const char* word) {
  const size_t n = std::strlen(word);
  if (reader.pos + n > reader.line.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(reader.line[reader.pos + k])) != word[k]) return false;
  return true;
}

void poll_cancel() {
  // Asks on every 512th line only, which keeps the check cheap in long files.
  if ((reader.line_number & 511) == 0) check_user_cancel();
}

// Called before a batch of holes is made, to refuse it while nothing of it exists yet. It does not
// add to the work itself; add_hole does that hole by hole.
void expect_work(int64_t more) {
  if (expansion_fits(reader.work, more, reader.work_limit)) return;
  refuse_expansion(static_cast<uint32_t>(reader.line_number),
                   str_printf("The repeats and patterns of the file make more than %lld holes and lines read.",
                              static_cast<long long>(reader.work_limit)));
  abort_file();
}

// ---- Numbers and points -------------------------------------------------------------------------

int32_t read_unsigned(int max_digits, bool may_be_empty) {
  if (peek() == '+') take();
  int32_t v = 0;
  int n = 0;
  while (n < max_digits && std::isdigit(peek())) {
    v = v * 10 + (take() - '0');
    ++n;
  }
  if (n == 0) {
    if (may_be_empty) return -1;
    digit_expected();
  }
  while (std::isdigit(peek()) || peek() == ' ') take();
  return v;
}

double db_per_file_unit() { return db_units_per((reader.format.format.flags & CF_METRIC) ? UNIT_MM : UNIT_INCH); }

// Reads a signed number in the file's format and returns it in database units, rounded and
// saturated. Without any digit the result is 0.
int64_t read_coordinate_number() {
  skip_blanks();
  double sign = 1;
  if (peek() == '+' || peek() == '-') sign = take() == '-' ? -1 : 1;
  int64_t digits = 0;
  int n = 0;
  while (std::isdigit(peek())) {
    const int d = take() - '0';
    // Stops at the limit instead of wrapping around; the range check of the finished point then
    // refuses such a number.
    digits = digits > NUMBER_LIMIT / 10 ? NUMBER_LIMIT : digits * 10 + d;
    ++n;
  }
  const COORD_FORMAT& f = reader.format.format;
  double units;
  // A written decimal point overrules the format: 1.25 is 1.25 file units whatever the digit
  // counts or the zero omission say.
  if (peek() == '.') {
    take();
    double fraction = 0, weight = 0.1;
    while (std::isdigit(peek())) {
      fraction += (take() - '0') * weight;
      weight /= 10;
    }
    units = static_cast<double>(digits) + fraction;
  } else {
    // Example in format 2.4 for the digits "15". With trailing zeros omitted, 15 is first raised
    // by 10^(6-2) to 150000 and then divided by 10^4, giving 15 units. With leading zeros omitted
    // it is only divided, giving 0.0015.
    double value = static_cast<double>(digits);
    // Trailing zeros omitted: the digits are the leftmost of int + dec digits.
    if (!(f.flags & CF_LEADING_ZEROS_OMITTED) && n < f.int_digits + f.dec_digits)
      value *= std::pow(10.0, f.int_digits + f.dec_digits - n);
    units = value / std::pow(10.0, f.dec_digits);
  }
  return saturate(sign * units * db_per_file_unit());
}

double read_decimal() {
  skip_blanks();
  const char* start = reader.line.c_str() + reader.pos;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  // Without a usable number the result is 0 and the position does not move, so the caller still
  // sees the same characters.
  if (end == start || !std::isfinite(v)) return 0;
  reader.pos += static_cast<size_t>(end - start);
  return v;
}

bool at_xy() { return peek() == 'X' || peek() == 'Y'; }

// The sign changes come before the swap, and the order counts: (3, 5) with MIRROR_X and
// MIRROR_SWAP becomes (-3, 5) and then (5, -3).
lPOINT mirrored(lPOINT p, uint8_t mirror) {
  if (mirror & MIRROR_X) p.x = -p.x;
  if (mirror & MIRROR_Y) p.y = -p.y;
  if (mirror & MIRROR_SWAP) std::swap(p.x, p.y);
  return p;
}

// The way from 64-bit to 32-bit coordinates: the range is checked before the cast, so a point
// never wraps. Out of range shows error 4 and aborts the file.
lPOINT checked_point(int64_t x, int64_t y) {
  if (std::llabs(x) > COORDINATE_LIMIT || std::llabs(y) > COORDINATE_LIMIT) {
    const std::string point = past_range_text({static_cast<double>(x), static_cast<double>(y)});
    show_error_number(4, current_import_file.path.c_str(), max_extent_text(), reader.line.c_str(), point.c_str(),
                      format_description().c_str());
    abort_file();
  }
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

int64_t checked_size(double size) {
  // Written as a negation so that a NaN is refused as well.
  if (!(std::fabs(size) <= static_cast<double>(COORDINATE_LIMIT))) {
    const std::string value = past_range_text({size});
    show_error_number(4, current_import_file.path.c_str(), max_extent_text(), reader.line.c_str(), value.c_str(),
                      format_description().c_str());
    abort_file();
  }
  return static_cast<int64_t>(std::nearbyint(size));
}

namespace {

// Mirrors a 64-bit point without overflow (the values are saturated far below the 64-bit range).
void mirror_wide(int64_t& x, int64_t& y, uint8_t mirror) {
  if (mirror & MIRROR_X) x = -x;
  if (mirror & MIRROR_Y) y = -y;
  if (mirror & MIRROR_SWAP) std::swap(x, y);
}

}  // namespace

// Coordinates are modal: an axis that is not named keeps its last value, so "X1Y2" followed by
// "X3" means (3, 2). The values are stored as the file gives them, before offset and mirroring, so
// a later change of frame does not distort them.
lPOINT read_absolute_point() {
  for (skip_blanks(); at_xy(); skip_blanks()) {
    const int axis = take();
    const int64_t v = read_coordinate_number();
    (axis == 'X' ? reader.abs_x : reader.abs_y) = v;
  }
  const NC_PATTERN& frame = reader.patterns[reader.nesting];
  // The import offset goes off before the mirroring, while the zero offset and the pattern's
  // origin are added after it and are not mirrored. With value 10, offset 2, MIRROR_X and origin
  // 100, x becomes 8, -8 and then 92.
  int64_t x = saturate(static_cast<double>(reader.abs_x) - reader.offset_x);
  int64_t y = saturate(static_cast<double>(reader.abs_y) - reader.offset_y);
  mirror_wide(x, y, frame.mirror);
  return checked_point(x + reader.zero_offset.x + frame.origin.x, y + reader.zero_offset.y + frame.origin.y);
}

// An axis that is not named moves by 0. The increment is mirrored but gets no offset or origin,
// being a distance and not a place.
lPOINT read_increment() {
  int64_t x = 0, y = 0;
  for (skip_blanks(); at_xy(); skip_blanks()) {
    const int axis = take();
    (axis == 'X' ? x : y) = read_coordinate_number();
  }
  mirror_wide(x, y, reader.patterns[reader.nesting].mirror);
  return checked_point(x, y);
}

// Returns the target without moving reader.position; the caller or the element function does that.
// The sum is formed in 64 bits, as two valid 32-bit values can add up to more.
lPOINT read_point() {
  if (reader.absolute) return read_absolute_point();
  const lPOINT d = read_increment();
  return checked_point(int64_t{reader.position.x} + d.x, int64_t{reader.position.y} + d.y);
}

// ---- Format -------------------------------------------------------------------------------------

bool format_fixed() { return (import_options.flags & IMPF_FORMAT_FIXED) != 0; }

void make_format_current() {
  COORD_FORMAT& f = reader.format.format;
  // With at most 9 digits on each side the powers of ten in read_coordinate_number stay at 10^18
  // or below.
  f.int_digits = std::min<uint8_t>(f.int_digits, 9);
  f.dec_digits = std::min<uint8_t>(f.dec_digits, 9);
  reader.absolute = (f.flags & CF_ABSOLUTE) != 0;
}

// ---- Tools and elements ----------------------------------------------------------------------------

void select_tool(int32_t number) {
  if (number <= 0) return;
  if (number > 255) {
    ask_block_ignored(171);
    return;
  }
  APERTURE_SHAPE shape;
  NC_TOOL{number, -1, TOOL_KEEP_TYPE}.to_shape(shape);
  const int32_t first = reader.format.first_new_dcode;
  APERTURE* found = nullptr;
  DCODE_ITER it;
  // The search starts at the first D code allowed for new ones, so an equal shape below that
  // number is not reused.
  dcode_lower_bound(it, first);
  while (!found && it.next())
    if (shapes_equal(it.record->shape, shape, 0.01)) found = it.record;
  if (!found) {
    uint32_t index = NO_APERTURE;
    if (!check_dcode(index, next_free_dcode(first))) abort_file();
    found = &apertures[index];
    found->set_shape(shape);
  }
  reader.tool_aperture = MasterDCode(found);
  if (!reader.tool_aperture) abort_file();
  reader.tool_number = number;
  // Holes of the new tool must not land in the bucket of the previous one.
  reader.new_bucket_due = true;
  flush_current_dcode();
}

// Gives the current tool its size and type; without a current tool or with a size out of range
// nothing happens. With automatic transcoding the definition may lead to another aperture,
// otherwise it is written into the job's tool table.
void define_tool(int64_t size, int type) {
  if (size <= 0 || size > 1000000000 || !reader.tool_aperture) return;
  const NC_TOOL tool{reader.tool_number, static_cast<int32_t>(size), static_cast<uint32_t>(type)};
  if (import_options.flags & IMPF_AUTO_TRANSCODE) {
    reader.tool_aperture = find_equivalent_tool_aperture(reader.tool_aperture, tool);
    if (!reader.tool_aperture) abort_file();
  } else {
    nc_tool_table.set(tool);
  }
  // Kept under the file's own tool number, because current_tool_size asks here first, before the
  // job's table.
  reader.tools[reader.tool_number] = {static_cast<int32_t>(size), static_cast<uint8_t>(type)};
  reader.tool_aperture->flags |= 0x2;
  reader.new_bucket_due = true;
}

namespace {

// The current tool's aperture, choosing the next tool when none is current (the M00 increment).
APERTURE* current_tool_aperture() {
  if (!reader.tool_aperture) select_tool(reader.tool_number + 1);
  return reader.tool_aperture;
}

bool start_bucket(int element_type) {
  APERTURE* a = current_tool_aperture();
  if (!a) return false;
  if (reader.new_bucket_due || !current_element.bucket || current_element.bucket->type != element_type) {
    current_el_handle.aperture = a->index();
    if (!ImportStart(element_type, import_polarity)) abort_file();
    // Pads that follow each other share a bucket until a tool change or another element type.
    // After any other type the next element starts a bucket of its own.
    reader.new_bucket_due = element_type != EL_PAD;
  }
  return true;
}

int64_t current_tool_size() {
  // The size defined in this file wins over the one in the job's table; -1 means that no size is
  // known.
  const int t = reader.tool_number;
  if (t < 1 || t > 255) return -1;
  if (reader.tools[t].size > 0) return reader.tools[t].size;
  // A tool the job does not define has no size: -1, not the unsigned table word's wrap of it, which
  // drew a text of a file without a tool table four thousand kilometres high.
  if (nc_tool_table.type[t] == TOOL_UNDEFINED) return -1;
  return static_cast<int64_t>(nc_tool_table.size[t]);
}

}  // namespace

// In rout mode the position moves but no hole is made.
void drill_hit(const lPOINT& p) {
  reader.position = p;
  if (!reader.rout_mode) add_hole(p);
}

void add_hole(const lPOINT& p) {
  ++reader.work;
  if (start_bucket(EL_PAD)) add_pad_record(p.x, p.y);
}

void slot(const lPOINT& p1, const lPOINT& p2) {
  reader.position = p2;
  // A slot without length draws nothing, yet the position has already moved to its end.
  if (p1 == p2 || !start_bucket(EL_TRACE)) return;
  add_trace_record(p1.x, p1.y, p2.x, p2.y);
  reader.new_bucket_due = true;
}

void drilled_circle(const lPOINT& centre, int64_t diameter) {
  reader.position = centre;
  const int64_t tool = std::max<int64_t>(current_tool_size(), 0);
  // The tool's centre runs inside the hole's edge, so this is the diameter of its path: a circle
  // of 10 with a tool of 2 gives 8, hence a radius of 4. If the tool is about as large as the
  // circle or larger, nothing is drawn.
  const int64_t r2 = diameter - tool;
  if (r2 <= 1) return;
  // The circle must lie within the range whole, as a point must: the job could not keep it.
  const int64_t r = r2 / 2;
  // Only the side farther from zero needs checking on each axis: with the centre at 100 and a
  // radius of 500 that is 600, as the other side reaches just -400.
  checked_point(centre.x + (centre.x < 0 ? -r : r), centre.y);
  checked_point(centre.x, centre.y + (centre.y < 0 ? -r : r));
  if (!start_bucket(EL_ARC)) return;
  lSEG circle;
  circle.set_circle(centre, static_cast<int32_t>(r2 / 2));
  ARC_WORDS words;
  set_arc_words(words, circle);
  add_arc_record(words);
  reader.new_bucket_due = true;
  flush_current_dcode();
}

int64_t tenth_inch() { return job_metric ? 254000 : 100000; }

// The delta points from the far end back to the start, hence the steps are subtracted. With a
// count, the steps divide the delta in whole units: a delta of 100 with 4 holes steps by 33 and
// ends 99 from the start.
void hole_row(const lPOINT& start, const lPOINT& delta, int32_t count) {
  int64_t step_x = 0, step_y = 0;
  if (count == 0) {
    // No count: 0.1 inch steps along the axis that the row mostly runs along.
    const bool along_x = std::llabs(int64_t{delta.x}) >= std::llabs(int64_t{delta.y});
    const int64_t d = along_x ? delta.x : delta.y;
    const int64_t step = d < 0 ? -tenth_inch() : tenth_inch();
    (along_x ? step_x : step_y) = step;
    // In an inch job a delta of 300000 makes 3 steps and so 4 holes. The cap of a million steps
    // keeps the cast in range.
    count =
        static_cast<int32_t>(std::min<double>(std::nearbyint(std::fabs(static_cast<double>(d)) / tenth_inch()), 1e6)) +
        1;
  } else if (count > 1) {
    step_x = delta.x / (count - 1);
    step_y = delta.y / (count - 1);
  } else {
    // One hole (or a nonsense count): the row is its start.
    count = 1;
  }
  expect_work(count);
  for (int32_t k = 0; k < count; ++k) drill_hit(checked_point(start.x - k * step_x, start.y - k * step_y));
}

// The two points are opposite corners of the pair of rows. If their x distance is exactly the
// spacing the rows run along y, otherwise along x.
void dual_rows(const lPOINT& p1, const lPOINT& p2, int64_t pitch, int64_t spacing) {
  if (pitch <= 0) pitch = tenth_inch();
  if (spacing <= 0) spacing = 3 * tenth_inch();
  const bool along_y = std::llabs(int64_t{p2.x} - p1.x) == spacing;
  const int64_t length = along_y ? int64_t{p2.y} - p1.y : int64_t{p2.x} - p1.x;
  // With a pitch of 100000 a length of 550000 gives 5 steps and 6 holes; hole_row then spreads
  // these over the whole length, 110000 apart.
  const auto count = static_cast<int32_t>(std::min<int64_t>(std::llabs(length) / pitch, 1000000) + 1);
  if (along_y) {
    hole_row(p1, {0, p1.y - p2.y}, count);
    hole_row({p2.x, p1.y}, {0, p1.y - p2.y}, count);
  } else {
    hole_row(p1, {p1.x - p2.x, 0}, count);
    hole_row({p1.x, p2.y}, {p1.x - p2.x, 0}, count);
  }
}

void canned_text(const std::string& text, const lPOINT& at, bool vertical, const char* font) {
  reader.position = at;
  const std::string shown = text.substr(0, CANNED_TEXT_LIMIT);
  if (shown.empty() || !current_tool_aperture()) return;
  const int64_t tool = current_tool_size();
  const bool sieb_meyer = reader.format.dialect == 2;
  // The cell is 1.2 tool sizes and the text seven cells high: a tool of 10000 gives 12000 and a
  // height of 84000. Without a known size the Sieb & Meyer dialect gets 0 and the others a fixed
  // cell.
  const double cell =
      (sieb_meyer || tool > 0) ? 1.2 * static_cast<double>(std::max<int64_t>(tool, 0)) : 41.7 * db_units_per(UNIT_MIL);
  // The characters reach at most a cell height each (and one for the spacing) from the insertion
  // point, whichever way the text turns: a text of a huge tool is out of range like any coordinate.
  const double height = std::nearbyint(7 * cell);
  const double reach = height * (static_cast<double>(shown.size()) + 2);
  checked_point(saturate(std::fabs(static_cast<double>(at.x)) + reach),
                saturate(std::fabs(static_cast<double>(at.y)) + reach));
  TEXT_SPEC spec;
  spec.text = shown;
  spec.font = font;
  spec.height = static_cast<int32_t>(height);
  spec.angle = vertical ? 90 : 0;
  // One mirrored axis makes the text mirrored, and MIRROR_Y adds half a turn. With both axes the
  // two reflections amount to that half turn alone, so the text is not marked as mirrored.
  const uint8_t mirror = reader.patterns[reader.nesting].mirror & (MIRROR_X | MIRROR_Y);
  if (mirror == MIRROR_X || mirror == MIRROR_Y) spec.mirrored = 1;
  if (mirror & MIRROR_Y) spec.angle += 180;
  spec.origin_x = at.x;
  spec.origin_y = at.y;
  std::vector<lPOINT> dots;
  dot_text_points(dots, spec);

  const uint32_t aperture = reader.tool_aperture->index();
  current_el_handle.aperture = aperture;
  if (!ImportStart(EL_GROUP, import_polarity)) abort_file();
  EL_BUCKET* group = current_element.bucket;
  // Every text is a group of its own.
  if (group->block) group = push_new_bucket(group->owner, EL_GROUP, aperture);
  auto block = std::make_unique<TEXT_BLOCK>();
  block->spec = spec;
  block->owner = group;
  // From here on the group's bucket holds the block, so the unique_ptr must let go of it.
  TEXT_BLOCK* t = block.release();
  group->block = t;
  {
    // While this scope lasts, the dots are inserted into the text block instead of the layer.
    OVERRIDE_SUBLAYER_SCOPE inside(t);
    if (!dots.empty()) {
      find_or_create_bucket({2, import_layer_current, -1}, EL_PAD, aperture);
      for (const lPOINT& d : dots) add_pad_record(d.x, d.y);
    }
  }
  // The next element must not continue in the bucket inside the text.
  current_element = {};
  reader.new_bucket_due = true;
}

// ---- Program state -------------------------------------------------------------------------------

void mark_program_start() {
  NC_PATTERN& base = reader.patterns[0];
  base.start_offset = reader.next_offset;
  base.start_line = reader.line_number;
  for (NC_PATTERN& p : reader.patterns) p.copy_start_work = reader.work;
}

// Returns to the state at the start of a program, both for a new file and after the end of a
// program. The tool number and the work done are kept, so a program without a tool call goes on
// with the next tool number.
void reset_reader_state() {
  NC_READER& r = reader;
  for (int t = 1; t <= 255; ++t) r.tools[t] = NC_TOOL_ENTRY();
  r.zero_offset = {};
  // In absolute mode read_absolute_point subtracts the import offset itself, so the origin is zero
  // there; otherwise the origin carries the offset.
  r.base_origin = r.absolute ? lPOINT{} : lPOINT(-r.offset_x, -r.offset_y);
  r.position = {};
  r.abs_x = r.abs_y = 0;
  r.new_bucket_due = true;
  flush_current_dcode();
  r.format1 = !import_settings().excellon_format2;
  r.tool_aperture = nullptr;
  r.last_g = 0;
  r.compensation = 0;
  r.rout_mode = false;
  r.interpolation = 0;
  r.units_word = 0;
  switch (import_settings().excellon_block_delete) {
    case 1: r.block_delete = 0; break;
    case 2: r.block_delete = 1; break;
    default: r.block_delete = 3; break;
  }
  discard_rout_contour();
  r.nesting = 0;
  for (NC_PATTERN& p : r.patterns) p = NC_PATTERN();
  r.patterns[0].origin = r.base_origin;
  // Has to follow the clearing of the patterns, which would wipe the start it records.
  mark_program_start();
}

void end_of_program() {
  // The open contour must be turned into elements first, because the reset discards it.
  finish_rout_contour();
  reset_reader_state();
  end_of_program_action();
}

}  // namespace nc
