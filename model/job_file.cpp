/*
 * Reads and writes the binary job format: a text header holding the version, closed by a NUL, then
 * a run of tagged records. open_job_file sets up one shared stream state, and the job_read and
 * job_write primitives move through it, so one file is open at a time. A save first has its
 * version settled by check_job_version, then goes through a buffer that close_job_file flushes and
 * commits. A load or import passes tags to read_record, which fills the model's tables, with
 * job_read_state holding what later records and elements look up. Read errors leave by exception.
 * Coordinates pass through one scale factor, which must be set before the first record that
 * depends on it.
 */
#include "model/job_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/transform.h"
#include "model/custom_apertures.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_elements.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/text_block.h"
#include "model/transcode.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"

JOB_FILE_STATE job_file;
JOB_DISPLAY_STATE job_display;

// An out-of-range layer, or a colour number outside the palette, gets palette entry 0, so a bad
// index never reaches the colour array.
uint32_t layer_color(int layer) {
  if (layer < 0 || layer > MAX_LAYER) return job_display.colours[0];
  const int index = layer_attrs[layer].colour;
  return index >= 0 && index < static_cast<int>(DISPLAY_COLOUR_COUNT) ? job_display.colours[index]
                                                                      : job_display.colours[0];
}
int8_t plotter_resolution_code = 0;
// Read from a job and written back with it. The first word is a length, which a load of an
// old-format file scales; the second is kept as read.
int32_t job_carried_words[2] = {0, 0};
// The leading JOB_OPTION_WORD_BYTES hold the option words that job_file_option_word returns. The
// rest is only carried from load to save.
uint8_t job_carried_block[CARRIED_BLOCK_BYTES] = {};
JOB_IMPORT_RECORD last_job_import;
JOB_READ_STATE job_read_state;
// Change this through set_job_scale only: the point transform has to agree with it.
double job_scale_factor = 1.0;

namespace {

// Size at which job_write empties its buffer. A single large write may take the buffer past it for
// a moment.
constexpr size_t WRITE_BUFFER_BYTES = 1 << 16;

// ---- Process state -----------------------------------------------------------------------------

bool job_values_are_default() {
  // An open stream counts as a changed value too, so a job left half read or half written also
  // fails this test.
  if (job_file.in || job_file.out || job_scale_factor != 1.0) return false;
  if (!(job_display == JOB_DISPLAY_STATE())) return false;
  if (plotter_resolution_code != 0 || job_carried_words[0] != 0 || job_carried_words[1] != 0) return false;
  for (uint8_t b : job_carried_block)
    if (b) return false;
  return last_job_import.first_layer == 0 && last_job_import.title.empty();
}

void reset_job_values() {
  // Streams go first, while the state still describes them. An unfinished output is discarded, not
  // committed.
  discard_job_file();
  job_file.version = JOB_FILE_VERSION;
  job_file.save_options = job_file.read_options = 0;
  job_file.content_flags = 0;
  job_file.found_bucket = nullptr;
  // Goes through the setter so that the point transform returns to identity together with the
  // factor.
  set_job_scale(1.0);
  job_display = JOB_DISPLAY_STATE();
  plotter_resolution_code = 0;
  job_carried_words[0] = job_carried_words[1] = 0;
  std::memset(job_carried_block, 0, sizeof job_carried_block);
  last_job_import = {};
  reset_job_read_state();
}

// The initialiser makes the call, which ties the check and the reset to the process state before
// main starts. The constant itself is not used for anything else.
const bool values_registered = register_process_state("job file values", job_values_are_default, reset_job_values);

// A new job forgets the last imported job and the values only job files carry, and takes the default
// frame. The job-file option words are the settings' (the settings file fills them at start-up, before
// the first empty job): they stay until a job file brings its own.
void clear_job_values() {
  last_job_import = {};
  plotter_resolution_code = 0;
  job_carried_words[0] = job_carried_words[1] = 0;
  // Clearing starts behind the option words, so the words the settings file supplied stay in
  // place.
  std::memset(job_carried_block + JOB_OPTION_WORD_BYTES, 0, sizeof job_carried_block - JOB_OPTION_WORD_BYTES);
  // The whole display state is replaced before the frame is set. In the other order the assignment
  // would wipe the default frame again.
  job_display = JOB_DISPLAY_STATE();
  job_display.frame = default_job_frame();
}
// The comma expression runs the registration during static initialisation and then yields true.
const bool cleared_with_job = (register_clear_callback(clear_job_values), true);

// ---- Writing -----------------------------------------------------------------------------------

void flush_write_buffer() {
  // Clearing the buffer moves the point that end_sized_record computes as written minus buffer
  // size, so bytes must be handed to the writer in the same step.
  if (!job_file.out || job_file.buffer.empty()) return;
  job_file.out->write(job_file.buffer.data(), job_file.buffer.size());
  job_file.buffer.clear();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scaling

void job_scale_point(dPOINT* p) {
  p->x *= job_scale_factor;
  p->y *= job_scale_factor;
}

// Sets the factor for single lengths (job_scaled) and the transform for points in one step. With
// 100, a length of 12 becomes 1200 and a point (12, 5) becomes (1200, 500). A factor of exactly
// 1.0 installs the identity, which leaves coordinates untouched.
void set_job_scale(double factor) {
  job_scale_factor = factor;
  set_point_transform(factor == 1.0 ? xform::identity : job_scale_point);
}

// At 1.0 the value is returned without a trip through double. Otherwise the product is rounded: 10
// at 2.54 is 25.4 and gives 25.
int32_t job_scaled(int32_t value) {
  if (job_scale_factor == 1.0) return value;
  return round_i32(value * job_scale_factor);
}

// Only the lowest bit of the argument counts, so the read stays within the first four bytes: 0
// takes bytes 0 and 1, 1 takes bytes 2 and 3.
uint16_t job_file_option_word(int which) { return le::get_u16(job_carried_block + 2 * (which & 1)); }

// The frame is four consecutive 4-byte words in the order xmin, ymin, xmax, ymax, the order the
// default-frame record uses as well.
lRECT default_job_frame() {
  return {settings_block.word(SB_DEFAULT_FRAME), settings_block.word(SB_DEFAULT_FRAME + 4),
          settings_block.word(SB_DEFAULT_FRAME + 8), settings_block.word(SB_DEFAULT_FRAME + 12)};
}

// ---------------------------------------------------------------------------------------------
// Framing

int read_job_header() {
  // Collects bytes up to the NUL, the end of the file or JOB_HEADER_MAX, whichever comes first,
  // and returns the version number or -1. The extra byte of the array is for the terminator.
  char text[JOB_HEADER_MAX + 1];
  int n = 0;
  while (n < JOB_HEADER_MAX) {
    int c = job_read_byte();
    // One test covers both ends: 0 is the header's NUL and -1 is the end of the data.
    if (c <= 0) break;
    text[n++] = static_cast<char>(c);
  }
  text[n] = 0;
  // Matched as the header format matches: the fixed words and the version number (the line end, as
  // white space of the format, matches whatever follows).
  int version = -1;
  if (std::sscanf(text, "Morvast Technology K4170 JOB V%d", &version) != 1) return -1;
  return version;
}

// When reading, version is the newest one accepted. When writing, a positive version is used as
// given, while zero or a negative one asks for a check of the job first: -12 requests 12, and a
// job whose highest need is routing paths is then written as version 9. Whatever was open before
// is discarded, even if the new file cannot be opened.
bool open_job_file(bool reading, const std::string& path, int version) {
  discard_job_file();
  job_file.content_flags = 0;
  if (reading) {
    FILE* f = open_file_checked(path.c_str(), "rb");
    if (!f) return false;
    std::setvbuf(f, nullptr, _IOFBF, JOB_STREAM_BUFFER);
    struct stat st;
    job_file.in = f;
    job_file.position = 0;
    // If the size cannot be found it counts as 0. The header read then meets the limit at once and
    // the file is refused with error 61.
    job_file.file_size = fstat(fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    job_file.limit = job_file.file_size;
    int v = read_job_header();
    // A negative version means the header did not match; a version above the caller's means a
    // newer format. Both close the stream, so a failed open leaves no input behind.
    if (v < 0 || v > version) {
      if (v < 0) show_error_number(61, path.c_str());
      else show_error_number(88, v, version);
      std::fclose(f);
      job_file.in = nullptr;
      job_file.version = static_cast<int8_t>(version);
      return false;
    }
    job_file.version = static_cast<int8_t>(v);
    return true;
  }
  if (version <= 0) {
    version = check_job_version(-version);
    // The check gives -1 when the user declined a question, and 0 when 0 was requested and the
    // data needs nothing higher. Neither creates a file.
    if (version <= 0) {
      if (progress_text_shown) show_aborted();
      job_file.version = static_cast<int8_t>(version);
      return false;
    }
  }
  // The writer is held locally until its open succeeds, so a non-null job_file.out stands for an
  // open output.
  auto out = std::make_unique<REPLACING_FILE>();
  if (!out->open(path)) {
    file_write_error(path.c_str());
    return false;
  }
  job_file.out = std::move(out);
  job_file.buffer.clear();
  job_file.buffer.reserve(WRITE_BUFFER_BYTES);
  // Counting starts before the header, which makes this count equal to the offset in the file.
  // end_sized_record relies on that.
  job_file.written = 0;
  job_file.version = static_cast<int8_t>(version);
  std::string header = str_printf(JOB_HEADER_FORMAT, version);
  job_write(header.data(), static_cast<uint32_t>(header.size()));
  // This NUL stops read_job_header. The next byte is the first record's tag.
  job_write_byte(0);
  return true;
}

// Closes whichever side is open and reports a failure itself. With nothing open it succeeds. The
// path serves only for the message and may be null.
bool close_job_file(const char* path) {
  const char* name = path ? path : "job file";
  if (job_file.in) {
    bool ok = std::fclose(job_file.in) == 0;
    job_file.in = nullptr;
    if (!ok) file_write_error(name);
    return ok;
  }
  if (!job_file.out) return true;
  // The tail still in the buffer must reach the writer before the commit, or the file would end
  // short.
  flush_write_buffer();
  bool ok = job_file.out->commit();
  job_file.out.reset();
  job_file.buffer.clear();
  if (!ok) file_write_error(name);
  return ok;
}

// Drops the file without any message: buffered output is thrown away and the writer is told to
// discard before it is released. May be called with nothing open.
void discard_job_file() {
  if (job_file.in) std::fclose(job_file.in);
  job_file.in = nullptr;
  if (job_file.out) job_file.out->discard();
  job_file.out.reset();
  job_file.buffer.clear();
}

// Returns 0 for a job, 1 when the file cannot be opened and 2 when its header gives no version of
// at least 1. read_job_header works on the shared state, so that state is lent to the probed file
// and put back afterwards; a read in progress goes on undisturbed.
int probe_job_file(const std::string& path) {
  // By content only: a job saved under another extension is still a job.
  FILE* f = open_file_checked(path.c_str(), "rb");
  if (!f) return 1;
  FILE* saved = job_file.in;
  uint64_t pos = job_file.position, size = job_file.file_size, limit = job_file.limit;
  job_file.in = f;
  job_file.position = 0;
  // No size is looked up. With the limits out of the way, the stream's own end of file stops the
  // header read.
  job_file.file_size = job_file.limit = UINT64_MAX;
  int v = read_job_header();
  job_file.in = saved;
  job_file.position = pos, job_file.file_size = size, job_file.limit = limit;
  if (std::fclose(f) != 0) file_write_error("job file");
  return v < 1 ? 2 : 0;
}

// ---------------------------------------------------------------------------------------------
// The version check

namespace {

// Notes which kinds of content occur and one layer for each, which the questions of
// check_job_version name to the user.
struct CONTENT_SCAN {
  uint32_t flags = 0;
  int layer_of[4] = {0, 0, 0, 0};  // polygons, text blocks, paths, even levels

  // The first hit wins. Later finds of the same kind leave the layer alone, so the message names
  // the first place the scan met.
  void set(uint32_t flag, int index, int layer) {
    if (flags & flag) return;
    flags |= flag;
    layer_of[index] = layer;
  }
  // Descends into the block of each bucket that has one, under the outer layer's number. A polygon
  // inside a path therefore sets both flags for the same layer.
  void scan_list(const BUCKET_HEAD* head, int layer) {
    for (const EL_BUCKET* b = head->first; b; b = b->next) {
      if (b->type == EL_POLYGON) set(CONTENT_POLYGONS, 0, layer);
      else if (b->type == EL_PATH) set(CONTENT_PATHS, 2, layer);
      else if (b->type == EL_GROUP) set(CONTENT_TEXT_BLOCKS, 1, layer);
      if (b->block) scan_list(b->block, layer);
    }
  }
};

// The callback answers false at a contour primitive, and the negation turns a walk stopped that
// way into true. Shapes that are not custom, or whose block is not valid, count as having none.
bool custom_has_polygon_primitive(const APERTURE_SHAPE& s) {
  if (s.real_type() != SHAPE_CUSTOM || !custom_block_valid(s.data)) return false;
  return !for_each_primitive(
      s.data, [](const uint8_t* r, const std::vector<uint8_t>&, void*) { return r[1] != PRIM_CONTOURS; }, nullptr);
}

bool ask_version(int needed, const std::string& subject, const char* consequence, const char* hint) {
  // Version 12 is the highest that any check asks for, so "or higher" is left out there.
  std::string text = str_printf(
      "%s!\nYou need to use jobfile version %d%s\n(File/Save Options/Preferences).\nIf you choose to continue %s",
      subject.c_str(), needed, needed < 12 ? " or higher" : "", consequence);
  if (hint) text += std::string(".\n") + hint;
  // The text goes in as an argument, not as the format, so a percent sign inside a type name or
  // subject is shown as it is.
  return ask_continue("%s", text.c_str());
}

}  // namespace

// Returns the version to write, or -1 when the user declines a loss. Facts are gathered first,
// then compared from the newest need to the oldest. Requested 8, with routing paths (9) and text
// blocks (8): the paths are asked about, and after a yes the text blocks settle it at 8. On the
// way it stores the content flags in job_file and purges the property names.
int check_job_version(int requested) {
  CONTENT_SCAN scan;
  bool high_layers = false;
  int high_type_layer = 0;
  for (int l = 1; l <= MAX_LAYER; ++l) {
    // Layers that no save would write cannot force a version or a question.
    if (!layer_needs_saving(l)) continue;
    if (l > 99) high_layers = true;
    // Layer types above 134 exist in records only from version 11 on; below that the writers put 0
    // in their place. The first such layer is kept for the message.
    if (!high_type_layer && layer_attrs[l].cfg.type >= 135 && layer_attrs[l].cfg.type != LAYER_TYPE_NONE)
      high_type_layer = l;
  }
  for (int db = 0; db < 2; ++db)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) {
        // The lowest bit of the ordinal alone decides: an even one needs version 10.
        if ((s->ordinal & 1) == 0) scan.set(CONTENT_EVEN_LEVELS, 3, l);
        scan.scan_list(s, l);
      }
  job_file.content_flags = scan.flags;
  int rout_tool = 0;
  // Counts down, so the tool named to the user is the highest numbered one of such a type. Tool 0
  // is not looked at.
  for (int t = 255; t >= 1 && !rout_tool; --t)
    if (nc_tool_table.type[t] >= 5 && nc_tool_table.type[t] != TOOL_UNDEFINED) rout_tool = t;
  bool custom_polygons = false;
  DCODE_ITER it;
  while (!custom_polygons && it.next()) custom_polygons = custom_has_polygon_primitive(it.record->shape);
  // Must come before name_table.count() below, so that only names the purge leaves can ask for
  // version 8.
  purge_property_names();

  // In the Batch and Background modes every question would take its Yes and silently drop data:
  // there the version is raised to what the data needs.
  const bool quiet = messages_mode <= MESSAGES_BATCH;
  struct CHECK {
    bool holds;
    int needed;
    std::string subject;
    const char* consequence;
    const char* hint;
  };
  const bool text_blocks = scan.flags & CONTENT_TEXT_BLOCKS;
  // Rows run from the highest version needed to the lowest, and a new row has to keep that order:
  // the loop returns at the first need that is met, so a lower row placed earlier would hide a
  // higher one. Each row's text is built whether it holds or not, with index 0 where no tool or
  // layer was found.
  const CHECK checks[] = {
      {rout_tool != 0, 12, str_printf("Tool %d is of type '%s'", rout_tool, nc_tool_table.type_name(rout_tool)),
       "it will be saved as 'Plated'", nullptr},
      {high_type_layer != 0, 11,
       str_printf("Layer %d is of type %s", high_type_layer,
                  LayerTypeName(layer_attrs[high_type_layer].cfg.type).c_str()),
       "it will be saved as SIG", nullptr},
      {(scan.flags & CONTENT_EVEN_LEVELS) != 0, 10,
       str_printf("Layer %d contains grouped scratch elements", scan.layer_of[3]), "they will be output as paint",
       "To separate them use 'Edit/Paint And Scratch/Separate All'"},
      {(scan.flags & CONTENT_PATHS) != 0, 9, str_printf("Layer %d contains Routing Paths", scan.layer_of[2]),
       "Routing Paths will be ignored", "To ungroup Routing Paths use 'Tools/Routing/Ungroup To Traces'"},
      {text_blocks || name_table.count() > 0, 8,
       text_blocks ? "Data contains Text Blocks" : "Data contains custom properties",
       text_blocks ? "Text Blocks will be output as strokes (ungrouped)" : "they will be ignored", nullptr},
      {custom_polygons, 7, "Data contains custom apertures (M type D Codes) with polygon primitives",
       "those shapes will be output as 'F'", nullptr},
      {high_layers, 6, "There are more than 99 layers", "layers higher than 99 will not be saved",
       "Layers need to be saved if they are loaded or\nnot in default configuration"},
      {(scan.flags & CONTENT_POLYGONS) != 0, 5, str_printf("Layer %d contains polygons", scan.layer_of[0]),
       "polygons will not be saved", nullptr},
  };
  for (const CHECK& c : checks) {
    if (!c.holds) continue;
    // The version returned is the one the data needs, not the one requested: a request for 12 with
    // polygons as the highest need gives 5. In the quiet modes the first row that holds decides,
    // which is the highest need.
    if (requested >= c.needed || quiet) return c.needed;
    if (!ask_version(c.needed, c.subject, c.consequence, c.hint)) return -1;
  }
  // Plain data takes version 4 at most. A request for 2 stays 2, a request for 12 becomes 4.
  return requested < 4 ? requested : 4;
}

// ---------------------------------------------------------------------------------------------
// Reading

void job_corrupt(int number) {
  // A bucket just started and still empty must not stay in the database once the exception leaves
  // the read. Callers count on this function not returning.
  drop_current_bucket_if_empty();
  // Every error a read reports this way takes the file's name or no argument at all.
  show_error_number(number, job_file.name.c_str());
  throw QTR_EXCEPTION();
}

// Ends a read without a message of its own, for callers that have already told or asked the user.
void job_read_abandon() {
  drop_current_bucket_if_empty();
  throw QTR_EXCEPTION();
}

namespace {
// Past the end of the file the file is truncated; past the end of a record within the file the
// record claims less than its fields need.
[[noreturn]] void overrun(uint64_t end) { job_corrupt(end > job_file.file_size ? 100 : 95); }
}  // namespace

// Gives 0, not a wrapped number, when the position is already at or past the limit. Counts from
// the file are compared with this before memory is sized by them.
uint64_t job_bytes_left() { return job_file.limit > job_file.position ? job_file.limit - job_file.position : 0; }

void job_read(void* buffer, uint32_t n) {
  // The sum is 64-bit, so a large n cannot wrap past the limit. With position 98, limit 100 and n
  // 4 the end is 102: error 100 if the file is 100 bytes long, error 95 if it is 500 and only the
  // record ends there.
  const uint64_t end = job_file.position + n;
  if (end > job_file.limit) overrun(end);
  // The unlocked call takes no stream lock, so one thread at a time may use the input. The
  // position moves only after a full read.
  if (n && fread_unlocked(buffer, 1, n, job_file.in) != n) job_corrupt(100);
  job_file.position = end;
}

uint32_t job_read_u32() {
  // Read as bytes and put together by the codec, so the value does not depend on the machine's
  // byte order.
  uint8_t b[4];
  job_read(b, 4);
  return le::get_u32(b);
}

int32_t job_read_i32() { return static_cast<int32_t>(job_read_u32()); }

uint32_t job_read_u16() {
  uint8_t b[2];
  job_read(b, 2);
  return le::get_u16(b);
}

uint8_t job_read_u8() {
  uint8_t b;
  job_read(&b, 1);
  return b;
}

double job_read_f64() {
  uint8_t b[8];
  job_read(b, 8);
  return le::get_f64(b);
}

// Unlike job_read it answers -1 at the limit and does not throw, which lets a header be read from
// a file that may be no job at all.
int job_read_byte() {
  if (job_file.position >= job_file.limit) return -1;
  int c = getc_unlocked(job_file.in);
  if (c != EOF) ++job_file.position;
  return c == EOF ? -1 : c;
}

bool job_skip(uint64_t n) {
  const uint64_t end = job_file.position + n;
  // The file size is tested as well, because seeking past the end of a file succeeds and the fault
  // would only show at a later read. On failure the position is unchanged, so callers can still
  // work out where the skip would have ended.
  if (end > job_file.limit || end > job_file.file_size) return false;
  if (n && fseeko(job_file.in, static_cast<off_t>(end), SEEK_SET) != 0) return false;
  job_file.position = end;
  return true;
}

void job_read_string(std::string& out) {
  // The stored length includes the terminating NUL, so "AB" has length 3 and 0 is never valid. The
  // length is compared with the bytes left before the string is sized by it.
  uint32_t n = job_read_u32();
  if (n < 1 || n > job_bytes_left()) {
    // Reported as a truncated file only when the string passes the end of the file and no narrower
    // record limit is in force; otherwise the record is at fault.
    if (n >= 1 && job_file.position + n > job_file.file_size && job_file.limit >= job_file.file_size) job_corrupt(100);
    job_corrupt(95);
  }
  out.resize(n);
  job_read(out.data(), n);
  // c_str() supplies a NUL of its own, so a string stored without one keeps all n bytes.
  out.resize(std::strlen(out.c_str()));  // up to the first NUL
}

lPOINT job_read_point() {
  lPOINT p;
  p.x = job_read_i32();
  p.y = job_read_i32();
  return p;
}

lRECT job_read_rect() {
  lRECT r;
  r.xmin = job_read_i32();
  r.ymin = job_read_i32();
  r.xmax = job_read_i32();
  r.ymax = job_read_i32();
  return r;
}

// Returns false when the user's settings are to be kept. The bytes are then skipped and the
// destination is untouched, so callers must test the result before using the buffer.
bool job_read_setting(void* destination, uint32_t n) {
  if (job_file.read_options & READ_KEEP_SETTINGS) {
    if (!job_skip(n)) overrun(job_file.position + n);
    return false;
  }
  job_read(destination, n);
  return true;
}

// Narrows the limit to this record, so that a field read beyond it fails and does not run into the
// next record.
void job_enter_record(uint32_t length) {
  const uint64_t end = job_file.position + length;
  if (end > job_file.file_size) job_corrupt(100);
  job_file.limit = end;
}

void job_leave_record() {
  // Fields the reader did not take are skipped here, so a record may be longer than this code
  // knows. Only a limit short of the file's end is treated as an entered record.
  if (job_file.limit < job_file.file_size && job_file.position < job_file.limit) {
    if (!job_skip(job_file.limit - job_file.position)) job_corrupt(100);
  }
  // The next tag lies outside the record just left, so the limit opens to the whole file again.
  job_file.limit = job_file.file_size;
}

// ---------------------------------------------------------------------------------------------
// Writing

void job_write(const void* data, uint32_t n) {
  // With no output open the call does nothing, and the count stays as it is.
  if (!job_file.out) return;
  const auto* p = static_cast<const uint8_t*>(data);
  job_file.buffer.insert(job_file.buffer.end(), p, p + n);
  // Counts buffered and flushed bytes alike, so this count minus the buffer's size is the file
  // offset of the buffer's first byte.
  job_file.written += n;
  if (job_file.buffer.size() >= WRITE_BUFFER_BYTES) flush_write_buffer();
}

// Has the same parameters as job_write but only adds up sizes, so a writing routine can be run
// with it to learn a length beforehand.
void job_count_bytes(const void*, uint32_t n) { job_file.byte_counter += n; }

uint32_t job_count_total() {
  uint32_t n = job_file.byte_counter;
  // Reading the total resets it, so the next count starts at zero.
  job_file.byte_counter = 0;
  return n;
}

void job_write_byte(uint8_t v) { job_write(&v, 1); }

void job_write_u16(uint32_t v) {
  uint8_t b[2];
  // Only the low 16 bits are kept: 70000 would be written as 4464.
  le::put_u16(b, static_cast<uint16_t>(v));
  job_write(b, 2);
}

void job_write_u32(uint32_t v) {
  uint8_t b[4];
  le::put_u32(b, v);
  job_write(b, 4);
}

void job_write_i32(int32_t v) { job_write_u32(static_cast<uint32_t>(v)); }

void job_write_f64(double v) {
  uint8_t b[8];
  le::put_f64(b, v);
  job_write(b, 8);
}

void job_write_string(const std::string& s) {
  // The NUL is counted and written, as job_read_string expects: "AB" takes 4 + 3 = 7 bytes.
  job_write_u32(static_cast<uint32_t>(s.size() + 1));
  job_write(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

void job_write_point(int32_t x, int32_t y) {
  // Callers pass the job's own coordinates. They are transformed here, once, so a caller must not
  // scale them beforehand.
  if (job_scale_factor != 1.0) {
    lPOINT p{x, y};
    p.transform();
    x = p.x, y = p.y;
  }
  uint8_t b[8];
  le::put_u32(b, static_cast<uint32_t>(x));
  le::put_u32(b + 4, static_cast<uint32_t>(y));
  job_write(b, 8);
}

void job_write_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  job_write_point(x1, y1);
  job_write_point(x2, y2);
}

void write_record_header(uint8_t tag, uint32_t length) {
  job_write_byte(tag);
  // The length word exists from version 2 on, and three tags go without it in every version. The
  // aperture table ends with a zero D code instead.
  if (job_file.version >= 2 && tag != TAG_APERTURES && tag != TAG_END && tag != TAG_END_WITH_NETS)
    job_write_u32(length);
}

void write_record(uint8_t tag, const void* data, uint32_t n) {
  write_record_header(tag, n);
  job_write(data, n);
}

void write_record_if_set(uint8_t tag, const void* data, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  // A payload of nothing but zeros is left out. The load then meets no such record and keeps the
  // value it already has.
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) {
      write_record(tag, data, n);
      return;
    }
}

void write_u32_record_if_set(uint8_t tag, uint32_t value) {
  if (!value) return;
  uint8_t b[4];
  le::put_u32(b, value);
  write_record(tag, b, 4);
}

// Four bytes of length, the characters and the NUL: "AB" gives 7.
uint32_t string_record_size(const std::string& s) { return static_cast<uint32_t>(s.size() + 5); }

// For records whose length is known only after the payload is written. Puts out a zero length word
// and returns its offset, which must be passed to end_sized_record. The word is written whatever
// the version.
uint64_t begin_sized_record(uint8_t tag) {
  job_write_byte(tag);
  uint64_t at = job_file.written;
  job_write_u32(0);
  return at;
}

void end_sized_record(uint64_t position) {
  if (!job_file.out) return;
  // The length word itself does not count. With the word at 1001 and 1041 bytes written, the
  // length is 1041 - 1001 - 4 = 36.
  const uint64_t length = job_file.written - position - 4;
  uint8_t b[4];
  le::put_u32(b, static_cast<uint32_t>(length));
  // The placeholder went out in a single job_write, and a flush empties the whole buffer, so its
  // four bytes lie either all in the buffer or all in the file, never split between them.
  const uint64_t buffered_from = job_file.written - job_file.buffer.size();
  if (position >= buffered_from) {
    std::memcpy(job_file.buffer.data() + (position - buffered_from), b, 4);
    return;
  }
  // The buffer belongs at the end of the file, so it has to be written before the stream is moved
  // back to the placeholder.
  flush_write_buffer();
  FILE* f = job_file.out->stream();
  if (fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) {
    job_file.out->discard();  // the commit then fails and reports
    return;
  }
  job_file.out->write(b, 4);
  // Back to the end, because later flushes append at the stream's position.
  fseeko(f, 0, SEEK_END);
}

// ---------------------------------------------------------------------------------------------
// Records: writing

bool layer_needs_saving(int layer) {
  // Used by both the version check and the layer writer, so the layers asked about are the ones
  // written. A layer counts when its attributes differ from the default or when either database
  // has sublayers for it.
  if (layer < 0 || layer > MAX_LAYER) return false;
  // Entry 0 is no layer: it carries the job's name.
  if (layer == 0) return !layer_attrs[0].name.empty();
  if (!layer_attrs[layer].is_default(layer)) return true;
  for (const auto& db : element_dbs)
    if (db.layers[layer].has_sublayers()) return true;
  return false;
}

namespace {

void write_old_layer_table() {
  // Fixed table of the versions below 6, one entry for each of the first OLD_LAYER_COUNT layers.
  // It starts zeroed, and names are cut at 30 bytes, so the byte behind the name stays 0.
  std::vector<uint8_t> table(OLD_LAYER_COUNT * LAYER_ENTRY_BYTES, 0);
  for (uint32_t l = 0; l < OLD_LAYER_COUNT; ++l) {
    uint8_t* e = table.data() + l * LAYER_ENTRY_BYTES;
    const LAYER_ATTR& a = layer_attrs[l];
    std::memcpy(e, a.name.data(), std::min<size_t>(a.name.size(), 30));
    e[31] = static_cast<uint8_t>(a.colour);
    e[32] = a.cfg.state;
    e[33] = a.cfg.bnum;
    e[34] = a.cfg.type > 134 ? 0 : a.cfg.type;
  }
  write_record(TAG_LAYER_TABLE, table.data(), static_cast<uint32_t>(table.size()));
  for (uint32_t l = 0; l < OLD_LAYER_COUNT; ++l) {
    const std::string& name = layer_attrs[l].name;
    // Full names follow the table because the load applies records in order: the table sets the
    // cut name, then this record replaces it. The 3 extra bytes are a zero, the layer number and
    // the NUL, so a name of 40 characters gives a length of 43.
    if (name.size() <= 30) continue;
    write_record_header(TAG_LONG_LAYER_NAME, static_cast<uint32_t>(name.size() + 3));
    job_write_byte(0);
    job_write_byte(static_cast<uint8_t>(l));
    job_write(name.c_str(), static_cast<uint32_t>(name.size() + 1));
  }
}

}  // namespace

void write_layer_records() {
  // Three layouts by version: the fixed table below 6, single records from 6 to 11, and the
  // attributes as text from 12 on.
  if (job_file.version < 6) {
    write_old_layer_table();
    return;
  }
  for (int l = 0; l <= MAX_LAYER; ++l) {
    if (!layer_needs_saving(l)) continue;
    const LAYER_ATTR& a = layer_attrs[l];
    if (job_file.version >= 12) {
      std::string text = a.to_text();
      // The 9 is the layer number (4), the string's length word (4) and its NUL (1).
      write_record_header(TAG_LAYER_TEXT, static_cast<uint32_t>(text.size() + 9));
      job_write_u32(static_cast<uint32_t>(l));
      job_write_string(text);
    } else {
      // The same 9 bytes and four attribute bytes: a layer named "TOP" gives 3 + 13 = 16. A wrong
      // length here would misplace every record after it.
      write_record_header(TAG_LAYER, static_cast<uint32_t>(a.name.size() + 13));
      job_write_u32(static_cast<uint32_t>(l));
      job_write_string(a.name);
      job_write_byte(static_cast<uint8_t>(a.colour));
      job_write_byte(a.cfg.state);
      job_write_byte(a.cfg.bnum);
      job_write_byte(job_file.version < 11 && a.cfg.type > 134 ? 0 : a.cfg.type);
    }
  }
}

namespace {

void write_apertures() {
  // The tag is written without a length, so read_apertures finds the end by the zero D code
  // written after the last entry.
  job_write_byte(TAG_APERTURES);
  DCODE_ITER it;
  while (it.next()) {
    const APERTURE& a = *it.record;
    const APERTURE_SHAPE& s = a.shape;
    // Local copies are adapted to the file's version; the aperture in memory stays as it is. The
    // order of the fields written below must match read_apertures.
    uint8_t type = s.type, base = s.base_type;
    uint32_t first = s.first_word;
    int32_t sx = s.first_size, sy = s.second_size;
    const uint8_t real = s.real_type();
    uint32_t payload = 0;
    const uint8_t* payload_data = nullptr;
    if (real == SHAPE_CUSTOM && job_file.version < 7 && custom_has_polygon_primitive(s)) {
      // Below version 7 a custom shape with contours is replaced by a bare polygon entry without
      // payload, as the question in check_job_version announces.
      type = SHAPE_POLYGON, base = SHAPE_UNDEFINED, first = 0, sx = -1, sy = 0;
    } else if (real == SHAPE_THERMAL || real == SHAPE_CUSTOM) {
      payload = real == SHAPE_THERMAL ? THERMAL_PAYLOAD_BYTES : s.data_size(true);
      if (s.data.size() < payload) payload = 0;  // a shape without its data block writes none
      payload_data = s.data.data();
      first = payload;
    } else if (real == SHAPE_NC_TOOL) {
      // shape_from_record compares this word with TOOL_ROUT as a plain type. With bit 0x80 left
      // in, it would be taken for an unknown type and become plated.
      first &= ~0x80u;
    }
    job_write_u16(static_cast<uint32_t>(a.dcode));
    job_write_u32(first);
    job_write_i32(sx);
    job_write_i32(sy);
    job_write_byte(type);
    job_write_byte(base);
    job_write_u16(0);
    if (payload) job_write(payload_data, payload);
  }
  job_write_u16(0);
}

void write_job_settings() {
  // Built as one zeroed block, so bytes that no field covers, such as 44 to 46, are written as 0.
  uint8_t r[JOB_SETTINGS_BYTES] = {};
  r[0] = static_cast<uint8_t>(display_unit);
  lRECT f = job_display.frame;
  lPOINT g = job_display.grid_step;
  // Frame and grid are scaled as copies, so the display state keeps the job's own units.
  if (job_scale_factor != 1.0) {
    f = transformed_box(f);
    g.transform();
  }
  le::put_u32(r + 1, static_cast<uint32_t>(f.xmin));
  le::put_u32(r + 5, static_cast<uint32_t>(f.ymin));
  le::put_u32(r + 9, static_cast<uint32_t>(f.xmax));
  le::put_u32(r + 13, static_cast<uint32_t>(f.ymax));
  le::put_u32(r + 17, static_cast<uint32_t>(g.x));
  le::put_u32(r + 21, static_cast<uint32_t>(g.y));
  // Bytes 25 to 43 are the 19 bytes that read_job_settings takes in one piece. It passes over what
  // lies behind them.
  settings_block.write_bytes(SB_GERBER_INPUT_FORMAT, r + 25, 3);
  settings_block.write_bytes(SB_AUTO_SNAP, r + 28, 4);
  settings_block.write_bytes(SB_DRILL_IMPORT, r + 32, 12);
  settings_block.write_bytes(SB_DCODE_PAGE_2, r + 47, 40);
  settings_block.write_bytes(SB_DCODE_PAGE, r + 87, 24);
  settings_block.write_bytes(SB_DCODE_PAGE + 24, r + 111, 12);
  write_record(TAG_JOB_SETTINGS, r, sizeof r);
}

void write_tool_records() {
  bool types_set = false, sizes_set = false;
  const uint32_t default_size = static_cast<uint32_t>(default_tool_size());
  // Each of the two records is written only when some tool differs from the default. Entry 0 has
  // no say about sizes, though both tables are written with all 256 entries.
  for (int t = 0; t < 256; ++t) {
    if (nc_tool_table.type[t] != TOOL_UNDEFINED) types_set = true;
    if (t >= 1 && nc_tool_table.size[t] != default_size) sizes_set = true;
  }
  // Tools left undefined are written too when apertures name them: without the record the load takes
  // each tool aperture's word for its type, and a word of 0 reads as plated.
  for (DCODE_ITER it; !types_set && it.next();) types_set = it.record->shape.type == SHAPE_NC_TOOL;
  if (types_set) {
    uint8_t types[256];
    for (int t = 0; t < 256; ++t) {
      uint8_t c = nc_tool_table.type[t];
      // Types beyond TOOL_UNDEFINED are known from version 12 on. Older files get 0, which reads
      // as plated.
      types[t] = job_file.version < 12 && c > TOOL_UNDEFINED ? 0 : c;
    }
    write_record(TAG_TOOL_TYPES, types, 256);
  }
  if (sizes_set) {
    write_record_header(TAG_TOOL_SIZES, 256 * 4);
    for (int t = 0; t < 256; ++t) job_write_u32(nc_tool_table.size[t]);
  }
}

void write_gerber_settings() {
  uint8_t r[GERBER_SETTINGS_BYTES] = {};
  r[0] = static_cast<uint8_t>(settings_block.word(SB_GERBER_INTERPRETATION));
  r[1] = static_cast<uint8_t>(settings_block.word(SB_GENERAL_FLAGS));
  lPOINT margin{settings_block.word(SB_FRAME_MARGIN), settings_block.word(SB_FRAME_MARGIN + 4)};
  // The margin is a pair of lengths and follows the scale; the D code written after it is a number
  // and does not.
  if (job_scale_factor != 1.0) margin.transform();
  le::put_u32(r + 3, static_cast<uint32_t>(margin.x));
  le::put_u32(r + 7, static_cast<uint32_t>(margin.y));
  le::put_u32(r + 11, static_cast<uint32_t>(settings_block.word(SB_PAD_DCODE)));
  write_record(TAG_GERBER_SETTINGS, r, sizeof r);
}

void write_blankouts() {
  if (!job_display.blankouts_shown || job_display.blankouts.empty()) return;
  const uint32_t n = static_cast<uint32_t>(job_display.blankouts.size());
  // Sixteen bytes for each area and four for the count: three areas give 52, which read_blankouts
  // checks against its own count.
  write_record_header(TAG_BLANKOUTS, 16 * n + 4);
  job_write_u32(n);
  for (const lRECT& r : job_display.blankouts) {
    job_write_i32(r.xmin);
    job_write_i32(r.ymin);
    job_write_i32(r.xmax);
    job_write_i32(r.ymax);
  }
}

void write_property_records(const LAYER_SET& set) {
  if (job_file.version < 8) return;
  // The purge must come before the names are counted and written, since the record's length and
  // each index come from the table it leaves.
  purge_property_names();
  const int n = name_table.count();
  if (n == 0) return;
  uint32_t length = 4;
  // Each name costs its characters and 9 more bytes: length word, NUL and kind. A single name
  // "net" gives 4 + 12 = 16.
  for (int i = 0; i < n; ++i) length += static_cast<uint32_t>(name_table.at(i)->text.size() + 9);
  write_record_header(TAG_PROPERTY_NAMES, length);
  job_write_u32(static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    job_write_string(name_table.at(i)->text);
    job_write_u32(name_table.at(i)->kind);
  }
  // Values refer to names by index, so they follow the names. Their total size is not computed
  // beforehand, hence the sized record.
  uint64_t at = begin_sized_record(TAG_PROPERTY_VALUES);
  write_property_values(set);
  end_sized_record(at);
}

}  // namespace

void write_setting_records(const LAYER_SET& set) {
  // The order matters to the load. The file flags decide whether lengths are in the old format,
  // the job settings then set the scale, and the tool tables must be known before the apertures
  // that refer to them.
  const uint8_t opts = job_file.save_options;
  uint8_t plotter = static_cast<uint8_t>(plotter_resolution_code);
  write_record_if_set(TAG_PLOTTER_RESOLUTION, &plotter, PLOTTER_RESOLUTION_BYTES);
  uint8_t flags[4];
  // Written every time, so a file saved here is never taken for an old-format one.
  le::put_u32(flags, FILE_HIGH_RESOLUTION);
  write_record(TAG_FILE_FLAGS, flags, 4);
  write_job_settings();
  write_tool_records();
  write_apertures();
  if (job_display.position_marked) {
    write_record_header(TAG_MARKED_POSITION, MARKED_POSITION_BYTES);
    job_write_point(job_display.marked_position.x, job_display.marked_position.y);
  }
  uint8_t filter[FILTER_LAYER_BYTES] = {static_cast<uint8_t>(model_hooks::filter_layer()), 1,
                                        static_cast<uint8_t>(model_hooks::filter_all_layers() ? 1 : 0)};
  write_record(TAG_FILTER_LAYER, filter, sizeof filter);
  uint8_t words[CARRIED_WORDS_BYTES];
  le::put_u32(words, static_cast<uint32_t>(job_carried_words[0]));
  le::put_u32(words + 4, static_cast<uint32_t>(job_carried_words[1]));
  write_record_if_set(TAG_CARRIED_WORDS, words, sizeof words);
  // Must run before the view fields below are written.
  model_hooks::store_view_window();
  write_record_header(TAG_VIEW_WINDOW, VIEW_WINDOW_BYTES);
  job_write_i32(job_display.view.centre_x);
  job_write_i32(job_display.view.centre_y);
  job_write_f64(job_display.view.zoom);
  job_write_i32(job_display.view.crosshair_x);
  job_write_i32(job_display.view.crosshair_y);
  uint8_t rules[DESIGN_RULES_BYTES];
  settings_block.write_bytes(SB_DRC_RULES, rules, sizeof rules);
  write_record(TAG_DESIGN_RULES, rules, sizeof rules);
  write_gerber_settings();
  uint8_t options[OPTION_VALUES_BYTES];
  settings_block.write_bytes(SB_JOB_OPTIONS_14, options, sizeof options);
  write_record(TAG_OPTION_VALUES, options, sizeof options);
  write_record_if_set(TAG_CARRIED_BLOCK, job_carried_block, CARRIED_BLOCK_BYTES);
  if (opts & SAVE_NETS) net_names_record(NET_RECORD_WRITE, TAG_NET_NAMES);
  write_u32_record_if_set(TAG_LAST_IMPORT, static_cast<uint32_t>(last_job_import.first_layer));
  write_blankouts();
  write_property_records(set);
  // A single-layer save leaves the colours out, so loading it does not change the palette.
  if (!(opts & SAVE_SINGLE_LAYER)) {
    write_record_header(TAG_COLOURS, DISPLAY_COLOUR_COUNT * 4);
    for (uint32_t c : job_display.colours) job_write_u32(c);
  }
}

// ---------------------------------------------------------------------------------------------
// Records: reading

void reset_job_read_state() { job_read_state = JOB_READ_STATE(); }

namespace {

bool importing() { return job_file.read_options & READ_IMPORT; }
// Old-format lengths are a hundred times coarser. The answer is right only once the file-flags
// record, if there is one, has been read.
bool old_format() { return !(job_file.file_flags & FILE_HIGH_RESOLUTION); }

// The layer an imported layer record applies to, or 0 when the record is to be ignored.
int import_target_layer(int layer) {
  // The offset shifts file layers to their place in the job: with offset 10, layer 3 goes to 13. A
  // target that already has elements keeps its own attributes.
  int target = layer + job_read_state.layer_offset;
  if (layer < 1 || target < 1 || target > MAX_LAYER || layer_has_elements(target)) return 0;
  return target;
}

void apply_layer_attrs(int layer, const std::string& name, int colour, const LAYER_CFG& cfg) {
  // All layer layouts except the long-name record end here. Entry 0 takes only a name, the job's,
  // and an import ignores it.
  if (layer > MAX_LAYER) job_corrupt(10);
  if (importing()) {
    layer = import_target_layer(layer);
    if (!layer) return;
  }
  layer_attrs[layer].name = name;
  if (layer == 0) return;
  LAYER_CFG c = cfg;
  // A type this program does not know becomes 0.
  if (c.type > LAYER_TYPE_MAX) c.type = 0;
  layer_attrs[layer].cfg = c;
  layer_attrs[layer].set_colour(colour);
}

void read_old_layer_table() {
  for (uint32_t l = 0; l < OLD_LAYER_COUNT; ++l) {
    uint8_t e[LAYER_ENTRY_BYTES];
    job_read(e, sizeof e);
    char name[31];
    // The field may fill all 30 bytes without a NUL, so the copy gets its own.
    std::memcpy(name, e, 30);
    name[30] = 0;
    apply_layer_attrs(static_cast<int>(l), name, e[31], LAYER_CFG{e[32], e[33], e[34]});
  }
}

void read_long_layer_name(uint32_t length) {
  if (length > 262) job_corrupt(95);
  // Two lead bytes and at least the NUL of the name.
  if (length < 3) job_corrupt(95);
  job_read_u8();
  int layer = job_read_u8();
  std::string name(length - 2, '\0');
  job_read(name.data(), length - 2);
  name.resize(std::strlen(name.c_str()));
  if (importing()) {
    layer = import_target_layer(layer);
    if (!layer) return;
  }
  layer_attrs[layer].name = name;
}

void read_layer_record() {
  uint32_t layer = job_read_u32();
  // Tested while still unsigned: after the cast a huge number could be negative and pass an upper
  // bound.
  if (layer > MAX_LAYER) job_corrupt(10);
  std::string name;
  job_read_string(name);
  uint8_t b[4];
  job_read(b, 4);
  apply_layer_attrs(static_cast<int>(layer), name, b[0], LAYER_CFG{b[1], b[2], b[3]});
}

void read_layer_text_record() {
  uint32_t layer = job_read_u32();
  if (layer > MAX_LAYER) job_corrupt(10);
  std::string text;
  job_read_string(text);
  // Starts from fresh attributes, not from those the layer has now.
  LAYER_ATTR a;
  a.from_text(text);
  apply_layer_attrs(static_cast<int>(layer), a.name, a.colour, a.cfg);
}

void read_tool_types() {
  // The raw table stays in job_read_state for shape_from_record, for a load and an import alike.
  // Only a load changes the job's own tools, where an unknown type becomes undefined.
  job_read(job_read_state.tool_types, 256);
  job_read_state.tool_types_read = true;
  if (importing()) return;
  for (int t = 1; t < 256; ++t)
    nc_tool_table.type[t] =
        job_read_state.tool_types[t] <= TOOL_ROUT ? job_read_state.tool_types[t] : static_cast<uint8_t>(TOOL_UNDEFINED);
}

void read_tool_sizes() {
  // This copy stays in file units, because read_apertures later scales the shapes that take their
  // size from it. The job's own tools are scaled here, on a load only.
  for (uint32_t& s : job_read_state.tool_sizes) s = job_read_u32();
  job_read_state.tool_sizes_read = true;
  if (importing()) return;
  // Sizes of an old-format file are hundredths, as its coordinates.
  for (int t = 1; t < 256; ++t)
    nc_tool_table.set_size(t, old_format() ? job_scaled(static_cast<int32_t>(job_read_state.tool_sizes[t]))
                                           : job_read_state.tool_sizes[t]);
}

// Scales a settings-block length of an old-format file by the factor (rounded).
void rescale_setting(uint16_t offset) {
  if (old_format() && job_scale_factor != 1.0) settings_block.word(offset) = job_scaled(settings_block.word(offset));
}

void read_job_settings() {
  uint8_t unit = job_read_u8();
  if (unit > UNIT_MM) job_corrupt(95);
  if (importing()) {
    const bool file_metric = unit >= UNIT_CM;
    // An import takes nothing but the factor from this record. For a metric job and an inch file
    // it is 2.54, and an old-format file adds 100: a coordinate of 10 becomes 10 * 254 = 2540.
    double f = file_metric == job_metric ? 1.0 : (job_metric ? 2.54 : 0.39370078740157477);
    if (old_format()) f *= 100.0;
    job_read_state.import_factor = f;
    set_job_scale(f);
    if (!job_skip(JOB_SETTINGS_BYTES - 1)) overrun(job_file.position + JOB_SETTINGS_BYTES - 1);
    return;
  }
  // The job is empty here. A file of the other unit system is a units switch of the empty job: the
  // lengths the settings hold (the design rules, the frame, the view's) are converted to the file's
  // units, so that they keep their size; what the file holds replaces them below.
  set_units(unit, false);
  settings_block.word(SB_DISPLAY_UNIT) = unit;
  lRECT frame = job_read_rect();
  lPOINT grid = job_read_point();
  // The 19 settings bytes are read together, so they are taken or skipped as a whole. Frame and
  // grid belong to the job and are read in either case.
  uint8_t b[3 + 4 + 12];
  bool settings_read = job_read_setting(b, sizeof b);
  if (settings_read) {
    settings_block.read_bytes(SB_GERBER_INPUT_FORMAT, b, 3);
    settings_block.read_bytes(SB_AUTO_SNAP, b + 3, 4);
    settings_block.read_bytes(SB_DRILL_IMPORT, b + 7, 12);
  }
  if (!job_skip(JOB_SETTINGS_BYTES - 1 - 16 - 8 - sizeof b)) overrun(job_file.position + 79);
  job_read_state.job_settings_read = true;
  if (old_format()) {
    // The scale has to be set before the frame and grid are transformed, and it stays in force for
    // the records that follow.
    set_job_scale(100.0);
    frame = transformed_box(frame);
    grid.transform();
    // A kept setting is already in the program's own units, so only one read from the file is
    // scaled.
    if (settings_read) rescale_setting(SB_AUTO_SNAP);
  } else {
    set_job_scale(1.0);
  }
  job_display.frame = frame;
  // A step below 1 in either direction is raised to 1, so the grid step is never zero or negative.
  job_display.grid_step = {grid.x < 1 ? 1 : grid.x, grid.y < 1 ? 1 : grid.y};
}

void read_gerber_settings() {
  uint8_t r[GERBER_SETTINGS_BYTES];
  if (!job_read_setting(r, sizeof r)) return;
  settings_block.word(SB_GERBER_INTERPRETATION) = r[0];
  settings_block.read_bytes(SB_FRAME_MARGIN, r + 3, 8);
  settings_block.read_bytes(SB_PAD_DCODE, r + 11, 4);
  rescale_setting(SB_FRAME_MARGIN);
  rescale_setting(SB_FRAME_MARGIN + 4);
}

void read_blankouts(uint32_t length) {
  uint32_t n = job_read_u32();
  // The count is tested before the loop, in 64 bits so that 16 * n cannot wrap. Version 1 has no
  // length word to compare with.
  if (n > job_bytes_left() / 16 || (job_file.version >= 2 && 16ull * n + 4 != length)) job_corrupt(95);
  job_display.blankouts.clear();
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b[16];
    // With settings kept, each area is still stepped over, so the position ends behind the record
    // while the list stays empty.
    if (!job_read_setting(b, 16)) continue;
    lRECT r{le::get_i32(b), le::get_i32(b + 4), le::get_i32(b + 8), le::get_i32(b + 12)};
    // The areas of an old-format file are in hundredths, as its coordinates.
    if (old_format() && job_scale_factor != 1.0) r = transformed_box(r);
    job_display.blankouts.push_back(r);
  }
  job_display.blankouts_shown = !job_display.blankouts.empty();
}

void read_property_names() {
  uint32_t n = job_read_u32();
  // An entry takes at least 9 bytes: length word, one byte of string and the kind. A count that
  // cannot fit is refused before any name is added.
  if (n > job_bytes_left() / 9) job_corrupt(95);
  job_read_state.property_names.clear();
  for (uint32_t i = 0; i < n; ++i) {
    std::string text;
    job_read_string(text);
    uint32_t kind = job_read_u32();
    if (kind < PROP_BOOLEAN || kind > PROP_TEXT_VALUE || text.empty()) job_corrupt(95);
    NAME* existing = name_table.find(text);
    // A name the job already has is shared, but one name cannot stand for two kinds, so a mismatch
    // ends the read.
    if (existing && existing->kind != kind) {
      show_error_number(146, text.c_str());
      job_read_abandon();
    }
    // Pushed in file order, once for each entry, because the value records refer to names by this
    // position.
    job_read_state.property_names.push_back(existing ? existing : name_table.add_entry(text, kind));
  }
}

void read_property_values(uint32_t length) {
  uint32_t n = length / PROPERTY_RECORD_BYTES;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b[PROPERTY_RECORD_BYTES];
    job_read(b, sizeof b);
    JOB_READ_STATE::PROPERTY_RECORD r;
    r.ordinal = le::get_u32(b);
    r.name_index = le::get_u32(b + 4);
    // The eight bytes stay undecoded here: whether they are a number, a flag or a name index
    // depends on the name's kind, which properties_of_ordinal looks up.
    std::memcpy(r.value, b + 8, 8);
    job_read_state.properties.push_back(r);
  }
  // Written in element order; a file that is not gets them sorted, each element's in file order.
  std::stable_sort(job_read_state.properties.begin(), job_read_state.properties.end(),
                   [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
  // properties_of_ordinal walks forward from this index, so it starts again with the sorted list.
  job_read_state.next_property = 0;
}

void read_colours() {
  uint32_t c[DISPLAY_COLOUR_COUNT];
  // Read in full even when the user's colours are kept, so the position still ends behind the
  // record.
  for (uint32_t& v : c) v = job_read_u32();
  if (!(job_file.read_options & READ_KEEP_COLOURS)) std::memcpy(job_display.colours, c, sizeof c);
}

// Version 1 records carry no length word: an import skips those it does not read by their fixed size.
// 0 for a tag without one.
uint32_t version1_payload_bytes(uint8_t tag) {
  switch (tag) {
    case TAG_MARKED_POSITION: return MARKED_POSITION_BYTES;
    case TAG_FILTER_LAYER: return FILTER_LAYER_BYTES;
    case TAG_CARRIED_WORDS: return CARRIED_WORDS_BYTES;
    case TAG_OLD_SIX_BYTES: return OLD_SIX_BYTES;
    case TAG_VIEW_WINDOW: return VIEW_WINDOW_BYTES;
    case TAG_GERBER_SETTINGS: return GERBER_SETTINGS_BYTES;
    case TAG_OPTION_VALUES: return OPTION_VALUES_BYTES;
    case TAG_DESIGN_RULES: return DESIGN_RULES_BYTES;
    case TAG_CARRIED_BLOCK: return CARRIED_BLOCK_BYTES;
    case TAG_PLOTTER_RESOLUTION: return PLOTTER_RESOLUTION_BYTES;
    case TAG_DEFAULT_FRAME: return DEFAULT_FRAME_BYTES;
    default: return 0;
  }
}

void skip_payload(uint32_t n) {
  if (!job_skip(n)) job_corrupt(100);
}

}  // namespace

void read_record(uint8_t tag, uint32_t length) {
  // The first switch handles the records that a load and an import both use. An import skips the
  // rest, and only a load gets as far as the second switch.
  const bool import = importing();
  switch (tag) {
    case TAG_LAYER_TABLE: read_old_layer_table(); return;
    // A load scales apertures only for an old-format file; an import does so whenever its factor
    // is not 1. Only an import maps them to apertures of the job.
    case TAG_APERTURES: read_apertures(import ? job_scale_factor != 1.0 : old_format(), import); return;
    case TAG_TOOL_TYPES: read_tool_types(); return;
    case TAG_JOB_SETTINGS: read_job_settings(); return;
    case TAG_CORRUPT: job_corrupt(95);
    case TAG_LONG_LAYER_NAME: read_long_layer_name(length); return;
    case TAG_NET_NAMES:
      if (!net_names_record(import ? NET_RECORD_IMPORT : NET_RECORD_LOAD, tag)) job_corrupt(import ? 95 : 61);
      return;
    case TAG_FILE_FLAGS: job_file.file_flags = job_read_u32(); return;
    case TAG_LAYER: read_layer_record(); return;
    case TAG_PROPERTY_NAMES: read_property_names(); return;
    case TAG_PROPERTY_VALUES: read_property_values(length); return;
    case TAG_TOOL_SIZES: read_tool_sizes(); return;
    case TAG_LAYER_TEXT: read_layer_text_record(); return;
    default: break;
  }
  if (import) {
    // Everything else only a load restores.
    if (job_file.version < 2) {
      const uint32_t fixed = version1_payload_bytes(tag);
      if (fixed) return skip_payload(fixed);
      // Without a length word or a known size the start of the next record cannot be found, so the
      // read has to stop.
      job_corrupt(95);
    }
    return skip_payload(length);
  }
  switch (tag) {
    case TAG_MARKED_POSITION: {
      lPOINT p = job_read_point();
      p.transform();
      job_display.marked_position = p;
      job_display.position_marked = true;
      return;
    }
    case TAG_FILTER_LAYER: {
      uint8_t b[FILTER_LAYER_BYTES];
      job_read(b, sizeof b);
      model_hooks::set_filter_layer(b[0], b[2] != 0);
      return;
    }
    case TAG_CARRIED_WORDS: {
      uint8_t b[CARRIED_WORDS_BYTES];
      if (!job_read_setting(b, sizeof b)) return;
      job_carried_words[0] = le::get_i32(b);
      job_carried_words[1] = le::get_i32(b + 4);
      // Only the first word is a length; the second is not scaled.
      if (old_format()) job_carried_words[0] = job_scaled(job_carried_words[0]);
      return;
    }
    case TAG_OLD_SIX_BYTES: return skip_payload(OLD_SIX_BYTES);
    case TAG_VIEW_WINDOW: {
      // Kept in the read state and not applied here; view_read records that it arrived.
      VIEW_WINDOW_RECORD& v = job_read_state.view;
      v.centre_x = job_read_i32();
      v.centre_y = job_read_i32();
      v.zoom = job_read_f64();
      v.crosshair_x = job_read_i32();
      v.crosshair_y = job_read_i32();
      if (old_format()) {
        lPOINT c{v.centre_x, v.centre_y};
        c.transform();
        v.centre_x = c.x, v.centre_y = c.y;
        // 0x7FFFFFFF passes unscaled together with its y value. Multiplied by 100 it would leave
        // the 32-bit range and no longer be recognised.
        if (v.crosshair_x != 0x7FFFFFFF) {
          lPOINT h{v.crosshair_x, v.crosshair_y};
          h.transform();
          v.crosshair_x = h.x, v.crosshair_y = h.y;
        }
      }
      job_read_state.view_read = true;
      return;
    }
    case TAG_GERBER_SETTINGS: read_gerber_settings(); return;
    case TAG_OPTION_VALUES: {
      uint8_t b[OPTION_VALUES_BYTES];
      if (!job_read_setting(b, sizeof b)) return;
      settings_block.read_bytes(SB_JOB_OPTIONS_14, b, sizeof b);
      // The first two words of the block are lengths and follow the scale; the others stay as
      // read.
      rescale_setting(SB_JOB_OPTIONS_14);
      rescale_setting(SB_JOB_OPTIONS_14 + 4);
      return;
    }
    // The program's design rules stay in force on a load; the file's bytes are stepped over.
    case TAG_DESIGN_RULES: return skip_payload(DESIGN_RULES_BYTES);
    // Here a job brings its own option words, at the front of the block. The keep-settings option
    // does not hold this record back.
    case TAG_CARRIED_BLOCK: job_read(job_carried_block, CARRIED_BLOCK_BYTES); return;
    case TAG_PLOTTER_RESOLUTION: plotter_resolution_code = static_cast<int8_t>(job_read_u8()); return;
    case TAG_DEFAULT_FRAME: {
      uint8_t b[DEFAULT_FRAME_BYTES];
      if (!job_read_setting(b, sizeof b)) return;
      settings_block.read_bytes(SB_DEFAULT_FRAME, b, sizeof b);
      if (old_format() && job_scale_factor != 1.0) {
        lRECT r{settings_block.word(SB_DEFAULT_FRAME), settings_block.word(SB_DEFAULT_FRAME + 4),
                settings_block.word(SB_DEFAULT_FRAME + 8), settings_block.word(SB_DEFAULT_FRAME + 12)};
        // The four words are transformed together as one box and then put back in the same order.
        r = transformed_box(r);
        settings_block.word(SB_DEFAULT_FRAME) = r.xmin;
        settings_block.word(SB_DEFAULT_FRAME + 4) = r.ymin;
        settings_block.word(SB_DEFAULT_FRAME + 8) = r.xmax;
        settings_block.word(SB_DEFAULT_FRAME + 12) = r.ymax;
      }
      return;
    }
    case TAG_LAST_IMPORT:
      last_job_import.first_layer = job_read_i32();
      // The record holds no title, so one left from an earlier import must not stay beside the new
      // layer number.
      last_job_import.title.clear();
      return;
    case TAG_BLANKOUTS: read_blankouts(length); return;
    case TAG_COLOURS: read_colours(); return;
    default:
      // A record this version does not know: newer files stay readable by their framing.
      if (job_file.version < 2) job_corrupt(95);
      return skip_payload(length);
  }
}

// ---------------------------------------------------------------------------------------------
// The aperture table

namespace {

// Checks and tidies the primitive list of a custom aperture read from a file: a broken list fails
// the shape (warning 50); thin circles, contours that form no sound polygon and fillers are dropped;
// the header and the shape's sizes follow what was kept.
bool tidy_custom_primitives(APERTURE_SHAPE& shape, int32_t dcode) {
  if (!custom_block_valid(shape.data)) {
    warning_number(50, WARN_INFO, job_file.name.c_str(), dcode);
    return false;
  }
  // Sizes and points beyond the coordinate range are no primitive this program could have made.
  auto in_range = [](int64_t v) { return v >= -DIMENSION_LIMIT && v <= DIMENSION_LIMIT; };
  auto sound = [&](const PRIMITIVE& p) {
    if (p.width < 0 || p.width > DIMENSION_LIMIT || p.height < 0 || p.height > DIMENSION_LIMIT) return false;
    if (!in_range(p.x1) || !in_range(p.y1) || !in_range(p.x2) || !in_range(p.y2)) return false;
    for (const lPOINT& q : p.points)
      if (!in_range(q.x) || !in_range(q.y)) return false;
    const ARC_WORDS& a = p.arc;
    // Arc end points are offsets from the centre, so their sums are tested too: both parts can be
    // in range while the sum is not. The cast to 64 bits keeps the addition itself from
    // overflowing.
    return in_range(a.x1) && in_range(a.y1) && in_range(a.x2) && in_range(a.y2) && in_range(a.cx) && in_range(a.cy) &&
           a.radius >= 0 && a.radius <= DIMENSION_LIMIT && in_range(static_cast<int64_t>(a.cx) + a.x1) &&
           in_range(static_cast<int64_t>(a.cy) + a.y1) && in_range(static_cast<int64_t>(a.cx) + a.x2) &&
           in_range(static_cast<int64_t>(a.cy) + a.y2);
  };
  const std::vector<PRIMITIVE> primitives = primitives_of(shape.data);
  // Every primitive is checked before the new list is begun, because a single bad one fails the
  // whole shape.
  for (const PRIMITIVE& p : primitives) {
    if (!sound(p)) {
      warning_number(50, WARN_INFO, job_file.name.c_str(), dcode);
      return false;
    }
  }
  PRIM_LIST_BUILDER builder(shape.data);
  for (const PRIMITIVE& p : primitives) {
    if (p.type == PRIM_FILLER || (p.type == PRIM_CIRCLE && p.width < 1)) continue;
    if (p.type == PRIM_CONTOURS) {
      // The polygon group is built only to test the contour and is freed at once. What goes into
      // the list is the primitive itself.
      lPOLYGROUP* g = polygon_group_of_primitive(p);
      const bool sound = g && !polygroup_is_degenerate(g) && !lPOLY::is_degenerate(g->polygons);
      free_polygroup_list(g);
      if (!sound) continue;
    }
    builder.append(p);
  }
  std::vector<uint8_t> block = builder.finish();
  if (block.empty()) {
    // A shape of nothing but circles of no size (a zero-size aperture read from a list) draws
    // nothing, as it did when it was saved: kept as it was, so that a job we save opens again.
    PRIM_LIST_BUILDER points(shape.data);
    for (const PRIMITIVE& p : primitives)
      if (p.type == PRIM_CIRCLE && p.width < 1) points.append(p);
    block = points.finish();
  }
  return !block.empty() && set_custom_primitives(shape, block);
}

// One aperture table entry made into a shape; false for a shape that cannot be used.
bool shape_from_record(APERTURE_SHAPE& s, int32_t dcode, uint32_t first, int32_t sx, int32_t sy, uint8_t type,
                       uint8_t base, std::vector<uint8_t>& payload) {
  s = APERTURE_SHAPE();
  if (type >= SHAPE_NO_TYPE) return false;
  s.first_size = sx;
  s.second_size = sy;
  s.type = type;
  s.base_type = SHAPE_UNDEFINED;
  // For a blanked aperture the base type decides how the fields and the payload are read. The
  // shape itself keeps the blanked type.
  const uint8_t real = type == SHAPE_BLANKED ? base : type;
  if (type == SHAPE_BLANKED) {
    // A blanked aperture whose base cannot be used is still accepted, with its base left
    // undefined.
    if (base == SHAPE_BLANKED || base >= SHAPE_NO_TYPE) {
      s.base_type = SHAPE_UNDEFINED;
      return true;
    }
    s.base_type = base;
  }
  switch (real) {
    case SHAPE_THERMAL: {
      std::vector<uint8_t> block(THERMAL_BLOCK_BYTES, 0);
      APERTURE_SHAPE t;
      t.type = SHAPE_THERMAL;
      t.first_size = sx;
      t.second_size = sy;
      // The angle stands behind two 4-byte words. read_apertures has already insisted on the exact
      // payload size, so these offsets are inside it.
      const double angle = le::get_f64(payload.data() + 8);
      // The finite test is needed beside the range test, because a NaN compares false with any
      // limit.
      if (!std::isfinite(angle) || std::fabs(angle) > MAX_THERMAL_ANGLE) return false;
      t.set_thermal_fields(le::get_u32(payload.data()), le::get_u32(payload.data() + 4), angle);
      // Built in a separate thermal shape, then copied over, so that a blanked aperture keeps its
      // own type and base.
      if (!build_thermal_shape(t)) return false;
      s.data = t.data;
      s.first_size = t.first_size;
      s.second_size = t.second_size;
      return true;
    }
    case SHAPE_CUSTOM: s.data = payload; return tidy_custom_primitives(s, dcode);
    case SHAPE_NC_TOOL: {
      if (sy < 1 || sy > 255) return false;
      // Here sy is the tool number. Size and type from the file's tool records win over those in
      // the entry, so those records must come first in the file.
      if (job_read_state.tool_sizes_read) s.first_size = static_cast<int32_t>(job_read_state.tool_sizes[sy]);
      uint32_t t = job_read_state.tool_types_read ? job_read_state.tool_types[sy] : first;
      if (t > TOOL_ROUT) t = TOOL_PLATED;
      s.set_explicit_tool_type(static_cast<int>(t));
      return true;
    }
    default:
      s.first_word = first;
      if (type != SHAPE_BLANKED) s.simplify();
      return s.is_valid(false);
  }
}

}  // namespace

void read_apertures(bool scale, bool transcode) {
  // Entries follow one another until a D code of 0. Each is judged after all of its bytes are
  // read, so one the user agrees to ignore leaves the position at the next entry; refusing ends
  // the read.
  for (;;) {
    const int32_t dcode = static_cast<int32_t>(job_read_u16());
    if (dcode == 0) return;
    const uint32_t first = job_read_u32();
    const int32_t sx = job_read_i32(), sy = job_read_i32();
    const uint8_t type = job_read_u8(), base = job_read_u8();
    job_read_u16();
    const uint8_t real = type == SHAPE_BLANKED ? base : type;
    std::vector<uint8_t> payload;
    if (real == SHAPE_THERMAL || real == SHAPE_CUSTOM) {
      // A thermal carries exactly its parameters; a custom aperture at least its header.
      if ((real == SHAPE_THERMAL && first != THERMAL_PAYLOAD_BYTES) ||
          (real == SHAPE_CUSTOM && (first < CUSTOM_HEADER_BYTES || first > job_bytes_left())))
        job_corrupt(real == SHAPE_CUSTOM && first > job_bytes_left() ? 100 : 95);
      payload.resize(first);
      job_read(payload.data(), first);
    }
    if (!is_valid_dcode(dcode)) {
      if (!confirm_error_number("D Code will be ignored", 18, dcode)) job_read_abandon();
      continue;
    }
    APERTURE_SHAPE shape;
    bool ok = shape_from_record(shape, dcode, first, sx, sy, type, base, payload);
    // Sizes of a job of the other unit system come in as a unit switch converts them.
    if (ok && scale && job_scale_factor != 1.0 && !shape.scale(job_scale_factor, true, convert_size)) {
      show_error_number(75, dcode);
      ok = false;
      if (!confirm_error_number("Shape will be ignored", 71, dcode)) job_read_abandon();
      continue;
    }
    if (!ok) {
      if (!confirm_error_number("Shape will be ignored", 71, dcode)) job_read_abandon();
      continue;
    }
    if (transcode) {
      // An equal aperture of the job serves; a D code the job uses for another shape gets an
      // equivalent record, numbered when the import is settled.
      current_aperture.dcode = dcode;
      if (!define_current_aperture(shape, true)) {
        if (!confirm_error_number("Shape will be ignored", 71, dcode)) job_read_abandon();
        continue;
      }
      // Maps the file's D code to the job's aperture index. The number may differ from the one in
      // the file, so it cannot be used directly.
      job_read_state.aperture_map[dcode] = current_aperture.index;
      continue;
    }
    uint32_t index;
    if (!check_dcode(index, dcode)) job_read_abandon();
    if (!apertures[index].shape.assign(shape, false, dcode)) {
      if (!confirm_error_number("Shape will be ignored", 71, dcode)) job_read_abandon();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Properties of the element section

CUST_PROP* properties_of_ordinal(uint32_t ordinal) {
  // Returns a new list of the element's properties, in file order, which the caller takes over, or
  // null if there are none. The cursor only moves forward, so ordinals must be asked for in rising
  // order: with records for 2, 5 and 5, a call for 5 passes over 2 and returns two properties, and
  // a later call for 2 finds nothing.
  auto& all = job_read_state.properties;
  size_t& i = job_read_state.next_property;
  while (i < all.size() && all[i].ordinal < ordinal) ++i;
  CUST_PROP* head = nullptr;
  // Points at the link to fill next, so the first property needs no special case and the order is
  // kept.
  CUST_PROP** tail = &head;
  for (; i < all.size() && all[i].ordinal == ordinal; ++i) {
    const JOB_READ_STATE::PROPERTY_RECORD& r = all[i];
    // A record with a bad name index or an unsuitable kind is passed over, and the element keeps
    // its other properties.
    if (r.name_index >= job_read_state.property_names.size()) continue;
    const NAME* name = job_read_state.property_names[r.name_index];
    if (!name || name->kind > PROP_TEXT) continue;
    auto* p = new CUST_PROP(name, 0);
    if (name->kind == PROP_BOOLEAN) {
      if (le::get_u32(r.value) == 0) {
        delete p;
        continue;  // a false Boolean is no property
      }
      p->set_boolean(true);
    } else if (name->kind == PROP_NUMBER) {
      p->set_number(le::get_f64(r.value));
    } else {
      // For a text property the value is an index into the same name list and must lead to an
      // entry of the text-value kind; otherwise the property is dropped.
      uint32_t vi = le::get_u32(r.value);
      const NAME* v = vi < job_read_state.property_names.size() ? job_read_state.property_names[vi] : nullptr;
      if (!v || v->kind != PROP_TEXT_VALUE) {
        delete p;
        continue;
      }
      p->set_value_name(v);
    }
    *tail = p;
    tail = &p->next;
  }
  return head;
}
