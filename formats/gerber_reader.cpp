/*
 * Reads a Gerber file block by block and queues the traces, arcs, pads and polygons it describes
 * for the job. ReadGerberFile is the entry: it calls read_files, which runs read_stream for the
 * main file and again for a parent whose included file has ended. read_stream alternates
 * parse_gerber_block, which collects the words of one block into gerber_state, with
 * execute_gerber_block, which turns them into moves, draws and mode changes through execute_move
 * and execute_arc. gerber_state, input_transform and the block scanner are shared by these steps
 * and by the service functions at the end, through which a parameter reader can set formats,
 * change the position or enter an include. A read that fails has its staged elements dropped and
 * the D-code table restored from the journal, so finish_gerber_read and the journal must be
 * settled in the order ReadGerberFile uses.
 */
#include "formats/gerber_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "formats/aperture_defs.h"
#include "formats/converter_markers.h"
#include "formats/data_file.h"
#include "formats/dcode_journal.h"
#include "formats/reader_sink.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/job_elements.h"
#include "model/poly_ops.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/file_type/file_type_guess.h"
#include "utility/char_coding.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

// Maps file numbers to database units: scale, offset, rotation and mirroring. G70, G71, M64 and
// the format services change it during a read, so ReadGerberFile saves it first and puts it back
// on success and on failure.
QuarterTurnXform input_transform;

namespace {

// Letter bits of a block, by the letter's index in "GXYIJDMTW".
enum : uint32_t {
  L_G = 1u << 0,
  L_X = 1u << 1,
  L_Y = 1u << 2,
  L_I = 1u << 3,
  L_J = 1u << 4,
  L_D = 1u << 5,
  L_M = 1u << 6,
  // An aperture number has its own bit beside L_D, so that a block such as D12X0Y0D01 can select
  // and draw without counting as a repeated letter.
  L_APERTURE = 1u << 7,
  L_W = 1u << 8,
  L_XYIJ = L_X | L_Y | L_I | L_J,
};

// Every file number saturates here: far beyond the database range at any scale a format allows, and
// far from overflowing 64 bits when padded or accumulated.
constexpr int64_t NUMBER_LIMIT = 100000000000000000LL;  // 1e17

// Everything that must last from one block to the next. The block_ fields hold the words of the
// block being parsed and count just when their bit in letters is set; the modal and position
// fields stay in force until a later block changes them.
struct GERBER_STATE {
  int modal_g = 1;
  int block_g = 1;
  // The D01, D02 or D03 in force; 0 means none has been given yet, which execute_move reports and
  // treats as a move.
  int d_command = 0;
  int previous_d_command = 0;
  int block_d = 2;
  int32_t block_aperture = 0;
  int block_m = 0;
  int block_w = 0;
  // The last coordinate words read, in file units. In absolute mode they keep their value, so a
  // block with X alone reuses the old y; in incremental mode execute_move clears them after use.
  int64_t x = 0, y = 0, i = 0, j = 0, u = 0, v = 0;
  uint32_t letters = 0;
  // The current point in file units, saturated. It is kept beside end_point because incremental
  // steps and arc centres must be worked out before rounding to database units.
  int64_t file_x = 0, file_y = 0;
  lPOINT last_flash_point;  // where the last flash or draw ended, in database units
  int32_t last_flash_dcode = 0;
  // Start and end of the current step in database units. execute_move copies end_point to
  // start_point before it computes the new end, so between blocks end_point is the current
  // position.
  lPOINT start_point, end_point;
  bool all_quadrant = false;
  bool absolute = true;
  bool pad_right = false;
  int max_digits = 6;
  COORD_FORMAT format;
  int digits_read = 0;
  int region_state = 0;  // 0 none, 1 G36 seen, 2 contour open
  lPOINT region_first_point;
  std::string text;
  uint32_t block_count = 0;
  bool (*callback)() = nullptr;
  double offset_x = 0, offset_y = 0;
  // The including files, innermost last, each with the offset at which its reading goes on.
  std::vector<IMPORT_FILE> include_stack;
  // The file name for messages; open_reader_file leaves it empty for converter output and for
  // files that have a display name.
  std::string message_name;
  // A G code left behind by a parameter block for the next block to adopt, or -1 when there is
  // none.
  int parsed_g = -1;
  std::vector<std::string> unread;
  bool reading = false;
  bool repeated_letter_accepted = false;  // warning 40 was answered Yes in this file
};

GERBER_STATE gerber_state;

// What a failed read gives back of the D-code table; present while a file is read.
std::optional<DCODE_JOURNAL> journal;

// Idle means nothing would be left over for the next read: no read running, no parent waiting, no
// journal open and no aperture macros kept.
bool reader_is_idle() {
  return !gerber_state.reading && gerber_state.include_stack.empty() && !journal && macro_count() == 0;
}

// Drops the journal without restoring it, so D-code changes of an interrupted read are not undone
// here.
void reset_reader() {
  gerber_state = GERBER_STATE();
  journal.reset();
  free_macros();
  input_transform = QuarterTurnXform();
}

// The variable exists for its initialiser, which registers the two functions when the program
// starts. It stands after gerber_state and journal, so both are constructed before it.
const bool registered = register_process_state("Gerber reader", reader_is_idle, reset_reader);

// ---- Messages --------------------------------------------------------------------------------------

std::string block_text() { return block_scanner.context_text(true); }

// Asks an error about the block (marked and skipped first when asked); No ends the read.
template <class... ARGS>
void ask_block_error(int number, bool mark, ARGS... args) {
  // The skip comes first, since callers pass text they took from the block beforehand and the read
  // resumes behind the block if the user answers Yes.
  if (mark) skip_bad_block();
  if (!confirm_error_number(nullptr, number, args...)) throw OPERATION_ABORT{-1};
}

// Returns when the user chooses to go on, so the parser's callers continue with the next
// character; No leaves through the exception.
void syntax_error() {
  skip_bad_block();
  const std::string t = block_text();
  if (!confirm_error_number(nullptr, 45, t.c_str())) throw OPERATION_ABORT{-1};
}

std::string format_description() {
  const COORD_FORMAT& f = gerber_state.format;
  return str_printf("%s, %s zeros omitted, %s, %d.%d", (f.flags & CF_METRIC) ? "mm" : "inch",
                    (f.flags & CF_LEADING_ZEROS_OMITTED) ? "leading" : "trailing",
                    (f.flags & CF_ABSOLUTE) ? "absolute" : "incremental", f.int_digits, f.dec_digits);
}

// Unlike the other block errors this one offers no choice: a point outside the database range
// cannot be stored, so the read ends. The format is part of the message because a wrong digit
// count or unit is a common cause of such values.
[[noreturn]] void coordinate_error(double x, double y) {
  skip_bad_block();
  const std::string point = past_range_text({x, y});
  if (!gerber_state.message_name.empty())
    show_error_number(4, gerber_state.message_name.c_str(), max_extent_text(), block_text().c_str(), point.c_str(),
                      format_description().c_str());
  else show_error_number(60, max_extent_text());
  throw OPERATION_ABORT{-1};
}

// ---- Numbers ---------------------------------------------------------------------------------------

int64_t saturate(int64_t v) { return std::clamp(v, -NUMBER_LIMIT, NUMBER_LIMIT); }

// Tests before it multiplies, so the product cannot pass NUMBER_LIMIT: 5 times 10 to the 16th, to
// be multiplied once more, returns the limit at once. Zero stays zero for any n, and an n of zero
// or less returns v unchanged.
int64_t mul_pow10(int64_t v, int n) {
  for (int k = 0; k < n; ++k) {
    if (v > NUMBER_LIMIT / 10 || v < -NUMBER_LIMIT / 10) return v < 0 ? -NUMBER_LIMIT : NUMBER_LIMIT;
    v *= 10;
  }
  return v;
}

// An optional sign, taken from the scanner.
int take_sign() {
  const int c = block_scanner.peek_char();
  if (c != '+' && c != '-') return 1;
  block_scanner.take_char();
  return c == '-' ? -1 : 1;
}

// The number the digits spell (taken by take_digits, so all of them are digits).
int64_t digits_value(const char* digits, int count) {
  int64_t v = 0;
  for (int k = 0; k < count; ++k) v = v * 10 + (digits[k] - '0');
  return v;
}

// An optional sign and up to max digits (at most 18); false when no digit follows.
bool read_int_word(int max, int64_t& out) {
  // The cap of 18 digits keeps the value below 10 to the 18th, well inside 64 bits. out is written
  // even when no digit follows, as 0, which the callers that ignore the result rely on.
  const int sign = take_sign();
  char digits[18];
  const int n = block_scanner.take_digits(digits, std::min(max, 18));
  const int64_t v = digits_value(digits, n);
  gerber_state.digits_read = n;
  out = sign * v;
  return n > 0;
}

// A coordinate word: every digit is read (max only sets the padding), wide and saturated.
int64_t read_coordinate_word(int max, bool pad) {
  constexpr int CHUNK = 17;  // digits that stay below NUMBER_LIMIT
  const int sign = take_sign();
  char digits[CHUNK];
  int n = block_scanner.take_digits(digits, CHUNK);
  // Seventeen nines are still below the limit, so the first chunk needs no overflow test.
  int64_t v = digits_value(digits, n);
  // Digits beyond what a 64-bit number holds only saturate it.
  for (int more; n >= CHUNK && (more = block_scanner.take_digits(digits, CHUNK)) > 0; n += more) v = NUMBER_LIMIT;
  if (block_scanner.peek_char() == '.') {
    block_scanner.take_char();
    // Up to 7 fraction digits count; further ones are read and dropped.
    char fraction_digits[7];
    // The fraction is scaled together with the whole part, so a decimal point overrides the
    // padding rules. With leading zeros omitted and 4 decimals, 1.5 becomes 15000; with trailing
    // zeros omitted in a metric file it becomes 150000.
    const int used = block_scanner.take_digits(fraction_digits, 7);
    while (block_scanner.take_digits(digits, CHUNK) > 0) {}
    double fraction = 0, weight = 0.1;
    for (int k = 0; k < used; ++k, weight /= 10) fraction += (fraction_digits[k] - '0') * weight;
    const COORD_FORMAT& f = gerber_state.format;
    // The number of decimals must match what compute_input_scale assumes for the same format: the
    // format's own with leading zeros omitted, otherwise the fixed 5 for mm and 6 for inch.
    const int decimals = (f.flags & CF_LEADING_ZEROS_OMITTED) ? f.dec_digits : (f.flags & CF_METRIC) ? 5 : 6;
    const double value = (static_cast<double>(v) + fraction) * std::pow(10.0, decimals);
    // The comparison is made in floating point before the cast, because converting a double beyond
    // the 64-bit range is undefined.
    v = value >= static_cast<double>(NUMBER_LIMIT) ? NUMBER_LIMIT : static_cast<int64_t>(std::nearbyint(value));
  } else if (pad && n < max) {
    // Trailing zeros were omitted, so the missing digits belong on the right. In a metric format
    // with 3 integer digits max is 8: 012 has 3 digits, gains 5 zeros and becomes 1200000, that is
    // 12 mm in steps of 0.00001 mm.
    v = mul_pow10(v, max - n);
  }
  gerber_state.digits_read = n;
  return sign * v;
}

// ---- Positions -------------------------------------------------------------------------------------

lPOINT file_to_db_point(int64_t fx, int64_t fy) {
  // Works in double until the last line, so an oversized value is seen as such instead of being
  // wrapped into a 32-bit coordinate.
  dPOINT d;
  input_transform.apply_scaled(d, static_cast<double>(fx), static_cast<double>(fy));
  d.x -= gerber_state.offset_x;
  d.y -= gerber_state.offset_y;
  // Written as a negated <= so that a NaN, for which every comparison is false, is refused too.
  if (!(std::fabs(d.x) <= COORD_LIMIT) || !(std::fabs(d.y) <= COORD_LIMIT)) coordinate_error(d.x, d.y);
  // Inside a step and repeat every copy of the point must land within the range too: the job keeps
  // the copies once the block is ungrouped or saved.
  dPOINT low = d, high = d;
  // Adds up the reach of the nested levels. A level with 3 copies in x at a step of 1000 raises
  // the upper bound by 2000; a negative step lowers the lower bound instead, so both bounds are
  // needed.
  for (const SR_PTR& level : insert_sr_stack.levels) {
    const double dx = static_cast<double>(level.nx - 1) * level.step_x;
    const double dy = static_cast<double>(level.ny - 1) * level.step_y;
    (dx < 0 ? low : high).x += dx;
    (dy < 0 ? low : high).y += dy;
  }
  if (low.x < -COORD_LIMIT) coordinate_error(low.x, d.y);
  if (low.y < -COORD_LIMIT) coordinate_error(d.x, low.y);
  if (high.x > COORD_LIMIT) coordinate_error(high.x, d.y);
  if (high.y > COORD_LIMIT) coordinate_error(d.x, high.y);
  return lPOINT(d.x, d.y);
}

// An arc is refused as a coordinate is when its sweep reaches past the range: the job could not
// keep it.
void queue_arc(const ARC_WORDS& words) {
  dPOINT past;
  // The test comes before QueueArc, so a refused arc leaves nothing queued; past receives the
  // point that is named in the message.
  if (!arc_fits_job(words, &past)) coordinate_error(past.x, past.y);
  QueueArc(words);
}

// True when exactly one of the two mirror bits is set. One mirror reverses the turning direction
// of an arc; two together amount to a half turn, which keeps it.
bool transform_mirrors_once() {
  const uint32_t m = input_transform.flags & 3;
  return m == 1 || m == 2;
}

// ---- Regions -----------------------------------------------------------------------------------------

void close_region_contour(bool from_current) {
  if (gerber_state.region_state == 2) {
    // The closing edge must leave from the last drawn point. For G37 that is end_point; on a D02
    // end_point has already moved, so the caller passes false. With a contour last drawn to
    // (10,10) and a move to (50,50), the edge runs from (10,10) to the first point.
    const lPOINT from = from_current ? gerber_state.end_point : gerber_state.start_point;
    QueueTrace(from.x, from.y, gerber_state.region_first_point.x, gerber_state.region_first_point.y);
    begin_region_contour(false);
  }
  // Leaves region mode altogether. A D02 inside a region sets the state back to 1 afterwards, so
  // that the next draw opens a new contour.
  gerber_state.region_state = 0;
}

// ---- The state -----------------------------------------------------------------------------------------

void apply_format(const COORD_FORMAT& f) {
  COORD_FORMAT c = f;
  // Nine digits a side is the most accepted, which bounds max_digits at 18.
  c.int_digits = std::min<uint8_t>(c.int_digits, 9);
  c.dec_digits = std::min<uint8_t>(c.dec_digits, 9);
  gerber_state.format = c;
  gerber_state.pad_right = !(c.flags & CF_LEADING_ZEROS_OMITTED);
  // The length to which short words are padded. With trailing zeros omitted the fixed 5 or 6
  // decimals replace the format's own: 2 integer digits give 8 in an inch file, whatever
  // dec_digits says.
  gerber_state.max_digits = c.int_digits + ((c.flags & CF_LEADING_ZEROS_OMITTED) ? c.dec_digits
                                            : (c.flags & CF_METRIC)              ? 5
                                                                                 : 6);
  gerber_state.absolute = (c.flags & CF_ABSOLUTE) != 0;
  compute_input_scale(input_transform, c);
}

void reset_gerber_state() {
  // Must come first: it may still close an open contour, and that edge starts at the end_point
  // which the next line overwrites.
  end_program();
  gerber_state.end_point = import_start_point;
  gerber_state.file_x = gerber_state.file_y = 0;
  select_sink_dcode(10);
  gerber_state.modal_g = 1;
  gerber_state.block_g = 1;
  gerber_state.block_d = 2;
  gerber_state.x = gerber_state.y = 0;
  insert_sr_stack.clear();
  input_transform.set_scale(1.0, 1.0);
  input_transform.dx = import_start_point.x;
  input_transform.dy = import_start_point.y;
  input_transform.rotation = 0;
  input_transform.flags = 0;
  // Comes after the transform was set to its neutral state, since it computes the scale from the
  // import settings again. It also sets absolute or incremental mode.
  apply_format(import_options.coord_format);
  gerber_state.all_quadrant = (gerber_state.format.flags & CF_ALL_QUADRANT) != 0;
  current_import_file.first_polarity = 255;
  current_import_file.negative_image = 255;
}

// ---- Parsing ---------------------------------------------------------------------------------------

void set_letter(uint32_t bit, char letter) {
  // Once accepted the warning is not asked again in the file: the block's text (which grows with
  // every letter of a long block) is then not needed.
  if ((gerber_state.letters & bit) && !gerber_state.repeated_letter_accepted) {
    const std::string t = block_text();
    if (!warning_number(40, WARN_YES_NO, letter, t.c_str())) throw OPERATION_ABORT{-1};
    gerber_state.repeated_letter_accepted = true;
  }
  gerber_state.letters |= bit;
}

std::string rest_of_block() {
  // The raw text is copied out because the scanner uses the same buffer for the blocks that
  // follow.
  block_scanner.read_raw_block(false);
  return std::string(reinterpret_cast<const char*>(block_scanner.current.data.get()), block_scanner.current.length);
}

// False at the end of the file.
bool parse_gerber_block() {
  gerber_state.letters = 0;
  // A G code set through set_parsed_g since the last block acts as if it stood at the start of
  // this one. Resetting it to -1 keeps it from being applied twice.
  if (gerber_state.parsed_g >= 0) {
    gerber_state.block_g = gerber_state.parsed_g;
    gerber_state.parsed_g = -1;
    gerber_state.letters |= L_G;
  }
  for (;;) {
    const int c = block_scanner.take_char();
    switch (c) {
      case -1:
        if (gerber_state.letters == 0) return false;
        if (gerber_state.letters == L_M) return true;  // a closing M02 without its '*'
        // Any other unfinished block at the end of the file means that the file was cut off.
        show_error_number(33, gerber_state.message_name.empty() ? current_import_file.path.c_str()
                                                                : gerber_state.message_name.c_str());
        throw OPERATION_ABORT{-1};
      case '%':
        if (!ReadParameterBlock(false)) throw OPERATION_ABORT{-1};
        if (gerber_state.parsed_g >= 0) {
          gerber_state.block_g = gerber_state.parsed_g;
          gerber_state.parsed_g = -1;
          gerber_state.letters |= L_G;
        }
        continue;
      case '*':
        if (gerber_state.letters == 0) {
          // Discards the text of the empty block, so that it does not show up in front of the next
          // block in a message.
          block_scanner.current.length = 0;
          continue;
        }
        return true;
      case '>': continue;
      case 'D': {
        int64_t d;
        if (!read_int_word(5, d)) {
          syntax_error();
          continue;
        }
        // D0 is taken for D2, so it moves without drawing.
        if (d == 0) d = 2;
        if (d >= 1 && d <= 3) {
          set_letter(L_D, 'D');
          gerber_state.block_d = static_cast<int>(d);
        } else if (d < 0 || d > 9999) {
          const std::string t = block_text();
          ask_block_error(2, false, t.c_str());
          // After Yes nothing of this block may take effect, so both the letters gathered so far
          // and the rest of its text are dropped.
          gerber_state.letters = 0;
          block_scanner.skip_block(false);
        } else {
          set_letter(L_APERTURE, 'D');
          gerber_state.block_aperture = static_cast<int32_t>(d);
          // With this option an aperture selection cancels the D code in force: coordinates that
          // follow without one of their own reach the branch of execute_move that warns and moves.
          if (import_options.missing_d_is_move) gerber_state.d_command = 0;
        }
        continue;
      }
      case 'G': {
        int64_t g;
        if (!read_int_word(2, g)) {
          syntax_error();
          continue;
        }
        if (g == 4) {
          gerber_state.modal_g = 1;
          gerber_state.letters = 0;
          // The comment's text goes to ReadParameterBlock, which may leave a G code behind just as
          // a '%' block may. The letters are cleared first, so words in front of the G04 are not
          // executed.
          block_scanner.end_block();
          if (!ReadParameterBlock(true)) throw OPERATION_ABORT{-1};
          if (gerber_state.parsed_g >= 0) {
            gerber_state.block_g = gerber_state.parsed_g;
            gerber_state.parsed_g = -1;
            gerber_state.letters |= L_G;
          }
          continue;
        }
        set_letter(L_G, 'G');
        gerber_state.block_g = static_cast<int>(g);
        if (g == 56) {
          int64_t v;
          if (block_scanner.peek_char() == 'W') {
            block_scanner.take_char();
            read_int_word(6, v);
            gerber_state.block_w = static_cast<int>(v);
            gerber_state.letters |= L_W;
          }
          if (block_scanner.peek_char() == 'M') {
            block_scanner.take_char();
            read_int_word(2, v);
            gerber_state.block_m = static_cast<int>(v);
            gerber_state.letters |= L_M;
          }
          bool has_d = false;
          if (block_scanner.peek_char() == 'D') {
            block_scanner.take_char();
            has_d = read_int_word(10, v);
            // Up to ten digits are read, more than an int can hold: 9999999999 is stored as
            // 2147483647.
            gerber_state.block_d = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            if (has_d) gerber_state.letters |= L_D;
          }
          gerber_state.text = rest_of_block();
          if (!has_d) {
            ask_block_error(138, false, gerber_state.text.c_str());
            // Without letters the executing step falls back on the modal G code and finds nothing
            // to do, so the block passes without effect.
            gerber_state.letters = 0;
          }
          return true;
        }
        if (g == 57) {
          // The message runs to the end of the block and is kept raw, since its letters would
          // otherwise be parsed as words; execute_gerber_block shows it.
          gerber_state.text = rest_of_block();
          return true;
        }
        continue;
      }
      case 'X':
        set_letter(L_X, 'X');
        gerber_state.x = read_coordinate_word(gerber_state.max_digits, gerber_state.pad_right);
        continue;
      case 'Y':
        set_letter(L_Y, 'Y');
        gerber_state.y = read_coordinate_word(gerber_state.max_digits, gerber_state.pad_right);
        continue;
      case 'I':
        set_letter(L_I, 'I');
        gerber_state.i = read_coordinate_word(gerber_state.max_digits, gerber_state.pad_right);
        continue;
      case 'J':
        set_letter(L_J, 'J');
        gerber_state.j = read_coordinate_word(gerber_state.max_digits, gerber_state.pad_right);
        continue;
      // U and V are the sides of the D9 rectangle. They set no letter bit, so a block holding
      // nothing else counts as empty, and their values last until they are given again.
      case 'U': gerber_state.u = read_coordinate_word(gerber_state.max_digits - 1, true); continue;
      case 'V': gerber_state.v = read_coordinate_word(gerber_state.max_digits - 1, true); continue;
      case 'M': {
        int64_t m;
        if (!read_int_word(5, m)) {
          syntax_error();
          continue;
        }
        // These codes have no effect here. Leaving out the letter bit also keeps them from making
        // an otherwise empty block count.
        if (m == 0 || m == 1 || (m >= 60 && m <= 63)) continue;
        set_letter(L_M, 'M');
        gerber_state.block_m = static_cast<int>(m);
        continue;
      }
      case 'N': {
        int64_t n;
        // Sequence numbers are read just to get past them; an N without digits is accepted.
        read_int_word(7, n);
        continue;
      }
      default: syntax_error(); continue;
    }
  }
}

// ---- Executing ---------------------------------------------------------------------------------------

void flash_rectangle() {
  int64_t tx = gerber_state.x, ty = gerber_state.y;
  if (!gerber_state.absolute) {
    tx = saturate(gerber_state.file_x + gerber_state.x);
    ty = saturate(gerber_state.file_y + gerber_state.y);
    gerber_state.x = gerber_state.y = 0;
  }
  gerber_state.start_point = gerber_state.end_point;
  gerber_state.end_point = file_to_db_point(tx, ty);
  gerber_state.file_x = tx;
  gerber_state.file_y = ty;
  lPOINT size;
  // The linear form leaves out the offset, since a size is not a position.
  input_transform.apply_scaled_linear(
      size, static_cast<double>(gerber_state.u) * input_transform.unit / input_transform.factor,
      static_cast<double>(gerber_state.v) * input_transform.unit / input_transform.factor);
  // Mirroring or rotation can make a side negative. Widening to 64 bits before abs matters for the
  // smallest 32-bit number, which has no positive counterpart.
  const int64_t w = std::abs(int64_t{size.x}), h = std::abs(int64_t{size.y});
  // A rectangle without area queues nothing, but the position has already moved to the flash
  // point.
  if (w == 0 || h == 0) return;
  const lPOINT& p = gerber_state.end_point;
  // The far corner must lie within the range as the flash point does.
  if (p.x + w > COORD_LIMIT || p.y + h > COORD_LIMIT)
    coordinate_error(static_cast<double>(p.x + w), static_cast<double>(p.y + h));
  const auto x2 = static_cast<int32_t>(p.x + w), y2 = static_cast<int32_t>(p.y + h);
  queue_polygon(new_polygroup(make_poly({{p.x, p.y}, {x2, p.y}, {x2, y2}, {p.x, y2}}), NO_NET));
}

bool is_outline_dcode(int32_t dcode) {
  const APERTURE* a = aperture_by_dcode(dcode);
  return a && (a->flags & APF_OUTLINE);
}

// The arc of a circular draw to (tx, ty); false when the block is no arc (the caller draws a trace).
bool execute_arc(int64_t tx, int64_t ty, bool ccw) {
  int64_t I = (gerber_state.letters & L_I) ? gerber_state.i : 0, J = (gerber_state.letters & L_J) ? gerber_state.j : 0;
  if (I == 0 && J == 0) return false;
  if (!gerber_state.all_quadrant) {
    // A sign has no meaning in this mode. After Yes the offsets are used as they were written,
    // signs included, without the search below.
    if (I < 0 || J < 0) {
      const std::string t = block_text();
      ask_block_error(72, false, t.c_str());
    } else {
      // Single-quadrant offsets are unsigned: the centre is the one of the four candidates that is
      // as far from the end as from the start and leaves a sweep of at most a quarter turn in the
      // block's direction (the nearest to equal radii when none is exact).
      const double sx = static_cast<double>(gerber_state.file_x), sy = static_cast<double>(gerber_state.file_y);
      double best = -1;
      int64_t best_i = I, best_j = J;
      for (int k = 0; k < 4; ++k) {
        const int64_t ci = (k & 1) ? -I : I, cj = (k & 2) ? -J : J;
        const double cx = sx + static_cast<double>(ci), cy = sy + static_cast<double>(cj);
        const double a0 = std::atan2(sy - cy, sx - cx),
                     a1 = std::atan2(static_cast<double>(ty) - cy, static_cast<double>(tx) - cx);
        double sweep = ccw ? a1 - a0 : a0 - a1;
        while (sweep < 0) sweep += 2 * M_PI;
        while (sweep >= 2 * M_PI) sweep -= 2 * M_PI;
        // The small allowance keeps an exact quarter turn from being rejected for a rounding error
        // in atan2.
        if (sweep > M_PI / 2 + 1e-6) continue;
        const double miss = std::fabs(std::hypot(sx - cx, sy - cy) -
                                      std::hypot(static_cast<double>(tx) - cx, static_cast<double>(ty) - cy));
        if (best < 0 || miss < best) best = miss, best_i = ci, best_j = cj;
      }
      if (best >= 0) {
        I = best_i, J = best_j;
      } else {
        // No candidate turns by a quarter or less, so the signs follow the direction of travel:
        // the centre goes to its right for a clockwise arc and to its left for a counter-clockwise
        // one. Clockwise from (0,0) to (10,10) gives (I,-J).
        if (gerber_state.file_x < tx) J = -J;
        else if (gerber_state.file_x == tx) J = 0;
        if (gerber_state.file_y > ty) I = -I;
        else if (gerber_state.file_y == ty) I = 0;
        if (ccw) I = -I, J = -J;
      }
    }
  }
  // The centre passes the same range check as a drawn point, so an arc whose centre lies outside
  // the range ends the read even if its ends are inside.
  const lPOINT centre = file_to_db_point(saturate(gerber_state.file_x + I), saturate(gerber_state.file_y + J));
  const lPOINT s = gerber_state.start_point, e = gerber_state.end_point;
  // The file's direction holds in file space; a single mirror in the transform turns clockwise
  // into counter-clockwise in the job.
  const bool direction = ccw != transform_mirrors_once();
  if (s == e) {
    // The ends differ in the file but fall on the same database point, so the step is too short to
    // show and must not be mistaken for a full circle.
    if (tx != gerber_state.file_x || ty != gerber_state.file_y) return false;
    // A zero-length arc in single-quadrant mode has no sweep: it is drawn as a zero-length draw.
    if (!gerber_state.all_quadrant) return false;
    // Equal start and end words stand for a full circle.
    queue_arc(arc_words_from(s, s, centre, direction));
    return true;
  }
  lSEG fit;
  fit.fit_arc(centre.x, centre.y, s, e, ccw);
  if (fit.r == NO_POINT) return false;
  const lPOINT fitted = fit.centre();
  lPOINT c = centre;
  // Stays none unless the radii differ and a straight connector is needed to reach the real end or
  // start.
  lPOINT tail_from{NO_POINT, 0}, tail_to;
  lPOINT arc_s = s, arc_e = e;
  if (fitted == centre) {
    c = centre;
  } else if (region_contour_open() || is_outline_dcode(sink_dcode)) {
    // In a contour or an outline the segments must meet exactly, so the end points are kept and
    // the centre gives way.
    c = fitted;
  } else {
    const int64_t cross = (static_cast<int64_t>(s.x) - c.x) * (static_cast<int64_t>(e.y) - c.y) -
                          (static_cast<int64_t>(s.y) - c.y) * (static_cast<int64_t>(e.x) - c.x);
    const bool nearly_full = gerber_state.all_quadrant && std::llabs(tx - gerber_state.file_x) <= 1 &&
                             std::llabs(ty - gerber_state.file_y) <= 1 && (ccw ? cross < 0 : cross >= 0);
    if (nearly_full) {
      // An end one file unit off the start is treated as a full circle, so s is passed for both
      // ends; otherwise a closed circle could shrink to a tiny arc or keep a gap.
      queue_arc(arc_words_from(s, s, centre, direction));
      return true;
    }
    const double rs = std::hypot(static_cast<double>(s.x) - c.x, static_cast<double>(s.y) - c.y);
    const double re = std::hypot(static_cast<double>(e.x) - c.x, static_cast<double>(e.y) - c.y);
    if (import_options.flags & IMPF_INEXACT_ARC_MOVES_CENTRE) {
      c = fitted;
    } else if (std::nearbyint(rs) != std::nearbyint(re) && rs > 0 && re > 0) {
      if (rs <= re) {
        // The arc keeps the start radius and a radial trace covers the rest. Around (0,0) from
        // (100,0) to (0,110) the arc ends at (0,100) and the connector runs on to (0,110).
        arc_e = lPOINT(c.x + (e.x - c.x) * rs / re, c.y + (e.y - c.y) * rs / re);
        tail_from = arc_e, tail_to = e;
      } else {
        // The mirror case, with the connector in front: from (110,0) to (0,100) a trace runs to
        // (100,0) and the arc starts there with radius 100.
        arc_s = lPOINT(c.x + (s.x - c.x) * re / rs, c.y + (s.y - c.y) * re / rs);
        tail_from = s, tail_to = arc_s;
      }
    } else {
      c = midpoint(s, e);
    }
  }
  queue_arc(arc_words_from(arc_s, arc_e, c, direction));
  if (!tail_from.is_none()) {
    // Only a connector that is longer than one file unit is drawn.
    const double file_unit = std::max(std::fabs(input_transform.kx), 1e-12);
    const double gap =
        std::hypot(static_cast<double>(tail_to.x) - tail_from.x, static_cast<double>(tail_to.y) - tail_from.y);
    if (gap / file_unit >= 0.5) QueueTrace(tail_from.x, tail_from.y, tail_to.x, tail_to.y);
  }
  return true;
}

// Applies the words in a fixed order, whatever their order in the block: first the aperture, then
// the D code, then the coordinates. A block that selects an aperture and draws therefore draws
// with the new one.
void execute_move(bool circular, bool ccw) {
  if (gerber_state.letters & L_APERTURE) {
    if (!is_aperture_dcode(gerber_state.block_aperture)) {
      // Reached when D9 is not an ordinary aperture number, which depends on the option that
      // is_aperture_dcode tests.
      if (gerber_state.block_aperture == 9) {
        flash_rectangle();
        return;
      }
      const std::string t = block_text();
      // After Yes the block goes on with the aperture that was in force before.
      ask_block_error(2, true, t.c_str());
    } else {
      gerber_state.last_flash_dcode = 0;
      select_sink_dcode(gerber_state.block_aperture);
    }
  }
  if (gerber_state.letters & L_D) {
    gerber_state.previous_d_command = gerber_state.d_command;
    gerber_state.d_command = gerber_state.block_d >= 1 && gerber_state.block_d <= 3 ? gerber_state.block_d : 0;
  }
  // A block that just selects an aperture or sets a mode must not repeat the D code in force at
  // the current point.
  if (!(gerber_state.letters & (L_D | L_XYIJ))) return;
  gerber_state.start_point = gerber_state.end_point;
  int64_t tx = gerber_state.x, ty = gerber_state.y;
  if (!gerber_state.absolute) {
    tx = saturate(gerber_state.file_x + gerber_state.x);
    ty = saturate(gerber_state.file_y + gerber_state.y);
    // The step has been used up. From 500, X100 leads to 600; a following block with Y alone then
    // adds 0 in x instead of another 100.
    gerber_state.x = gerber_state.y = 0;
  }
  gerber_state.end_point = file_to_db_point(tx, ty);
  if (gerber_state.d_command == 0) {
    const std::string t = block_text();
    warning_number(54, WARN_INFO, t.c_str());
    gerber_state.d_command = 2;
  }
  switch (gerber_state.d_command) {
    case 1: {
      // The contour is opened by the first draw, not by G36, because its first point is where that
      // draw starts; moves after G36 can still change it. It has to be open before the edge is
      // queued.
      if (gerber_state.region_state == 1) {
        gerber_state.region_first_point = gerber_state.start_point;
        gerber_state.region_state = 2;
        begin_region_contour(true);
      }
      // A false result, as for a missing centre or a chord that rounds to nothing, falls through
      // to a straight trace between the same points.
      bool queued = circular && execute_arc(tx, ty, ccw);
      if (!queued)
        queued = QueueTrace(gerber_state.start_point.x, gerber_state.start_point.y, gerber_state.end_point.x,
                            gerber_state.end_point.y);
      // Nothing was queued, so the draw has no length. Inside a contour such an edge adds nothing;
      // elsewhere it may stand for a dot, and the import setting decides between a pad, a question
      // and nothing. A bare D01 without coordinates counts just when its option is set.
      if (!queued && gerber_state.region_state != 2 &&
          ((gerber_state.letters & L_XYIJ) || (import_options.flags & IMPF_ISOLATED_D01_IS_DRAW))) {
        bool flash = false;
        if (import_options.zero_length_draws == ZERO_LENGTH_MAKE_PADS) {
          flash = true;
        } else if (import_options.zero_length_draws == ZERO_LENGTH_ASK) {
          std::string at;
          format_xy(at, gerber_state.end_point.x, gerber_state.end_point.y, ", ", false);
          flash = warning_number(20, WARN_YES_NO, at.c_str(), block_text().c_str());
        }
        if (flash) QueuePad(gerber_state.end_point.x, gerber_state.end_point.y);
      }
      gerber_state.last_flash_dcode = sink_dcode;
      gerber_state.last_flash_point = gerber_state.end_point;
      break;
    }
    case 2:
      if (gerber_state.region_state == 2) {
        if (gerber_state.end_point != gerber_state.start_point) {
          // end_point is already the target of the move, so the old contour is closed from
          // start_point.
          close_region_contour(false);
          gerber_state.region_state = 1;
        } else if (gerber_state.end_point == gerber_state.region_first_point || !warning_number(69, WARN_YES_NO)) {
          close_region_contour(true);
          gerber_state.region_state = 1;
        }
      }
      break;
    case 3: {
      bool flash = true;
      // The block has coordinates but no D03 of its own. Inside a region nothing is flashed;
      // elsewhere the user is asked, and a Yes is stored in the import options so that later
      // blocks do not ask again.
      if (!(gerber_state.letters & L_D)) {
        if (gerber_state.region_state != 0) {
          flash = false;
        } else if (!(import_options.flags & IMPF_D03_MODAL)) {
          const std::string t = block_text();
          if (warning_number(7, WARN_YES_NO, t.c_str())) import_options.flags |= IMPF_D03_MODAL;
          else flash = false;
        }
      }
      if (!flash) break;
      if (!(import_options.flags & IMPF_KEEP_REPEATED_FLASHES) &&
          !same_flash(gerber_state.last_flash_point, gerber_state.last_flash_dcode, gerber_state.end_point, sink_dcode))
        break;
      QueuePad(gerber_state.end_point.x, gerber_state.end_point.y);
      gerber_state.last_flash_dcode = sink_dcode;
      gerber_state.last_flash_point = gerber_state.end_point;
      break;
    }
    default: break;
  }
  // Updated last, because execute_arc takes the file position as the start of the arc.
  gerber_state.file_x = tx;
  gerber_state.file_y = ty;
}

// False when reading of the file stops (M02 with a stopping callback, M03, M30).
bool execute_gerber_block() {
  // A G code in the block overrides the modal one for this block; whether it also becomes modal is
  // decided in its case.
  const int g = (gerber_state.letters & L_G) ? gerber_state.block_g : gerber_state.modal_g;
  switch (g) {
    case 0:
      // Inside a region G00 moves even after a D01. A D code in the same block still wins, as
      // execute_move applies it afterwards.
      if (gerber_state.region_state) gerber_state.d_command = 2;
      gerber_state.modal_g = 1;
      execute_move(false, false);
      break;
    case 1:
      gerber_state.modal_g = 1;
      execute_move(false, false);
      break;
    case 2:
    case 20:
    case 21:
      gerber_state.modal_g = 2;
      execute_move(true, false);
      break;
    case 3:
    case 30:
    case 31:
      gerber_state.modal_g = 3;
      execute_move(true, true);
      break;
    case 36:
      // A second G36 inside a region is ignored, so it cannot lose an open contour.
      if (gerber_state.region_state == 0) gerber_state.region_state = 1;
      break;
    case 37: close_region_contour(true); break;
    // G54 draws straight for this block and leaves modal_g alone, so a circular mode in force
    // continues with the next block.
    case 54: execute_move(false, false); break;
    case 55:
      execute_move(false, false);
      // Without modal flashing, a D03 given with G55 holds for this block alone; coordinates that
      // follow are moves.
      if (gerber_state.d_command == 3 && !(import_options.flags & IMPF_D03_MODAL)) gerber_state.d_command = 2;
      break;
    case 56: {
      gerber_state.text.clear();
      const std::string t = block_text();
      ask_block_error(1, false, t.c_str());
      return true;
    }
    case 57: {
      const bool go_on = ask_continue("G57 Message:\n%s", gerber_state.text.c_str());
      gerber_state.text.clear();
      if (!go_on) throw OPERATION_ABORT{-1};
      return true;
    }
    case 70:
      gerber_state.format.flags &= ~CF_METRIC;
      // The new unit changes the scale of the coordinates that follow; points already converted
      // stay as they are.
      compute_input_scale(input_transform, gerber_state.format);
      break;
    case 71:
      gerber_state.format.flags |= CF_METRIC;
      compute_input_scale(input_transform, gerber_state.format);
      break;
    case 74:
      gerber_state.all_quadrant = false;
      gerber_state.modal_g = 1;
      break;
    case 75: gerber_state.all_quadrant = true; break;
    case 90:
      gerber_state.absolute = true;
      // The words take over the current position, so that a block with one axis leaves the other
      // where it is. G91 clears them for the same reason, since there they are steps.
      gerber_state.x = gerber_state.file_x, gerber_state.y = gerber_state.file_y;
      break;
    case 91:
      gerber_state.absolute = false;
      gerber_state.x = gerber_state.y = 0;
      break;
    default: {
      const std::string t = block_text();
      ask_block_error(1, false, t.c_str());
      return true;
    }
  }
  if (++gerber_state.block_count % 512 == 0) check_user_cancel();
  // An M code runs after the drawing part of its block, so X0Y0D02M02 still makes its move.
  if (!(gerber_state.letters & L_M)) return true;
  switch (gerber_state.block_m) {
    // The state is reset before the callback is asked. Without a callback, or when it returns
    // false, reading goes on behind the M02 as if a new program began.
    case 2: reset_gerber_state(); return !(gerber_state.callback && gerber_state.callback());
    case 3:
    case 30: return false;
    case 64:
      // The current point becomes the origin of the coordinates that follow.
      input_transform.dx = gerber_state.end_point.x;
      input_transform.dy = gerber_state.end_point.y;
      return true;
    default: {
      const std::string t = block_text();
      ask_block_error(143, false, t.c_str());
      return true;
    }
  }
}

// Reads the current file from its resume offset to its end (or a stopping M code).
bool read_stream() {
  if (!open_reader_file(current_import_file, IMPORT_GERBER)) return false;
  if (!gerber_state.message_name.empty()) show_progress("Reading Gerber file '%s'", gerber_state.message_name.c_str());
  // Offset 0 marks a file read from its beginning. A parent that resumes after an include keeps
  // the modes and the position the included file left behind.
  if (current_import_file.offset == 0) {
    reset_gerber_state();
  } else if (!data_seek(current_import_file.offset)) {
    file_read_error(current_import_file.path.c_str());
    return false;
  }
  for (;;) {
    if (!parse_gerber_block()) break;
    const bool go_on = execute_gerber_block();
    // Must follow the execution, whose messages quote the text of the block.
    block_scanner.end_block();
    if (!go_on) break;
  }
  flush_current_dcode();
  return true;
}

bool read_files() {
  for (;;) {
    check_user_cancel();
    // An error that was shown but not thrown is found in last_error_number, so a true result from
    // read_stream is not enough.
    if (!read_stream() || last_error_number != 0) return false;
    if (gerber_state.include_stack.empty()) {
      end_program();
      return last_error_number == 0;
    }
    if (current_import_file.converter) {
      show_error_number(173);
      return false;
    }
    IMPORT_FILE next = gerber_state.include_stack.back();
    gerber_state.include_stack.pop_back();
    // Going back to a parent closes just the included file. The full settling would clear the
    // include stack, the step and repeat levels and the macros, which the parent still needs.
    if (!finish_gerber_read(current_import_file, next.offset == 0)) return false;
    current_import_file = next;
  }
}

// ---- The aperture journal ----------------------------------------------------------------------------

void begin_journal() { journal.emplace(); }

// Does nothing without a journal, and drops it once it is restored, so a second call cannot undo
// anything twice.
void restore_journal() {
  if (!journal) return;
  journal->restore();
  journal.reset();
}

void warn_unread_parameters() {
  if (gerber_state.unread.empty()) return;
  std::string names;
  for (const std::string& n : gerber_state.unread) names += (names.empty() ? "" : ", ") + n;
  last_message_code = 10000;
  confirm_warning(WARN_INFO, true,
                  "Parameters not interpreted in '%s': %s\nThe layer may differ from the image the file describes",
                  file_name_part(current_import_file.path.c_str()), names.c_str());
}

}  // namespace

// ---- Entry -----------------------------------------------------------------------------------------

bool ReadGerberFile(bool (*end_of_program_callback)(), double offset_x, double offset_y) {
  MESSAGE_SCOPE scope;
  const QuarterTurnXform saved_transform = input_transform;
  gerber_state.callback = end_of_program_callback;
  gerber_state.offset_x = offset_x;
  gerber_state.offset_y = offset_y;
  gerber_state.unread.clear();
  gerber_state.include_stack.clear();
  gerber_state.region_state = 0;
  gerber_state.parsed_g = -1;
  gerber_state.reading = true;
  gerber_state.repeated_letter_accepted = false;
  block_scanner.reset(200);
  begin_journal();

  // A failed file leaves nothing: its staged elements go first, so that settling the redefined
  // apertures finds their extra records unused and discards them.
  auto failed = [&] {
    discard_pending_elements();
    // Cleared before finish_gerber_read, whose end_program would otherwise queue a closing edge
    // for the abandoned contour.
    gerber_state.region_state = 0;
    drop_staging();
    current_element = {};
    try {
      finish_gerber_read(current_import_file, true);
    } catch (...) {}
    drop_staging();
    current_element = {};
    restore_journal();
    input_transform = saved_transform;
    gerber_state.reading = false;
    // Callers can tell a failure from last_error_number too, so it must not stay 0.
    if (last_error_number == 0) last_error_number = -1;
  };

  bool ok = false;
  try {
    ok = read_files();
    if (ok) {
      drop_current_bucket_if_empty();
      current_element = {};
      if (last_error_number != 0) ok = false;
    }
  } catch (const OPERATION_ABORT& a) {
    show_error_number(a.code);
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  } catch (...) {
    // Unknown exceptions are not reported here, but the cleanup is done before they travel on.
    failed();
    throw;
  }
  if (!ok) {
    failed();
    return false;
  }
  warn_unread_parameters();
  bool settled = false;
  try {
    // The full settling can itself fail, so the journal is kept until it has succeeded.
    settled = finish_gerber_read(current_import_file, true);
  } catch (const OPERATION_ABORT& a) {
    show_error_number(a.code);
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  }
  if (!settled) {
    failed();
    return false;
  }
  current_element = {};
  // Dropped without a restore: from here on the changes to the D-code table stay.
  journal.reset();
  input_transform = saved_transform;
  gerber_state.reading = false;
  return true;
}

// ---- Format ----------------------------------------------------------------------------------------

void compute_input_scale(QuarterTurnXform& t, const COORD_FORMAT& f) {
  const bool file_metric = (f.flags & CF_METRIC) != 0;
  // File numbers count 0.00001 mm or 0.000001 inch. The first is 0.3937 of the second and the
  // second 2.54 of the first, hence the factor when file and job differ in unit.
  const double u = file_metric == job_metric ? 1.0 : file_metric ? 0.3937007874015748 : 2.54;
  const int base = file_metric ? 5 : 6;
  // With leading zeros omitted the last digit has the weight of the format's decimals: 12345 in
  // metric 3.4 is 1.2345 mm, or 123450 base steps, so unit is 10. In the other case the reader has
  // already padded the number and no power of ten is needed.
  t.unit = (f.flags & CF_LEADING_ZEROS_OMITTED) ? u * std::pow(10.0, base - f.dec_digits) : u;
  t.factor = (file_metric ? 100000.0 : 1000000.0) * u;
  t.recompute_scale();
}

void SetCoordinateFormat(const COORD_FORMAT& format) { apply_format(format); }

void set_nc_coordinate_format(COORD_FORMAT format, bool metric) {
  if (metric) format.flags |= CF_METRIC;
  else format.flags &= ~CF_METRIC;
  apply_format(format);
}

const COORD_FORMAT& current_coord_format() { return gerber_state.format; }

int data_file_coding(const std::string& path, int asked) {
  // A coding other than ASCII was chosen on purpose and stands. ASCII is replaced just when the
  // file is recognised as one of the listed kinds and its bytes show EBCDIC or EIA.
  if (asked != CODING_ASCII) return asked;
  IMPORT_GUESSFILE guess;
  guess.path = path;
  if (!GuessFileType(&guess, 0, nullptr, 0)) return asked;
  switch (guess.result.kind) {
    case GUESS_GERBER_X:
    case GUESS_GERBER_D:
    case GUESS_GERBER_MDA:
    case GUESS_EXCELLON:
    case GUESS_WESSEL:
    case GUESS_SIEB_MEYER:
    case GUESS_NC_NEEDS_TOOLS:
      return guess.result.coding == CODING_EBCDIC || guess.result.coding == CODING_EIA ? guess.result.coding : asked;
    default: return asked;
  }
}

bool open_reader_file(IMPORT_FILE& file, int kind) {
  int coding = 0;
  bool newline_ends_block = false;
  if (file.display_name.empty() && file.converter == 0) {
    gerber_state.message_name = file.path;
    // An environment's data files and a file of a chosen kind come with the settings' coding, not
    // with the one their bytes show.
    coding = data_file_coding(file.path, import_options.character_coding);
    if (kind == IMPORT_GERBER) {
      switch (import_options.end_of_block) {
        case END_OF_BLOCK_NEWLINE: newline_ends_block = true; break;
        case END_OF_BLOCK_AUTO: {
          IMPORT_GUESSFILE guess;
          guess.path = file.path;
          if (GuessFileType(&guess, 0, nullptr, 0)) {
            const int32_t k = guess.result.kind;
            // A line end closes a block only in a file recognised as Gerber whose blocks do not
            // end in asterisks; if the guess fails, the asterisk rule remains.
            newline_ends_block = (k == GUESS_GERBER_X || k == GUESS_GERBER_D || k == GUESS_GERBER_MDA) &&
                                 !guess.result.asterisk_ends_block;
          }
          break;
        }
        default: break;
      }
    }
  } else {
    gerber_state.message_name.clear();
  }
  file.first_polarity = 255;
  file.negative_image = 255;
  if (!open_data_file(file.path.c_str(), "rb", coding, newline_ends_block)) {
    file_read_error(file.path.c_str());
    return false;
  }
  // A converter's output is a private temporary file: the messages name the user's file, without
  // the converted file's lines.
  if (!file.display_name.empty()) name_data_file(file.display_name, false);
  return true;
}

const char* marker_payload(const char* line) {
  static const char marker[] = ":---QTR:";
  if (!line) return nullptr;
  // A line shorter than the marker is not read past its end, because its terminating zero differs
  // from the marker and stops the loop.
  for (size_t k = 0; k < 8; ++k)
    if (std::toupper(static_cast<unsigned char>(line[k])) != marker[k]) return nullptr;
  return line + 8;
}

bool is_aperture_dcode(int32_t dcode) {
  const int32_t low = (import_options.flags & IMPF_LOW_DCODES_ALLOWED) ? 4 : 10;
  return dcode >= low && dcode <= 9999;
}

bool finish_gerber_read(IMPORT_FILE& record, bool full) {
  block_scanner.reset(200);
  discard_data_file();
  // The short form just closes the file and clears the scanner. The full form also drops what
  // belongs to the whole read, and its result is false when settling the redefined apertures
  // fails.
  if (!full) return true;
  reset_converter_markers();
  gerber_state.include_stack.clear();
  insert_sr_stack.clear();
  // A converted DPF file is Gerber too: its macros and pending net must not reach the next file.
  if (record.kind == IMPORT_GERBER || record.kind == IMPORT_CONVERTER_GERBER || record.kind == IMPORT_DPF) {
    end_program();
    free_macros();
  }
  return finish_equivalences() >= 0;
}

// ---- Services to the aperture-definition reader ----------------------------------------------------

void set_parsed_g(int g) { gerber_state.parsed_g = g; }

bool parsed_g_pending() { return gerber_state.parsed_g >= 0; }

void forget_last_flash() {
  gerber_state.last_flash_point = {};
  gerber_state.last_flash_dcode = 0;
}

void end_program() {
  // The contour must be closed before the flush below, so that its last edge is handed over with
  // the rest.
  if (gerber_state.region_state == 2) close_region_contour(true);
  gerber_state.region_state = 0;
  // A flash on the next level, polarity or image repeats nothing drawn before: it erases or draws
  // again what was there, so the repeated-flash filter starts afresh.
  forget_last_flash();
  flush_current_dcode();
  if (!insert_sr_stack.empty()) insert_sr_stack.levels.back().head = nullptr;
  gerber_state.d_command = 0;
  gerber_state.previous_d_command = 0;
}

void reset_reader_position() {
  gerber_state.end_point = import_start_point;
  gerber_state.file_x = gerber_state.file_y = 0;
  gerber_state.x = gerber_state.y = 0;
}

// Makes offset the new origin and the current point at once. The file position goes to zero to
// match, since file 0,0 now lies at offset.
void set_reader_offset(const lPOINT& offset) {
  gerber_state.file_x = gerber_state.file_y = 0;
  gerber_state.x = gerber_state.y = 0;
  forget_last_flash();
  gerber_state.end_point = offset;
  input_transform.dx = offset.x;
  input_transform.dy = offset.y;
}

lPOINT reader_position() { return gerber_state.end_point; }

bool include_file(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path target(name);
  // A relative name is looked up beside the including file, not in the working directory.
  if (target.is_relative()) target = fs::path(current_import_file.path).parent_path() / target;
  if (!target.has_extension()) target.replace_extension("plt");
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(target, ec);
  // Canonical paths are compared, so that a different spelling of the same file is still found to
  // be a cycle. The current file and the waiting parents are all checked, which catches A
  // including B including A.
  auto same = [&](const std::string& p) {
    std::error_code e2;
    return fs::weakly_canonical(p, e2) == canonical;
  };
  bool cycle = same(current_import_file.path);
  for (const IMPORT_FILE& f : gerber_state.include_stack) cycle = cycle || same(f.path);
  if (cycle || gerber_state.include_stack.size() >= MAX_INCLUDE_DEPTH) {
    const std::string why = cycle ? str_printf("File '%s' includes itself (IF)", target.string().c_str())
                                  : str_printf("Files are included more than %d deep (IF)", MAX_INCLUDE_DEPTH);
    show_error_number(42, why.c_str());
    return false;
  }
  // The position has to be taken before discard_data_file closes the file.
  const long position = data_tell();
  IMPORT_FILE parent = current_import_file;
  // At least 1, because an offset of 0 would make read_stream start the parent afresh and reset
  // the state.
  parent.offset = static_cast<int32_t>(std::clamp<long>(position, 1, INT32_MAX));
  gerber_state.include_stack.push_back(parent);
  discard_data_file();
  // Just the path and offset change; the other fields of the record, such as converter and display
  // name, carry over from the including file.
  current_import_file.path = target.string();
  current_import_file.offset = 0;
  if (!current_import_file.converter) show_info("Reading included file '%s' (IF)", current_import_file.path.c_str());
  return open_reader_file(current_import_file, IMPORT_GERBER);
}

const std::string& reader_message_name() { return gerber_state.message_name; }

// Keeps the names in the order they first appear and without repeats, for the one warning at the
// end of a successful read.
void note_unread_parameter(const std::string& name) {
  if (std::find(gerber_state.unread.begin(), gerber_state.unread.end(), name) == gerber_state.unread.end())
    gerber_state.unread.push_back(name);
}

// Outside a read there is no journal and the change is not recorded.
void note_aperture_change(int32_t dcode) {
  if (journal) journal->note_change(dcode);
}
